// A small state player standing in for scene animation controllers: it knows which named state
// plays now. Drawing backends read the state; tests and game code set it.
//
// A state may carry a scrub clip: key values of the object's anchored position and scale, evenly
// spaced over the normalized time 0..1. Playing such a state at a normalized time (a carousel
// cell played at its place in the row, with speed 0) puts the object where the clip says.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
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

    struct ScrubClip {
        std::vector<Vec2> anchoredPosition;  // key values, evenly spaced over 0..1 (may be empty)
        std::vector<float> scale;            // uniform local scale keys (may be empty)
    };
    std::map<std::string, ScrubClip> clips;
    // Playback speed; 0 holds the state at the time it was played at.
    float speed = 1;

    // A stable hash of a state name (the same for the same name in every run).
    static int StringToHash(std::string_view name);
    // Plays the state whose name hashes to `stateHash` (layer -1: the default layer, the only
    // one) from `normalizedTime`, applying its scrub clip there; unknown hashes play nothing.
    void Play(int stateHash, int layer, float normalizedTime);
    float normalizedTime() const { return normalizedTime_; }

private:
    void apply(const ScrubClip& clip, float t);
    float normalizedTime_ = 0;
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
