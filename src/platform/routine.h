// Routines: step-wise procedures written as C++20 coroutines and resumed once per frame.
//
//     Routine PlayManagerScript::WaitForCheck(GameObject* obj) {
//         co_await WaitUntil([this] { return objMove == nullptr; });
//         StartCoroutine(this, CheckDraggedToFrameSync2(obj, true));
//     }
//     ...
//     StartCoroutine(this, WaitForCheck(objMove));
//
// A `Routine` is lazy: calling a routine function only builds it. It runs when it is handed to
// RoutineScheduler::start (a top-level routine with an owner and a handle) or when another
// routine co_awaits it (a nested routine, see below).
//
// Semantics, as the game relies on them:
//   - start() runs the first step at once, inside the caller, up to the first suspension.
//   - Every later step runs in the routine phase of a frame (after all Updates, before tweens),
//     in the order the routines were started. A routine never resumes in the frame in which its
//     wait began, whatever the wait; so a routine started from an Update, a tween completion or
//     from another routine in the routine phase is first resumed in the next frame.
//   - co_await NextFrame(): resumes in the next frame's routine phase.
//   - co_await WaitForSeconds(s): resumes in the first routine phase in which game time (scaled)
//     >= game time at the suspension + s (a microsecond of tolerance absorbs the rounding of
//     summed frame steps). With time scale 0 it waits until the scale is raised again.
//   - co_await WaitForSecondsRealtime(s): the same in real (unscaled) time.
//   - co_await WaitUntil(pred) / WaitWhile(pred): pred is tested at once; when it already holds
//     (resp. fails) the routine goes on without suspending. Otherwise pred is re-tested once per
//     frame in the routine phase and the routine resumes in the phase where it first holds.
//   - co_await someRoutine(): runs it as a nested routine at once (its first step runs inside
//     the parent's step); the parent resumes right after the nested routine ends, in the same
//     step. The nested routine shares the parent's handle and owner: stopping one stops both.
//     An exception thrown by a nested routine propagates to the co_await in the parent.
//   - co_await handle (a RoutineHandle): waits until that routine has ended (finished or
//     stopped); goes on at once when it is not running. Tested once per routine phase.
//   - A routine ends when its body returns, when it is stopped (stop, stopComponent,
//     stopOwner), when its owner's object is destroyed, and when the owner's object is found
//     inactive in the hierarchy at a routine phase (disabling the component alone does not end
//     it). A stopped routine's frame, with its nested routines, is destroyed: its locals' destructors run.
//   - A routine may stop itself or the routine that started it: the stop takes effect at its next
//     co_await (which then never resumes) or when its step returns; code up to there still runs.
//   - An exception escaping a top-level routine is logged and ends that routine.
// Main thread only.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace velmora {

class Engine;
class RoutineScheduler;

namespace detail {
struct RoutineTask;
}

// Identifies a started routine. A handle outlives its routine safely: once the routine has ended
// (or its slot was reused) the generation no longer matches and the handle reads as not running.
struct RoutineHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0: no routine

    explicit operator bool() const { return generation != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::RoutineTask* task = nullptr;   // the top-level routine this frame runs under
        std::coroutine_handle<> continuation;  // the parent, when run nested
        std::exception_ptr exception;

        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    // False for a default-constructed or moved-from routine.
    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine runs it nested (see the top of this file).
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const;

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle_(h) {}
    Handle release() { return std::exchange(handle_, {}); }
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
// What a suspended routine waits for.
enum class WaitKind { None, NextFrame, GameTime, RealTime, Until, Routine };

// Registers the wait of the routine suspended at `h`; false when it need not suspend.
bool suspendRoutine(Routine::Handle h, WaitKind kind, double seconds, std::function<bool()> pred, bool invert,
                    RoutineHandle other);
}  // namespace detail

// co_await NextFrame(): one frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const {
        return detail::suspendRoutine(h, detail::WaitKind::NextFrame, 0, {}, false, {});
    }
    void await_resume() const noexcept {}
};

// co_await WaitForSeconds(s): s seconds of game (scaled) time.
struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const {
        return detail::suspendRoutine(h, detail::WaitKind::GameTime, seconds, {}, false, {});
    }
    void await_resume() const noexcept {}
};

// co_await WaitForSecondsRealtime(s): s seconds of real time, unaffected by the time scale.
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const {
        return detail::suspendRoutine(h, detail::WaitKind::RealTime, seconds, {}, false, {});
    }
    void await_resume() const noexcept {}
};

// co_await WaitUntil(pred): until pred() is true (no suspension when it already is).
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) {
        return detail::suspendRoutine(h, detail::WaitKind::Until, 0, std::move(pred), false, {});
    }
    void await_resume() const noexcept {}
};

// co_await WaitWhile(pred): while pred() is true (no suspension when it already is false).
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) {
        return detail::suspendRoutine(h, detail::WaitKind::Until, 0, std::move(pred), true, {});
    }
    void await_resume() const noexcept {}
};

// co_await handle: until the routine behind the handle has ended.
struct RoutineHandleAwaiter {
    RoutineHandle other;
    bool await_ready() const noexcept { return !other; }
    bool await_suspend(Routine::Handle h) const {
        return detail::suspendRoutine(h, detail::WaitKind::Routine, 0, {}, false, other);
    }
    void await_resume() const noexcept {}
};
inline RoutineHandleAwaiter operator co_await(RoutineHandle h) {
    return {h};
}

class RoutineScheduler {
public:
    explicit RoutineScheduler(Engine& e);
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Starts a top-level routine owned by `owner` (null: owned by nobody) and runs its first
    // step now. Returns an empty handle for an empty routine; the returned handle no longer
    // runs when the routine finished within its first step. A routine runs once: `r` must not
    // have been started or awaited before.
    RoutineHandle start(Component* owner, Routine r);
    RoutineHandle start(Routine r) { return start(nullptr, std::move(r)); }

    // Ends the routine (nothing for an ended or empty handle).
    void stop(RoutineHandle h);
    bool isRunning(RoutineHandle h) const;
    // Ends every routine of one component / of every component of one object.
    void stopComponent(const Component* owner);
    void stopOwner(ObjectId object);
    void stopAll();

    // The top-level routine whose step is running now (empty outside routine code).
    RoutineHandle current() const;
    // Routines running (started and not ended).
    std::size_t count() const;

    // Frame step 6: resumes every routine whose wait is over. The frame calls it, never routine
    // code.
    void resumeAll();

    const Engine& engine() const { return engine_; }

private:
    friend bool detail::suspendRoutine(Routine::Handle, detail::WaitKind, double, std::function<bool()>, bool,
                                       RoutineHandle);
    struct Slot {
        std::uint32_t generation = 1;
        std::unique_ptr<detail::RoutineTask> task;
    };

    detail::RoutineTask* find(RoutineHandle h) const;
    bool ready(detail::RoutineTask& t);
    // Runs one step of t; frees it when it finished or was stopped meanwhile.
    void step(detail::RoutineTask& t);
    void finish(detail::RoutineTask& t);
    void release(detail::RoutineTask& t);
    void compact();

    Engine& engine_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<RoutineHandle> order_;           // start order; ended entries are dropped lazily
    std::vector<detail::RoutineTask*> running_;  // stack of steps in progress
    std::size_t live_ = 0;
    bool tearingDown_ = false;
};

// Owner-side conveniences for component code (the owner reaches its engine through its object).
RoutineHandle StartCoroutine(Component* owner, Routine r);
void StopCoroutine(Component* owner, RoutineHandle h);
void StopAllCoroutines(Component* owner);

}  // namespace velmora
