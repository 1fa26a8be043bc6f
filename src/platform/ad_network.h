// An ad network as the ads component sees it: ask for an ad for a unit (or placement) and hear,
// once and possibly on another thread, whether one was filled. Showing it is the game's own
// full-screen panel; the network only brings the creative.
#pragma once

#include <functional>
#include <string>

namespace velmora {

struct AdCreative {
    std::string id;
    std::string imageFile;  // the creative's image, a local file the renderer can draw
    std::string link;       // where a press on the creative goes
    float seconds = 5;      // how long it plays before it counts as watched
    int width = 0, height = 0;
};

enum class AdLoadStatus {
    Filled,  // `creative` is loaded
    NoFill,  // the network had nothing for the unit
    Failed,  // the request or the creative's download failed
};

struct AdLoad {
    AdLoadStatus status = AdLoadStatus::Failed;
    AdCreative creative;
    std::string error;  // what failed, for the log
};

class AdNetwork {
public:
    using Done = std::function<void(AdLoad)>;
    virtual ~AdNetwork() = default;
    virtual const std::string& name() const = 0;
    // Loads an ad for `unit`; `done` is called exactly once, on any thread.
    virtual void load(const std::string& unit, Done done) = 0;
};

}  // namespace velmora
