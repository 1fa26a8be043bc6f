// The tween runner: tween records, their handles, the frame step and the controls. The kinds of
// tweens (eases, values, factories) are in tween_values.cpp, TweenAnimation in tween_animation.cpp.
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/assert.h"
#include "platform/engine.h"

namespace velmora {

namespace detail {
// The settings and progress of one tween. Its slot owns it, then the graveyard once it is freed;
// it keeps one heap address throughout, so a TweenRecord* survives growth of slots_.
struct TweenRecord {
    TweenHandle self;
    std::unique_ptr<TweenValue> value;
    float duration = 0;
    float delay = 0;
    Ease ease = kDefaultEase;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    bool from = false;
    bool autoKill = true;
    bool unscaled = false;
    std::string id;
    bool hasTarget = false;
    ObjectId target = 0;        // what killTarget and friends match
    ObjectHandle targetHandle;  // what each step checks, without an id lookup
    std::function<void()> onComplete;

    double elapsed = 0;            // since (re)start, delay included
    std::uint64_t stampFrame = 0;  // frame of creation or restart: no advance in it
    // Set once the start values are read. A restart leaves it set, so later plays begin from the
    // same values.
    bool captured = false;
    bool paused = false;
    bool completed = false;
};
}  // namespace detail

using detail::TweenRecord;
using detail::TweenValue;

using detail::TweenRecord;
using detail::TweenValue;

// ---------------------------------------------------------------- TweenHandle

bool TweenHandle::isActive() const {
    return manager_ && manager_->isActive(*this);
}

bool TweenHandle::isPlaying() const {
    TweenRecord* r = record();
    return r && !r->paused && !r->completed;
}

bool TweenHandle::isComplete() const {
    TweenRecord* r = record();
    return r && r->completed;
}

// The setters look the record up on each call, so a stale handle gets null and changes nothing.
// manager_ is a plain pointer: the manager must outlive any call on its handles.
TweenRecord* TweenHandle::record() const {
    return manager_ ? manager_->find(*this) : nullptr;
}

TweenHandle& TweenHandle::setDelay(float seconds) {
    if (TweenRecord* r = record()) r->delay = std::max(0.0f, seconds);
    return *this;
}
TweenHandle& TweenHandle::setEase(Ease e) {
    if (TweenRecord* r = record()) r->ease = e;
    return *this;
}
TweenHandle& TweenHandle::setLoops(int loops, LoopType type) {
    if (TweenRecord* r = record()) {
        // 0 becomes 1, and -5 becomes -1.
        r->loops = loops < 0 ? -1 : std::max(1, loops);
        r->loopType = type;
    }
    return *this;
}
TweenHandle& TweenHandle::setRelative(bool relative) {
    // Read only by capture(), so a change after the start values are read has no effect; the same
    // holds for setFrom().
    if (TweenRecord* r = record()) r->relative = relative;
    return *this;
}
TweenHandle& TweenHandle::setFrom(bool from) {
    if (TweenRecord* r = record()) r->from = from;
    return *this;
}
TweenHandle& TweenHandle::setId(std::string id) {
    if (TweenRecord* r = record()) r->id = std::move(id);
    return *this;
}
TweenHandle& TweenHandle::setTarget(const GameObject* target) {
    if (TweenRecord* r = record()) {
        // With a null target the steps skip the scene check and killTarget() no longer finds the
        // tween.
        r->hasTarget = target != nullptr;
        r->target = target ? target->id() : 0;
        r->targetHandle = const_cast<GameObject*>(target);
    }
    return *this;
}
TweenHandle& TweenHandle::setAutoKill(bool autoKill) {
    if (TweenRecord* r = record()) r->autoKill = autoKill;
    return *this;
}
TweenHandle& TweenHandle::setUnscaled(bool unscaled) {
    if (TweenRecord* r = record()) r->unscaled = unscaled;
    return *this;
}
TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    if (TweenRecord* r = record()) r->onComplete = std::move(fn);
    return *this;
}

void TweenHandle::kill(bool complete) {
    if (manager_) manager_->kill(*this, complete);
}
void TweenHandle::pause() {
    if (manager_) manager_->pause(*this);
}
void TweenHandle::play() {
    if (manager_) manager_->play(*this);
}
void TweenHandle::restart() {
    if (manager_) manager_->restart(*this);
}

// ---------------------------------------------------------------- TweenManager

TweenManager::TweenManager(Engine& e) : engine_(e) {}
// Defined here because the unique_ptrs need the full TweenRecord type to delete it.
TweenManager::~TweenManager() = default;

// A default handle passes the assertion and gets null. Otherwise the generation decides: when slot
// 3 is freed at generation 1 it moves to 2, so an old handle holding 1 cannot reach the tween that
// reuses the slot.
TweenRecord* TweenManager::find(TweenHandle h) const {
    VELMORA_ASSERT(!h.manager_ || h.manager_ == this, "TweenManager: a handle of another manager");
    if (h.manager_ != this || h.generation_ == 0 || h.index_ >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index_];
    return s.generation == h.generation_ ? s.rec.get() : nullptr;
}

