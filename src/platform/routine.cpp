/*
 * Runs C++20 coroutines as routines that advance once per frame. start() puts a routine in a slot
 * and steps it at once; a co_await on a wait object lands in suspendRoutine, which records in the
 * routine's task what it waits for and which frame to resume. resumeAll() walks the tasks in start
 * order, asks ready() and steps those whose wait is over. Stops go through finish(), which frees
 * the task at once or, while its code is on the stack, only marks it to be freed afterwards.
 */
#include "platform/routine.h"

#include <algorithm>
#include <string>

#include "platform/assert.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace velmora {

namespace detail {
// One record per top-level routine; nested frames point at the same one through their promise. The
// slot holds it by unique_ptr, so its address stays put when slots_ grows and raw pointers to it
// keep working.
struct RoutineTask {
    RoutineScheduler* scheduler = nullptr;
    RoutineHandle self;
    Routine::Handle root;
    std::coroutine_handle<> resumePoint;  // the innermost suspended frame
    const Component* owner = nullptr;
    ObjectId ownerObject = 0;
    ObjectHandle ownerHandle;  // what the routine phase checks, without an id lookup
    bool hasOwnerObject = false;

    WaitKind wait = WaitKind::None;
    std::uint64_t waitFrame = 0;  // frame in which the wait began
    double until = 0;
    std::function<bool()> pred;
    bool invert = false;
    RoutineHandle other;

    // Its code (or its wait condition) is on the stack: freeing it must wait.
    bool executing = false;
    bool stopRequested = false;
};
}  // namespace detail

using detail::RoutineTask;
using detail::WaitKind;

namespace {

std::string describe(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

// ---------------------------------------------------------------- Routine

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    // Control passes straight to the awaiting parent, within the same resume() call. A top-level
    // routine has no parent: the no-op handle lets resume() return to step(), which finds the root
    // done.
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    RoutineTask* t = parent.promise().task;
    // A stopped routine starts nothing more; it stays parked here until the scheduler frees it.
    if (t && t->stopRequested) return std::noop_coroutine();
    // The child gets the parent's task before its first instruction runs, so a wait inside it
    // finds the scheduler and can suspend.
    handle_.promise().task = t;
    handle_.promise().continuation = parent;
    return handle_;
}

void Routine::await_resume() const {
    if (handle_ && handle_.promise().exception) std::rethrow_exception(handle_.promise().exception);
}

// Returning false makes the co_await go on without suspending; true leaves the frame parked until
// step() resumes it or release() destroys it.
bool detail::suspendRoutine(Routine::Handle h, WaitKind kind, double seconds, std::function<bool()> pred,
                            bool invert, RoutineHandle other) {
    RoutineTask* t = h.promise().task;
    if (!t) return false;  // not under a scheduler: nothing could resume it
    RoutineScheduler& s = *t->scheduler;
    if (!t->stopRequested) {
        // An empty predicate counts as fulfilled. invert turns WaitUntil into WaitWhile: with
        // invert true, a predicate returning false gives false != true, so the routine goes on.
        if (kind == WaitKind::Until && (!pred || pred() != invert)) {
            // The predicate may have stopped this very routine; then it must suspend even if the
            // condition holds, or code after the co_await would run.
            if (!t->stopRequested) return false;
        } else if (kind == WaitKind::Routine && (!s.isRunning(other) || other == t->self)) {
            return false;  // nothing to wait for (waiting for itself would never end)
        }
    }
    t->resumePoint = h;
    if (t->stopRequested) {
        // Parked with no wait: step() sees stopRequested once resume() returns and frees the task.
        t->wait = WaitKind::None;
        return true;
    }
    const Time& time = s.engine_.time();
    t->wait = kind;
    t->waitFrame = time.frameCount;
    t->until = 0;
    if (kind == WaitKind::GameTime) t->until = time.time + seconds;
    if (kind == WaitKind::RealTime) t->until = time.unscaledTime + seconds;
    t->pred = std::move(pred);
    t->invert = invert;
    t->other = other;
    return true;
}

// ---------------------------------------------------------------- RoutineScheduler

RoutineScheduler::RoutineScheduler(Engine& e) : engine_(e) {}

RoutineScheduler::~RoutineScheduler() {
    // Set first, because stopAll() runs local destructors, and a routine started from one must be
    // refused.
    tearingDown_ = true;
    stopAll();
}

RoutineTask* RoutineScheduler::find(RoutineHandle h) const {
    if (!h || h.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index];
    if (s.generation != h.generation || !s.task) return nullptr;
    return s.task.get();
}

RoutineHandle RoutineScheduler::start(Component* owner, Routine r) {
    if (!r.valid() || tearingDown_) return {};
    VELMORA_ASSERT(!r.handle_.promise().task, "RoutineScheduler::start: the routine has run before");
    Routine::Handle h = r.release();
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    auto task = std::make_unique<RoutineTask>();
    RoutineTask& t = *task;
    t.scheduler = this;
    t.self = {index, slots_[index].generation};
    t.root = h;
    t.resumePoint = h;
    t.owner = owner;
    if (owner && owner->gameObject()) {
        t.hasOwnerObject = true;
        t.ownerObject = owner->gameObject()->id();
        t.ownerHandle = owner->gameObject();
    }
    h.promise().task = &t;
    slots_[index].task = std::move(task);
    order_.push_back(t.self);
    ++live_;
    if (order_.size() > 2 * live_ + 32) compact();

    // Copied because step() may free t, when the routine ends in its first step.
    RoutineHandle self = t.self;
    step(t);
    return self;
}

void RoutineScheduler::step(RoutineTask& t) {
    t.wait = WaitKind::None;
    t.pred = nullptr;
    t.executing = true;
    // A stack, since a routine's step can start another routine, whose first step runs inside this
    // one.
    running_.push_back(&t);
    t.resumePoint.resume();
    running_.pop_back();
    t.executing = false;
    if (t.root.done()) {
        if (t.root.promise().exception)
            log::error("routine ended by an exception: " + describe(t.root.promise().exception));
        release(t);
    } else if (t.stopRequested) {
        release(t);
    }
}

void RoutineScheduler::finish(RoutineTask& t) {
    if (t.executing) {
        t.stopRequested = true;  // freed when its step (or its condition test) returns
        return;
    }
    release(t);
}

void RoutineScheduler::release(RoutineTask& t) {
    const std::uint32_t index = t.self.index;
    // The task leaves its slot and the generation moves on before the frame is destroyed, so
    // destructors that call back already see the handle as ended and may reuse the slot.
    std::unique_ptr<RoutineTask> owned = std::move(slots_[index].task);
    // Generation 0 means no routine, so a counter wrapping from 4294967295 goes to 1.
    if (++slots_[index].generation == 0) slots_[index].generation = 1;
    free_.push_back(index);
    --live_;
    // Destroying the frame runs the routine's local destructors, which may call back in here.
    owned->root.destroy();
}

bool RoutineScheduler::isRunning(RoutineHandle h) const {
    const RoutineTask* t = find(h);
    return t && !t->stopRequested;
}

void RoutineScheduler::stop(RoutineHandle h) {
    if (RoutineTask* t = find(h)) finish(*t);
}

void RoutineScheduler::stopComponent(const Component* owner) {
    if (!owner) return;
    // Walked by index with the size read anew each round: finish() can run destructors that start
    // routines and grow slots_, which would break iterators.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        RoutineTask* t = slots_[i].task.get();
        if (t && t->owner == owner && !t->stopRequested) finish(*t);
    }
}

