// Skeletal animations, reduced to what the game drives: named animations of known length played
// on tracks, once or looping, with queued follow-ups and completion callbacks. The bones and
// their drawing are not modelled; a drawing backend may read the animation playing on track 0.
//
//     auto* st = banner->state();
//     st->SetAnimation(0, "in", false);
//     st->AddAnimation(0, "idle", true, 0);
//     st->Complete.push_back([](SkeletonTrackEntry& e) { ... });
//
// Timing, as the game relies on it:
//   - The component advances its state in its Update by the frame's game time (unscaled time
//     when `unscaledTime` is set), times `timeScale`. Update(dt) of the state advances by hand.
//   - An entry completes each time its time reaches its duration: once for a non-looping entry
//     (it then holds its last pose), at every loop end for a looping one. Complete callbacks
//     (the entry's own, then the state's) fire once per completion, after the state changed.
//   - AddAnimation queues an entry behind the last one of its track; it starts at the next
//     completion of the entry before it, plus its delay. On an empty track it starts at once
//     (after its delay).
//   - A duration of 0 (an unknown animation) completes at the first update.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace velmora {

class ComponentRegistry;

struct SkeletonTrackEntry {
    int trackIndex = 0;
    std::string animation;
    bool loop = false;
    float duration = 0;
    float delay = 0;      // left before it starts
    float trackTime = 0;  // time played since it started
    int completions = 0;  // passes completed
    bool started = false;
    std::vector<std::function<void(SkeletonTrackEntry&)>> Complete;

    // Time within the current pass.
    float animationTime() const;
};

class SkeletonAnimationState {
public:
    using Callback = std::function<void(SkeletonTrackEntry&)>;

    // Animation durations by name (the skeleton's data).
    explicit SkeletonAnimationState(std::function<float(const std::string&)> durationOf);

    // Replaces whatever plays on the track (queued entries are dropped).
    SkeletonTrackEntry* SetAnimation(int track, const std::string& name, bool loop);
    // Queues behind the last entry of the track.
    SkeletonTrackEntry* AddAnimation(int track, const std::string& name, bool loop, float delay);
    // The entry playing on the track, or null.
    SkeletonTrackEntry* GetCurrent(int track) const;
    void ClearTrack(int track);
    void ClearTracks();
    void Update(float dt);

    // Run for every completion of any entry, after the entry's own callbacks.
    std::vector<Callback> Complete;

private:
    struct Track {
        std::unique_ptr<SkeletonTrackEntry> current;
        std::vector<std::unique_ptr<SkeletonTrackEntry>> queue;
    };
    Track& track(int index);
    std::unique_ptr<SkeletonTrackEntry> make(int track, const std::string& name, bool loop,
                                             float delay) const;
    void retire(std::unique_ptr<SkeletonTrackEntry> e);

    std::function<float(const std::string&)> durationOf_;
    std::vector<Track> tracks_;
    // Entries replaced while an update or a callback may still hold them; freed at the next update.
    std::vector<std::unique_ptr<SkeletonTrackEntry>> retired_;
    bool updating_ = false;
};

class SkeletonAnimation : public ComponentOf<SkeletonAnimation> {
public:
    static constexpr const char* kTypeName = "SkeletonAnimation";

    struct AnimationInfo {
        std::string name;
        float duration = 0;
    };
    // Content: the animations this skeleton knows.
    std::vector<AnimationInfo> animations;
    // Played looping on track 0 when the state is built (empty: nothing).
    std::string startingAnimation;
    bool startingLoop = true;
    float timeScale = 1;
    bool unscaledTime = false;

    // Null until the state is built (when the component is first awake, or by Initialize).
    SkeletonAnimationState* state() const { return state_.state.get(); }
    // Builds the state anew (tracks and state callbacks are dropped); with overwrite false an
    // existing state is kept.
    void Initialize(bool overwrite);
    float durationOf(const std::string& name) const;
    // The animation playing on track 0 ("" when none).
    std::string currentAnimation() const;

    void Awake() override;
    void Update() override;

private:
    // Runtime state: a copy builds its own.
    struct Holder {
        Holder() = default;
        Holder(const Holder&) {}
        Holder& operator=(const Holder&) { return *this; }
        std::unique_ptr<SkeletonAnimationState> state;
    };
    Holder state_;
};

void registerSkeletonComponents(ComponentRegistry& r);

}  // namespace velmora