bool TweenManager::isActive(TweenHandle h) const {
    return find(h) != nullptr;
}

TweenHandle TweenManager::add(std::unique_ptr<TweenValue> value, float duration, const GameObject* target) {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    auto rec = std::make_unique<TweenRecord>();
    rec->self = TweenHandle(this, index, slots_[index].generation);
    rec->value = std::move(value);
    rec->duration = std::max(0.0f, duration);
    rec->hasTarget = target != nullptr;
    rec->target = target ? target->id() : 0;
    rec->targetHandle = const_cast<GameObject*>(target);
    rec->stampFrame = engine_.time().frameCount;
    TweenHandle h = rec->self;
    slots_[index].rec = std::move(rec);
    order_.push_back(h);
    ++live_;
    if (order_.size() > 2 * live_ + 32) {
        std::erase_if(order_, [this](TweenHandle x) { return find(x) == nullptr; });
    }
    return h;
}

// Ends the tween for its handles at once, while the record may live on in the graveyard. Outside a
// step or callback the record is deleted here, so the caller must not touch r afterwards.
void TweenManager::free(TweenRecord& r) {
    const std::uint32_t index = r.self.index_;
    // Kept until the end of the current step: the caller (or a callback) may still hold `r`.
    graveyard_.push_back(std::move(slots_[index].rec));
    // Generation 0 belongs to empty handles, so a wraparound skips to 1.
    if (++slots_[index].generation == 0) slots_[index].generation = 1;
    free_.push_back(index);
    --live_;
    if (!advancing_) graveyard_.clear();
}

// Both callers have advancing_ set, so r outlives free() and the callback. completed is set before
// the callback runs; set later, it would undo a restart() made there on a kept tween.
void TweenManager::complete(TweenRecord& r) {
    if (!r.captured) {
        r.value->capture(r.relative, r.from);
        r.captured = true;
    }
    float end = 1;
    // Two Yoyo loops run 0 to 1 to 0 and end at 0; three end at 1, and endless tweens use 1.
    if (r.loops > 0 && r.loopType == LoopType::Yoyo && r.loops % 2 == 0) end = 0;
    r.value->apply(end);
    // A copy, because with autoKill off the callback can set a new onComplete on its own tween,
    // replacing the function while it runs.
    std::function<void()> cb = r.onComplete;
    r.completed = true;
    if (r.autoKill) free(r);
    if (cb) cb();
}

// Turns elapsed into a value without adding time. With delay 0.5 and elapsed 0.4999999, pos is
// -0.0000001: the tolerance counts that as started, and the clamp below raises it to 0.
void TweenManager::update(TweenRecord& r) {
    double pos = r.elapsed - r.delay;
    const bool inDelay = pos + kTimeTolerance < 0;
    if (!r.captured) {
        if (inDelay && !r.from) return;
        r.value->capture(r.relative, r.from);
        r.captured = true;
    }
    if (inDelay) {
        r.value->apply(0);  // a from tween shows its from value through the delay
        return;
    }
    pos = std::max(0.0, pos);
    const double d = r.duration;
    // With d = 0 this holds as soon as the delay is over, so a finite instant tween completes here
    // and never reaches the division.
    if (r.loops > 0 && pos + kTimeTolerance >= r.loops * d) {
        complete(r);
        return;
    }
    if (d <= 0) {  // endless and instant: sits at the end
        r.value->apply(1);
        return;
    }
    // k counts the finished loops. With d = 0.5 and pos = 0.7, k is 1 and f is 0.4, which Yoyo
    // flips to 0.6; at pos = 1.2, k is 2 and f stays 0.4. Flipping before the ease makes backward
    // loops retrace the curve.
    const double k = std::floor(pos / d);
    float f = static_cast<float>((pos - k * d) / d);
    f = std::clamp(f, 0.0f, 1.0f);
    if (r.loopType == LoopType::Yoyo && std::fmod(k, 2.0) == 1.0) f = 1 - f;
    r.value->apply(evaluateEase(r.ease, f));
}

