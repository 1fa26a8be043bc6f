// The ad network as the game sees it: show a rewarded video for a placement and hear, once, how
// it ended. The answer may come on any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/stand_in_service.h"

namespace velmora {

enum class AdOutcome {
    Completed,  // watched to the end: the reward is due
    Skipped,    // closed early
    Failed,     // nothing to show, or the network failed
};

class AdService {
public:
    using Done = std::function<void(AdOutcome)>;
    virtual ~AdService() = default;
    // Shows a rewarded video for `placement`; `done` is called exactly once.
    virtual void showRewarded(const std::string& placement, Done done) = 0;
};

// The ad service of a build without an ad network (platform/stand_in_service.h).
class StandInAdService : public AdService {
public:
    void showRewarded(const std::string& placement, Done done) override {
        answers.request(placement, std::move(done));
    }
    StandInAnswers<AdOutcome> answers;
};

}  // namespace velmora
