/*
 * Keeps the time of named animations and reports when they complete; it deals in names and
 * durations, not in bones. SkeletonAnimation holds the list of durations and advances a
 * SkeletonAnimationState once per Update. Each track in that state has one current entry and a
 * queue that moves up when the current one completes. Entries taken off a track go to retired_ and
 * are freed at the start of a later Update, so pointers handed out outlive the moment of
 * replacement but must not be kept for long.
 */
#include "platform/skeleton.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {

float SkeletonTrackEntry::animationTime() const {
    // A length of 0, as for an unknown name, would make fmod divide by zero.
    if (duration <= 0) return 0;
    if (!loop) return std::min(trackTime, duration);
    // A loop wraps, so 2.5 s into a 1 s animation gives 0.5; a one-shot holds its last moment
    // instead.
    return std::fmod(trackTime, duration);
}

// ---------------------------------------------------------------- state

SkeletonAnimationState::SkeletonAnimationState(std::function<float(const std::string&)> durationOf)
    : durationOf_(std::move(durationOf)) {}

// Creates tracks up to the index and treats a negative one as 0. Growing may move the Track
// objects, so a reference lasts only until the next growth; the entries are allocated separately
// and keep their addresses.
SkeletonAnimationState::Track& SkeletonAnimationState::track(int index) {
    if (index < 0) index = 0;
    if (static_cast<std::size_t>(index) >= tracks_.size())
        tracks_.resize(static_cast<std::size_t>(index) + 1);
    return tracks_[static_cast<std::size_t>(index)];
}

std::unique_ptr<SkeletonTrackEntry> SkeletonAnimationState::make(int t, const std::string& name, bool loop,
                                                                 float delay) const {
    auto e = std::make_unique<SkeletonTrackEntry>();
    e->trackIndex = t;
    e->animation = name;
    e->loop = loop;
    // The length is copied when the entry is made, so later changes to the source do not reach it.
    e->duration = durationOf_ ? std::max(0.0f, durationOf_(name)) : 0;
    e->delay = std::max(0.0f, delay);
    return e;
}

// Keeps a replaced entry alive, because a callback may replace the very entry whose completion is
// being reported.
void SkeletonAnimationState::retire(std::unique_ptr<SkeletonTrackEntry> e) {
    if (e) retired_.push_back(std::move(e));
}

SkeletonTrackEntry* SkeletonAnimationState::SetAnimation(int t, const std::string& name, bool loop) {
    Track& tr = track(t);
    retire(std::move(tr.current));
    for (auto& q : tr.queue) retire(std::move(q));
    tr.queue.clear();
    tr.current = make(t, name, loop, 0);
    // Starts without a delay, but trackTime stays 0 until the next Update.
    tr.current->started = true;
    return tr.current.get();
}

SkeletonTrackEntry* SkeletonAnimationState::AddAnimation(int t, const std::string& name, bool loop,
                                                         float delay) {
    Track& tr = track(t);
    auto e = make(t, name, loop, delay);
    SkeletonTrackEntry* raw = e.get();
    // On an empty track the entry becomes current at once and waits out its delay there, so
    // GetCurrent may return one that has not started.
    if (!tr.current) {
        e->started = e->delay <= 0;
        tr.current = std::move(e);
    } else {
        // The delay of a queued entry runs from the moment it becomes current, not from this call.
        tr.queue.push_back(std::move(e));
    }
    return raw;
}

SkeletonTrackEntry* SkeletonAnimationState::GetCurrent(int t) const {
    if (t < 0 || static_cast<std::size_t>(t) >= tracks_.size()) return nullptr;
    return tracks_[static_cast<std::size_t>(t)].current.get();
}

void SkeletonAnimationState::ClearTrack(int t) {
    if (t < 0 || static_cast<std::size_t>(t) >= tracks_.size()) return;
    Track& tr = tracks_[static_cast<std::size_t>(t)];
    retire(std::move(tr.current));
    for (auto& q : tr.queue) retire(std::move(q));
    tr.queue.clear();
}

void SkeletonAnimationState::ClearTracks() {
    for (std::size_t t = 0; t < tracks_.size(); ++t) ClearTrack(static_cast<int>(t));
}