void TweenManager::advance() {
    VELMORA_ASSERT(!advancing_, "TweenManager::advance: called from inside a tween step or callback");
    const Time& time = engine_.time();
    auto inScene = [this](const ObjectHandle& h) {
        GameObject* o = h.get();
        return o && o->scene() == &engine_.scene();
    };
    advancing_ = true;
    // Tweens made during this step (in completions) begin in the next frame.
    const std::size_t n = order_.size();
    for (std::size_t i = 0; i < n; ++i) {
        TweenRecord* r = find(order_[i]);
        if (!r) continue;
        // Tested before paused and completed, so a held or finished tween is also freed when its
        // target is gone.
        if (r->hasTarget && !inScene(r->targetHandle)) {
            free(*r);
            continue;
        }
        if (r->paused || r->completed) continue;
        // In the stamp frame only the addition is skipped. update() still runs, so a tween without
        // delay reads its start values, and an instant one completes, in this step.
        if (r->stampFrame != time.frameCount)
            r->elapsed += r->unscaled ? time.unscaledDeltaTime : time.deltaTime;
        update(*r);
    }
    std::erase_if(order_, [this](TweenHandle x) { return find(x) == nullptr; });
    advancing_ = false;
    graveyard_.clear();
}

void TweenManager::kill(TweenHandle h, bool complete) {
    TweenRecord* r = find(h);
    if (!r) return;
    // A kept tween that has already completed is just freed, so onComplete does not fire again.
    if (complete && !r->completed) {
        r->autoKill = true;
        const bool wasAdvancing = advancing_;
        advancing_ = true;  // keep `r` alive through its callback
        this->complete(*r);
        // Restored, not simply cleared: after a kill from a callback inside advance(), the outer
        // step still needs the graveyard's records.
        advancing_ = wasAdvancing;
        if (!advancing_) graveyard_.clear();
        return;
    }
    free(*r);
}

void TweenManager::pause(TweenHandle h) {
    if (TweenRecord* r = find(h)) r->paused = true;
}

// A completed tween stays completed; only a restart plays it again.
void TweenManager::play(TweenHandle h) {
    if (TweenRecord* r = find(h)) r->paused = false;
}

// The new stamp keeps this frame's delta out of elapsed. apply(0) needs captured start values, so
// a tween that has not started shows no change and just begins its delay again.
void TweenManager::doRestart(TweenRecord& r) {
    r.elapsed = 0;
    r.paused = false;
    r.completed = false;
    r.stampFrame = engine_.time().frameCount;
    if (r.captured) r.value->apply(0);
}

void TweenManager::restart(TweenHandle h) {
    if (TweenRecord* r = find(h)) doRestart(*r);
}

// Only the shown value changes. elapsed stays, so a running tween returns to its old position in
// the next step, unlike after restart().
void TweenManager::rewind(TweenHandle h) {
    TweenRecord* r = find(h);
    if (!r) return;
    if (!r->captured) {
        r->value->capture(r->relative, r->from);
        r->captured = true;
    }
    r->value->apply(0);
}

// Goes by index because act can run callbacks that add tweens and grow slots_. The order is that
// of the slots, not of creation, and the result counts matches, even those act leaves unchanged.
template <class Pick>
int TweenManager::forEach(Pick&& pick, const std::function<void(TweenRecord&)>& act) {
    int n = 0;
    const bool wasAdvancing = advancing_;
    advancing_ = true;  // records freed by `act` stay valid until the loop is done
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        TweenRecord* r = slots_[i].rec.get();
        if (r && pick(*r)) {
            act(*r);
            ++n;
        }
    }
    advancing_ = wasAdvancing;
    if (!advancing_) graveyard_.clear();
    return n;
}

int TweenManager::killById(std::string_view id, bool complete) {
    return forEach([&](TweenRecord& r) { return r.id == id; },
                   [&](TweenRecord& r) { kill(r.self, complete); });
}
int TweenManager::pauseById(std::string_view id) {
    return forEach([&](TweenRecord& r) { return r.id == id; }, [](TweenRecord& r) { r.paused = true; });
}
int TweenManager::playById(std::string_view id) {
    return forEach([&](TweenRecord& r) { return r.id == id; }, [](TweenRecord& r) { r.paused = false; });
}
int TweenManager::restartById(std::string_view id) {
    return forEach([&](TweenRecord& r) { return r.id == id; }, [this](TweenRecord& r) { doRestart(r); });
}
// hasTarget is tested too because tweens without a target store id 0.
int TweenManager::killTarget(ObjectId target, bool complete) {
    return forEach([&](TweenRecord& r) { return r.hasTarget && r.target == target; },
                   [&](TweenRecord& r) { kill(r.self, complete); });
}
int TweenManager::pauseTarget(ObjectId target) {
    return forEach([&](TweenRecord& r) { return r.hasTarget && r.target == target; },
                   [](TweenRecord& r) { r.paused = true; });
}
int TweenManager::playTarget(ObjectId target) {
    return forEach([&](TweenRecord& r) { return r.hasTarget && r.target == target; },
                   [](TweenRecord& r) { r.paused = false; });
}
// Frees the records directly, so no onComplete runs and the values stay where they are.
void TweenManager::killAll() {
    forEach([](TweenRecord&) { return true; }, [this](TweenRecord& r) { free(r); });
}

std::size_t TweenManager::count() const {
    return live_;
}

}  // namespace velmora
