// Routines driven through real engine frames.
#include "platform/routine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace velmora {
namespace {

// Counts its destruction, to see that a routine's frame was freed.
struct Guard {
    // Points at a counter owned by the test, which must outlive the guard.
    int* n;
    explicit Guard(int* c) : n(c) {}
    // A copy would count a second destruction for the same frame.
    Guard(const Guard&) = delete;
    ~Guard() { ++*n; }
};

// A component whose Update and routines write into one shared log.
class Probe : public ComponentOf<Probe> {
  public:
    static constexpr const char* kTypeName = "Probe";
    // note() uses this without a check, so it must be set before a routine starts; make() in the
    // fixture does that.
    std::vector<std::string>* out = nullptr;
    int updates = 0;
    bool flag = false;
    std::function<void(Probe&)> onUpdate;

    void Update() override {
        // Counted before the hook runs, so a hook called in the first frame reads 1.
        ++updates;
        if (onUpdate) onUpdate(*this);
    }
    void note(const std::string& s) { out->push_back(s); }

    // Each resume records the update count of that moment. A first resume reading 1 shows that the
    // frame's Update had already run; 0 would mean the routine came first.
    Routine Frames(int n) {
        note("start");
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
            note("resume updates=" + std::to_string(updates));
        }
        note("end");
    }
    // The condition is never true, so the guard can only go when the suspended frame itself is
    // freed.
    Routine Guarded(int* destroyed) {
        Guard g(destroyed);
        note("guarded");
        co_await WaitUntil([] { return false; });
        note("never");
    }
};

class RoutineTest : public ::testing::Test {
  protected:
    // Declared first, so it is built before the object and the probe that need it and destroyed
    // last. Routines still suspended at the end are freed after the log is gone, so their
    // destructors must not write to it.
    Engine e{EngineConfig{}};
    std::vector<std::string> log;
    GameObject* obj = e.scene().create("owner");
    Probe* probe = make(obj);

    Probe* make(GameObject* o) {
        Probe* p = o->addComponent<Probe>();
        p->out = &log;
        return p;
    }
    RoutineScheduler& rs() { return e.routines(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(0.1f);
    }
};

TEST_F(RoutineTest, FirstStepRunsInsideStartAndNextFrameResumesAfterTheUpdates) {
    RoutineHandle h = StartCoroutine(probe, probe->Frames(2));
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(rs().isRunning(h));
    frames(1);
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "resume updates=1", "resume updates=2", "end"}));
    EXPECT_FALSE(rs().isRunning(h));
    EXPECT_EQ(rs().count(), 0u);
}

TEST_F(RoutineTest, RoutineStartedInUpdateFirstResumesInTheNextFrame) {
    // The check on the first update starts a single routine. It begins before that frame's routine
    // phase, which must still leave it alone: the resume reads 2, not 1.
    probe->onUpdate = [&](Probe& p) {
        if (p.updates == 1) StartCoroutine(&p, p.Frames(1));
    };
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "resume updates=2", "end"}));
}

TEST_F(RoutineTest, RoutineStartedDuringTheResumePhaseIsNotResumedAgainThatFrame) {
    // The routine reaches its captures through the closure object, so the lambda needs a name that
    // lives as long as the routine can resume. A temporary lambda would be gone after the first
    // suspension.
    auto outer = [&]() -> Routine {
        co_await NextFrame();
        log.push_back("outer");
        StartCoroutine(probe, probe->Frames(2));
    };
    StartCoroutine(probe, outer());
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "start"}));
    frames(1);
    EXPECT_EQ(log.back(), "resume updates=2");
}