void RoutineScheduler::stopOwner(ObjectId object) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        RoutineTask* t = slots_[i].task.get();
        if (t && t->hasOwnerObject && t->ownerObject == object && !t->stopRequested) finish(*t);
    }
}

void RoutineScheduler::stopAll() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        RoutineTask* t = slots_[i].task.get();
        if (t && !t->stopRequested) finish(*t);
    }
}

RoutineHandle RoutineScheduler::current() const {
    return running_.empty() ? RoutineHandle{} : running_.back()->self;
}

std::size_t RoutineScheduler::count() const {
    std::size_t n = 0;
    // live_ would not do: it still counts tasks marked for stopping whose step has not returned.
    for (auto& s : slots_)
        if (s.task && !s.task->stopRequested) ++n;
    return n;
}

bool RoutineScheduler::ready(RoutineTask& t) {
    const Time& time = engine_.time();
    // A wait begun in frame 7 is first looked at in frame 8, even if its time has already come.
    if (t.waitFrame >= time.frameCount) return false;
    switch (t.wait) {
        case WaitKind::None:
            return false;
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameTime:
            // In doubles, ten steps of 0.1 sum to 0.9999999999999999; without the tolerance a
            // one-second wait from 0 would end a frame late.
            return time.time + kTimeTolerance >= t.until;
        case WaitKind::RealTime:
            return time.unscaledTime + kTimeTolerance >= t.until;
        case WaitKind::Until: {
            t.executing = true;  // the condition may stop this very routine
            bool v = t.pred() != t.invert;
            t.executing = false;
            return v;
        }
        case WaitKind::Routine:
            return !isRunning(t.other);
    }
    return false;
}

void RoutineScheduler::resumeAll() {
    VELMORA_ASSERT(running_.empty(), "RoutineScheduler::resumeAll: called from inside a routine");
    // Routines started during this phase are appended past `n` and wait for the next frame.
    const std::size_t n = order_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Looked up afresh, since a routine stepped earlier in this loop may have stopped this
        // one.
        RoutineTask* t = find(order_[i]);
        if (!t || t->executing) continue;
        if (t->hasOwnerObject) {
            GameObject* o = t->ownerHandle.get();
            if (!o || o->scene() != &engine_.scene() || !o->activeInHierarchy()) {
                finish(*t);
                continue;
            }
        }
        bool go = ready(*t);
        // The condition stopped its own routine: executing is false again, so finish() now frees
        // it.
        if (t->stopRequested) {
            finish(*t);
            continue;
        }
        if (go) step(*t);
    }
    compact();
}

void RoutineScheduler::compact() {
    std::erase_if(order_, [this](RoutineHandle h) { return find(h) == nullptr; });
}

// ---------------------------------------------------------------- owner side

RoutineHandle StartCoroutine(Component* owner, Routine r) {
    // Without an object in a scene the routine is refused, and its frame is destroyed with r.
    if (!owner || !owner->gameObject() || !owner->gameObject()->scene()) return {};
    return owner->engine().routines().start(owner, std::move(r));
}

void StopCoroutine(Component* owner, RoutineHandle h) {
    if (!owner || !owner->gameObject() || !owner->gameObject()->scene()) return;
    owner->engine().routines().stop(h);
}

void StopAllCoroutines(Component* owner) {
    if (!owner || !owner->gameObject() || !owner->gameObject()->scene()) return;
    owner->engine().routines().stopComponent(owner);
}

}  // namespace velmora
