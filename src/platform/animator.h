// A small state player standing in for scene animation controllers: it only knows which
// named state plays now. Drawing backends read the state; tests and game code set it.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace velmora {

class Animator : public ComponentOf<Animator> {
public:
    static constexpr const char* kTypeName = "Animator";

    void Play(const std::string& state) {
        current_ = state;
        history_.push_back(state);
    }
    const std::string& currentState() const { return current_; }
    // Every state played, oldest first.
    const std::vector<std::string>& history() const { return history_; }
    void setDefaultState(std::string s) { current_ = std::move(s); }

private:
    std::string current_;
    std::vector<std::string> history_;
};

// A particle burst placeholder: records when it was played (with its children or not).
class ParticleEffect : public ComponentOf<ParticleEffect> {
public:
    static constexpr const char* kTypeName = "ParticleEffect";

    void Play(bool withChildren = true);
    bool isPlaying() const { return playing_; }
    int playCount() const { return playCount_; }
    float duration = 1.0f;

    void Update() override;

private:
    bool playing_ = false;
    int playCount_ = 0;
    double startedAt_ = 0;
};

}  // namespace velmora