TEST_F(RoutineTest, WaitForSecondsFollowsScaledGameTimeAndRealtimeDoesNot) {
    // At half speed a 0.1 s frame adds 0.05 s of game time, so one second takes 20 frames against
    // 10 in real time.
    e.setTimeScale(0.5f);
    int gameAt = 0, realAt = 0, frame = 0;
    auto game = [&]() -> Routine {
        co_await WaitForSeconds(1.0f);
        gameAt = frame;
    };
    auto real = [&]() -> Routine {
        co_await WaitForSecondsRealtime(1.0f);
        realAt = frame;
    };
    rs().start(game());
    rs().start(real());
    // The loop counter is the variable both routines captured, so each can record the frame in
    // which it resumed.
    for (frame = 1; frame <= 25; ++frame) e.frame(0.1f);
    EXPECT_EQ(realAt, 10);  // 10 frames of 0.1 s
    EXPECT_EQ(gameAt, 20);  // game time runs at half speed

    // Time scale 0 holds game-time waits; real-time waits go on.
    e.setTimeScale(0);
    // Frames are numbered from 1, so 0 afterwards means that the routine never resumed.
    gameAt = realAt = 0;
    rs().start(game());
    rs().start(real());
    for (frame = 1; frame <= 30; ++frame) e.frame(0.1f);
    EXPECT_EQ(realAt, 10);
    EXPECT_EQ(gameAt, 0);
    // The one left is the game-time wait, still held by the zero scale.
    EXPECT_EQ(rs().count(), 1u);
}

TEST_F(RoutineTest, WaitForSecondsCountsFromTheSuspension) {
    frames(3);  // game time 0.3
    int resumedAt = 0;
    auto r = [&]() -> Routine {
        co_await WaitForSeconds(0.5f);
        resumedAt = static_cast<int>(e.time().frameCount);
    };
    // The wait begins at 0.3 and is due at 0.8, which is frame 8. Counted from the engine's start
    // it would be over in frame 5.
    rs().start(r());
    frames(10);
    EXPECT_EQ(resumedAt, 8);
}

TEST_F(RoutineTest, WaitUntilAndWaitWhileDoNotSuspendWhenAlreadySatisfied) {
    bool cond = true;
    auto r = [&]() -> Routine {
        // The first two waits are already satisfied while cond is true, so both lines are logged
        // inside start(). The third is the first to suspend.
        co_await WaitUntil([&] { return cond; });
        log.push_back("past until");
        co_await WaitWhile([&] { return !cond; });
        log.push_back("past while");
        co_await WaitWhile([&] { return cond; });
        log.push_back("done");
    };
    rs().start(r());
    EXPECT_EQ(log, (std::vector<std::string>{"past until", "past while"}));
    frames(2);
    EXPECT_EQ(log.size(), 2u);
    // Changed by an Update: the condition is seen in the routine phase of the same frame.
    probe->onUpdate = [&](Probe&) { cond = false; };
    frames(1);
    EXPECT_EQ(log.back(), "done");
}

TEST_F(RoutineTest, ConditionIsRetestedOncePerFrame) {
    int tests = 0;
    auto r = [&]() -> Routine { co_await WaitUntil([&] { return ++tests >= 4; }); };
    RoutineHandle h = rs().start(r());
    // The test made at the await is the only one before the first frame. Each frame then adds one:
    // 3 after two frames, and 4, which ends the wait, after the third.
    EXPECT_EQ(tests, 1);
    frames(2);
    EXPECT_EQ(tests, 3);
    frames(1);
    EXPECT_EQ(tests, 4);
    EXPECT_FALSE(rs().isRunning(h));
    frames(1);
    // An ended routine's condition is not called again.
    EXPECT_EQ(tests, 4);
}

TEST_F(RoutineTest, NestedRoutineRunsAtOnceAndParentContinuesInTheSameStep) {
    auto child = [&](int n) -> Routine {
        log.push_back("child in");
        for (int i = 0; i < n; ++i) co_await NextFrame();
        log.push_back("child out");
    };
    auto parent = [&]() -> Routine {
        log.push_back("parent in");
        co_await child(0);  // ends without suspending
        log.push_back("after instant child");
        co_await child(2);
        log.push_back("parent out");
    };
    RoutineHandle h = rs().start(parent());
    EXPECT_EQ(log, (std::vector<std::string>{"parent in", "child in", "child out", "after instant child",
                                             "child in"}));
    frames(1);
    // The first frame only moves the child from its first wait to its second, which logs nothing.
    // The second frame ends the child and carries the parent on to its last line.
    EXPECT_EQ(log.size(), 5u);
    frames(1);
    EXPECT_EQ(log.back(), "parent out");
    EXPECT_FALSE(rs().isRunning(h));
}