void SkeletonAnimationState::Update(float dt) {
    // Frees what was retired since the last update. While updating_ is set, completed entries are
    // still being walked through and may be among the retired.
    if (!updating_) retired_.clear();
    if (dt < 0) dt = 0;
    // Completions are collected first and fired after every track has advanced, so a callback
    // that sets a new animation sees a settled state.
    std::vector<SkeletonTrackEntry*> completed;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        Track& tr = tracks_[t];
        float left = dt;
        // A pass may end within this step more than once only for very short animations; one
        // completion per entry per update is enough for what the game drives.
        if (!tr.current) continue;
        // A finished one-shot hands over at once to what was queued after it finished.
        if (!tr.current->loop && tr.current->completions > 0 && !tr.queue.empty()) {
            auto next = std::move(tr.queue.front());
            tr.queue.erase(tr.queue.begin());
            next->started = next->delay <= 0;
            retire(std::move(tr.current));
            tr.current = std::move(next);
        }
        SkeletonTrackEntry* e = tr.current.get();
        if (!e->started) {
            if (e->delay > left) {
                e->delay -= left;
                continue;
            }
            // Only the time beyond the delay is played: a delay of 0.1 in a step of 0.25 leaves
            // 0.15.
            left -= e->delay;
            e->delay = 0;
            e->started = true;
        }
        const float before = e->trackTime;
        e->trackTime += left;
        // An end is passed when the count of whole passes grows: with a length of 1, going from
        // 0.9 to 1.1 raises it from 0 to 1. One-shots complete only once. With a length of 0, a
        // one-shot completes on its first step and a loop on every step.
        const bool ended = e->duration <= 0
                               ? e->completions == 0 || e->loop
                               : std::floor(e->trackTime / e->duration) > std::floor(before / e->duration) &&
                                     (e->loop || e->completions == 0);
        if (!ended) continue;
        ++e->completions;
        // The raw pointer stays good although the entry may be retired just below, as retiring
        // moves ownership and not the object.
        completed.push_back(e);
        // A loop gives way here too, at the end of its pass. The next entry begins at trackTime 0
        // and advances from the next update on.
        if (!tr.queue.empty()) {
            auto next = std::move(tr.queue.front());
            tr.queue.erase(tr.queue.begin());
            next->started = next->delay <= 0;
            retire(std::move(tr.current));
            tr.current = std::move(next);
        }
    }
    updating_ = true;
    auto stateCallbacks = Complete;
    for (SkeletonTrackEntry* e : completed) {
        // The lists are copied so that a callback may add to them while they are run. The entry's
        // own callbacks come before those of the state.
        auto own = e->Complete;
        for (auto& fn : own)
            if (fn) fn(*e);
        for (auto& fn : stateCallbacks)
            if (fn) fn(*e);
    }
    updating_ = false;
}

// ---------------------------------------------------------------- component

float SkeletonAnimation::durationOf(const std::string& name) const {
    // The first match wins if a name is listed twice. An unknown name gives 0, so its entry
    // completes on the first step it is played.
    for (auto& a : animations)
        if (a.name == name) return a.duration;
    return 0;
}

void SkeletonAnimation::Initialize(bool overwrite) {
    if (state_.state && !overwrite) return;
    // The lambda reads the list at each lookup through this component, so the state must not
    // outlive it. Overwriting drops the old state with its entries and callbacks.
    state_.state =
        std::make_unique<SkeletonAnimationState>([this](const std::string& n) { return durationOf(n); });
    if (!startingAnimation.empty()) state_.state->SetAnimation(0, startingAnimation, startingLoop);
}

std::string SkeletonAnimation::currentAnimation() const {
    auto* e = state() ? state()->GetCurrent(0) : nullptr;
    return e ? e->animation : std::string();
}

void SkeletonAnimation::Awake() {
    // A state built by an earlier Initialize call is kept, along with what was already set on it.
    Initialize(false);
}

void SkeletonAnimation::Update() {
    if (!state_.state) return;
    const Time& t = engine().time();
    // timeScale applies to either clock. A negative product counts as 0 in the state, so
    // animations stop rather than run backwards.
    state_.state->Update((unscaledTime ? t.unscaledDeltaTime : t.deltaTime) * timeScale);
}

void registerSkeletonComponents(ComponentRegistry& r) {
    r.add<SkeletonAnimation>([](Component& c, const nlohmann::json& j, LoadContext&) {
        auto& s = static_cast<SkeletonAnimation&>(c);
        // A missing or null member leaves the list as it is; any other value replaces it as a
        // whole.
        if (auto it = j.find("animations"); it != j.end() && !it->is_null()) {
            s.animations.clear();
            if (it->is_object()) {
                // {"in": 0.6, "idle": 1.2}
                for (auto a = it->begin(); a != it->end(); ++a)
                    s.animations.push_back({a.key(), jsonNumber<float>(*a)});
            } else {
                // [{"name": "in", "duration": 0.6}, ...]
                jsonExpect(*it, JsonKind::Array);
                for (auto& a : *it) {
                    jsonExpect(a, JsonKind::Object);
                    s.animations.push_back(
                        {jsonValue(a, "name", std::string()), jsonValue(a, "duration", 0.0f)});
                }
            }
        }
        s.startingAnimation = jsonValue(j, "startingAnimation", s.startingAnimation);
        s.startingLoop = jsonValue(j, "startingLoop", s.startingLoop);
        s.timeScale = jsonValue(j, "timeScale", s.timeScale);
        s.unscaledTime = jsonValue(j, "unscaledTime", s.unscaledTime);
    });
}

}  // namespace velmora