TEST_F(RoutineTest, NestedExceptionReachesTheParent) {
    auto child = [&]() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("boom");
    };
    auto parent = [&]() -> Routine {
        try {
            // The child's exception comes out of this await, one frame after the try block was
            // entered, and can be caught as if from a plain call.
            co_await child();
        } catch (const std::runtime_error& ex) {
            log.push_back(ex.what());
        }
    };
    rs().start(parent());
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"boom"}));
}

TEST_F(RoutineTest, UncaughtExceptionEndsOnlyThatRoutineAndIsLogged) {
    // A name before :: is looked up among namespaces and types only, so this clears the engine's
    // log and not the fixture's vector.
    log::clear();
    auto bad = [&]() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("bad step");
    };
    RoutineHandle b = rs().start(bad());
    // Started after the failing routine, so it also shows that the phase goes on to the routines
    // behind the one that threw.
    RoutineHandle good = StartCoroutine(probe, probe->Frames(3));
    frames(1);
    EXPECT_FALSE(rs().isRunning(b));
    EXPECT_TRUE(rs().isRunning(good));
    bool logged = false;
    for (auto& line : log::lines()) logged |= line.find("bad step") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(RoutineTest, AwaitingAHandleResumesOnceThatRoutineHasEnded) {
    RoutineHandle worker = StartCoroutine(probe, probe->Frames(2));
    // The handle is a parameter by value, so it is kept in the routine's own frame across the
    // suspension.
    auto waiter = [&](RoutineHandle h) -> Routine {
        co_await h;
        log.push_back("worker done");
    };
    rs().start(waiter(worker));
    frames(1);
    EXPECT_EQ(log.back(), "resume updates=1");
    frames(1);
    EXPECT_EQ(log.back(), "worker done");  // the worker came first in this phase

    // An ended (or empty) handle does not suspend.
    log.clear();
    rs().start(waiter(worker));
    rs().start(waiter(RoutineHandle{}));
    EXPECT_EQ(log, (std::vector<std::string>{"worker done", "worker done"}));
}

TEST_F(RoutineTest, StoppingASuspendedRoutineFreesItsFrameAndNestedFrames) {
    int destroyed = 0;
    auto parent = [&]() -> Routine {
        // The parent's guard and the one in the nested routine share a counter, so freeing both
        // frames gives 2.
        Guard g(&destroyed);
        co_await probe->Guarded(&destroyed);
    };
    RoutineHandle h = rs().start(parent());
    frames(2);
    EXPECT_EQ(destroyed, 0);
    rs().stop(h);
    // Checked with no frame in between: stop() frees a suspended routine at once.
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(rs().isRunning(h));
    rs().stop(h);  // stale: nothing
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"guarded"}));
}

TEST_F(RoutineTest, RoutineCanStopItselfAndStartOthersFromInside) {
    int destroyed = 0;
    auto self = [&]() -> Routine {
        Guard g(&destroyed);
        co_await NextFrame();
        log.push_back("stopping");
        // The frame cannot be freed here because the code below still runs in it. The handle
        // already reads as ended, and the guard is counted by the end of this engine frame.
        rs().stop(rs().current());
        StartCoroutine(probe, probe->Frames(1));  // a stopped routine may still start others
        log.push_back("runs on to the next wait");
        co_await NextFrame();
        log.push_back("never");
    };
    RoutineHandle h = rs().start(self());
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"stopping", "start", "runs on to the next wait"}));
    EXPECT_FALSE(rs().isRunning(h));
    EXPECT_EQ(destroyed, 1);
    // The routine started from inside needs one more frame to resume and end; the second shows
    // that nothing else follows.
    frames(2);
    EXPECT_EQ(log.back(), "end");
}

TEST_F(RoutineTest, RoutineStoppingTheRoutineThatStartedIt) {
    // Declared before the lambda that captures it by reference, so the routine sees the value
    // assigned further down.
    RoutineHandle outer;
    auto inner = [&]() -> Routine {
        rs().stop(outer);
        log.push_back("inner");
        co_await NextFrame();
        log.push_back("inner again");
    };
    auto outerBody = [&]() -> Routine {
        // Without this wait the inner routine would run before start() had returned, and would
        // stop a handle that is still empty.
        co_await NextFrame();
        rs().start(inner());
        log.push_back("outer after start");
        co_await NextFrame();
        log.push_back("outer never");
    };
    outer = rs().start(outerBody());
    frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer after start", "inner again"}));
    EXPECT_EQ(rs().count(), 0u);
}

TEST_F(RoutineTest, StopComponentEndsOnlyThatComponentsRoutines) {
    // A second Probe on the same object, to show that routines belong to the component and not to
    // the object.
    Probe* other = make(obj);
    RoutineHandle a = StartCoroutine(probe, probe->Frames(5));
    RoutineHandle b = StartCoroutine(other, other->Frames(5));
    // The body is a member of probe, but start() is told no owner, so stopping probe's routines
    // does not touch it.
    RoutineHandle free = rs().start(probe->Frames(5));
    StopAllCoroutines(probe);
    EXPECT_FALSE(rs().isRunning(a));
    EXPECT_TRUE(rs().isRunning(b));
    EXPECT_TRUE(rs().isRunning(free));  // started without an owner
}

TEST_F(RoutineTest, DestroyingTheOwnerOrAnAncestorEndsItsRoutines) {
    GameObject* child = e.scene().create("child", obj);
    Probe* cp = make(child);
    int destroyed = 0;
    RoutineHandle a = StartCoroutine(probe, probe->Guarded(&destroyed));
    RoutineHandle b = StartCoroutine(cp, cp->Guarded(&destroyed));
    GameObject* bystander = e.scene().create("bystander");
    Probe* bp = make(bystander);
    RoutineHandle c = StartCoroutine(bp, bp->Frames(10));
    // The child goes with its parent, so both guards must be counted, while the routine on the
    // separate object runs on.
    e.scene().destroy(obj);
    frames(1);
    EXPECT_FALSE(rs().isRunning(a));
    EXPECT_FALSE(rs().isRunning(b));
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(rs().isRunning(c));
}

TEST_F(RoutineTest, DeactivatingTheOwnerObjectEndsItsRoutines) {
    RoutineHandle a = StartCoroutine(probe, probe->Frames(5));
    probe->setEnabled(false);  // a disabled component keeps its routines
    frames(1);
    EXPECT_TRUE(rs().isRunning(a));
    obj->setActive(false);
    frames(1);
    EXPECT_FALSE(rs().isRunning(a));
    // Activating the object again does not bring an ended routine back.
    obj->setActive(true);
    frames(1);
    EXPECT_EQ(log.size(), 2u);  // start + the one resume before deactivation
}

TEST_F(RoutineTest, StaleHandleNeverReachesTheRoutineInItsSlot) {
    // With no frames to wait for, the routine has ended before the call returns, which leaves its
    // slot free for the next one.
    RoutineHandle old = StartCoroutine(probe, probe->Frames(0));
    EXPECT_FALSE(rs().isRunning(old));
    RoutineHandle fresh = StartCoroutine(probe, probe->Frames(3));
    EXPECT_EQ(fresh.index, old.index);  // the slot is reused
    // The handles share an index yet differ, which is how a stale one is told from the slot's new
    // routine.
    EXPECT_NE(fresh, old);
    rs().stop(old);
    EXPECT_TRUE(rs().isRunning(fresh));
    EXPECT_FALSE(rs().start(Routine{}));  // an empty routine starts nothing
}

TEST(RoutineTeardown, EngineDestructionFreesSuspendedRoutines) {
    int destroyed = 0;
    {
        // The closure below dies before the engine does. Freeing the frame uses only the guard's
        // own pointer, and its counter lies outside this block.
        Engine e{EngineConfig{}};
        auto r = [&]() -> Routine {
            Guard g(&destroyed);
            co_await WaitForSeconds(100);
        };
        e.routines().start(r());
        e.frame(0.1f);
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace velmora
