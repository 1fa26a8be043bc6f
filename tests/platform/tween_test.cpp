// Tweens and scene-configured tween animations, driven through real engine frames.
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/resources.h"

namespace velmora {
namespace {

// The smallest ColorTarget: what a sprite or an image offers a fade.
class Swatch : public ComponentOf<Swatch>, public ColorTarget {
  public:
    static constexpr const char* kTypeName = "Swatch";
    Color c = Color::white();
    Color color() const override { return c; }
    void setColor(Color v) override { c = v; }
};

// Runs one action in its next Update.
class Starter : public ComponentOf<Starter> {
  public:
    static constexpr const char* kTypeName = "Starter";
    std::function<void()> fn;
    void Update() override {
        // fn is emptied before the action runs, so the action happens once and may itself store a
        // new one.
        if (fn) std::exchange(fn, nullptr)();
    }
};

class TweenTest : public ::testing::Test {
  protected:
    // The engine is declared first because tm and obj are initialized from it; moving it below
    // them would use it before it is built.
    Engine e{EngineConfig{}};
    TweenManager& tm = e.tweens();
    GameObject* obj = e.scene().create("obj");

    // Frames of 1/60 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) e.frame(1.0f / 60);
    }
};

TEST_F(TweenTest, ReachesTheEndValueExactlyAtTheDurationAndCompletesOnce) {
    obj->setPosition({0.1f, 0, 0});
    int done = 0;
    // One second is 60 frames, so the tween is still short of its end after 59 and done after the
    // next. Interpolating from 0.1 to 0.7 can miss 0.7 by a rounding error, so the exact
    // comparison below needs the end value itself to be written.
    TweenHandle h = tm.move(obj, {0.7f, 2, 0}, 1.0f).onComplete([&] { ++done; });
    frames(59);
    EXPECT_LT(obj->position().x, 0.7f);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(h.isPlaying());
    frames(1);
    EXPECT_EQ(obj->position(), (Vec3{0.7f, 2, 0}));  // bit for bit
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(h.isActive());
    frames(30);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(tm.count(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    tm.localMove(obj, {1, 0, 0}, 1.0f);
    frames(30);
    // OutQuad at half time is 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_NEAR(obj->localPosition().x, 0.75f, 1e-4f);
}

TEST_F(TweenTest, TweenMadeInAnUpdateRunsItsFullDuration) {
    frames(10);
    int doneAt = 0;
    auto* s = obj->addComponent<Starter>();
    s->fn = [&] {
        tm.scale(obj, 2.0f, 0.5f).onComplete([&] { doneAt = static_cast<int>(e.time().frameCount); });
    };
    frames(60);
    // The ten frames above make the Starter act in frame 11. The tween gets no time in the frame
    // that creates it, so its 0.5 s cover the 30 frames after that.
    EXPECT_EQ(doneAt, 11 + 30);
}

TEST_F(TweenTest, DelayPostponesTheStartAndStartValuesAreReadWhenItStarts) {
    tm.localMove(obj, {10, 0, 0}, 0.5f).setDelay(0.5f).setEase(Ease::Linear);
    frames(15);
    EXPECT_EQ(obj->localPosition().x, 0);
    obj->setLocalPosition({4, 0, 0});  // moved during the delay: the tween starts from here
    // The first 15 frames finish the 0.5 s delay and the next 15 are half of the tween. Linear
    // from 4 to 10, that gives 4 + 6 * 0.5 = 7.
    frames(15 + 15);
    EXPECT_NEAR(obj->localPosition().x, 7, 1e-3f);
    frames(15);
    EXPECT_EQ(obj->localPosition().x, 10);
}

TEST_F(TweenTest, FromTweenJumpsToItsFromValueAtOnceAndPlaysToTheCurrentValue) {
    obj->setLocalScale({1, 1, 1});
    // setFrom swaps the roles: 0 becomes the start and the present scale of 1 the end. The start
    // value shows during the delay as well, so the object does not flash at full size first.
    tm.scale(obj, 0.0f, 0.5f).setFrom().setDelay(0.25f);
    frames(1);
    EXPECT_EQ(obj->localScale(), (Vec3{0, 0, 0}));
    // Delay and duration together take 0.75 s, or 45 frames; one has already run.
    frames(45);
    EXPECT_EQ(obj->localScale(), (Vec3{1, 1, 1}));
}

TEST_F(TweenTest, EndlessYoyoFadeSwingsBetweenTheValuesAndNeverCompletes) {
    auto* sw = obj->addComponent<Swatch>();
    sw->c = {0.2f, 0.4f, 0.6f, 1};
    bool done = false;
    // A loop count of -1 repeats without end. One leg lasts 2 s, or 120 frames, so a full swing
    // there and back takes 240.
    TweenHandle h = tm.fade(sw, 0.5f, 2.0f).setLoops(-1, LoopType::Yoyo).onComplete([&] { done = true; });
    const std::vector<std::pair<int, float>> samples = {
        {60, 1 - 0.5f * 0.75f},   // 1 s into the first leg, OutQuad
        {120, 0.5f},              // end of the first leg
        {180, 1 - 0.5f * 0.75f},  // the backward leg retraces the curve
        {240, 1.0f},
        {360, 0.5f},
        {480, 1.0f},
    };
    int at = 0;
    for (auto [frame, alpha] : samples) {
        // The samples hold frame numbers counted from the start, so this runs just the frames
        // since the previous sample.
        frames(frame - at);
        at = frame;
        EXPECT_NEAR(sw->c.a, alpha, 2e-3f) << "frame " << frame;
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(h.isPlaying());
    EXPECT_EQ(sw->c.r, 0.2f);  // a fade leaves the other channels alone
    EXPECT_EQ(sw->c.b, 0.6f);
}

TEST_F(TweenTest, FiniteLoopsEndOnTheRightSide) {
    struct Case {
        int loops;
        LoopType type;
        float end;
    };
    // With Yoyo the direction flips on each loop: an even count ends back at the start value, an
    // odd one at the end value. Restart runs forward in each loop and ends at the end value.
    for (Case c : {Case{2, LoopType::Yoyo, 0}, Case{3, LoopType::Yoyo, 1}, Case{3, LoopType::Restart, 1}}) {
        float v = 0;
        int done = 0, doneAt = 0;
        tm.to([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.25f)
            .setLoops(c.loops, c.type)
            .onComplete([&] {
                ++done;
                doneAt = static_cast<int>(e.time().frameCount);
            });
        const int start = static_cast<int>(e.time().frameCount);
        // One loop is 0.25 s, or 15 frames. The ten extra frames would reveal a second completion,
        // and they let the tween finish while v and the counters it refers to are still in scope.
        frames(15 * c.loops + 10);
        EXPECT_EQ(v, c.end) << c.loops;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(doneAt - start, 15 * c.loops);
    }
}

TEST_F(TweenTest, RotationTurnsTheShorterWayUnlessRelative) {
    obj->setAngle(350);
    tm.rotate(obj, 10, 1.0f).setEase(Ease::Linear);
    std::vector<float> seen;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        seen.push_back(obj->angle());
    }
    // The short way from 350 to 10 is 20 degrees through 0. Turning back the long way would show
    // angles between these two bounds.
    for (float a : seen) EXPECT_TRUE(a >= 349.99f || a <= 10.01f) << a;
    // Index 29 is the 30th frame, half of the second. deltaAngle is used because an angle at this
    // point may read just under 360 as well as just over 0.
    EXPECT_NEAR(deltaAngle(0, seen[29]), 0, 1e-3f);  // through 0 at half time
    EXPECT_EQ(obj->angle(), 10);

    // Relative degrees are taken literally: +270 goes the long way round.
    obj->setAngle(0);
    tm.rotate(obj, 270, 1.0f).setRelative().setEase(Ease::Linear);
    frames(30);
    EXPECT_NEAR(obj->angle(), 135, 1e-3f);
    frames(30);
    EXPECT_NEAR(obj->angle(), 270, 1e-3f);
}

TEST_F(TweenTest, KillLeavesTheValueAndKillCompleteJumpsToTheEnd) {
    float v = 0;
    int done = 0;
    // The tween works on v by reference and starts from whatever v holds when it begins, so a
    // later call continues from the value an earlier tween left behind.
    auto make = [&] {
        return tm.to([&] { return v; }, [&](float x) { v = x; }, 8.0f, 1.0f).onComplete([&] { ++done; });
    };
    TweenHandle a = make();
    frames(30);
    const float mid = v;
    EXPECT_GT(mid, 0);
    a.kill();
    frames(30);
    EXPECT_EQ(v, mid);
    EXPECT_EQ(done, 0);

    TweenHandle b = make();
    frames(10);
    // Completing through kill writes the end value and runs the callback inside the call; no frame
    // is needed.
    b.kill(true);
    EXPECT_EQ(v, 8.0f);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(b.isActive());
    b.kill(true);  // stale: nothing
    EXPECT_EQ(done, 1);

    // Completing a tween that is still in its delay reads its start first.
    v = 3;
    make().setDelay(5).setRelative().kill(true);
    // Relative, so the end is the start plus the given value: 3 + 8 = 11.
    EXPECT_EQ(v, 11.0f);
}

TEST_F(TweenTest, PausePlayAndRestart) {
    float v = 0;
    int done = 0;
    TweenHandle h = tm.to([&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f)
                        .setEase(Ease::Linear)
                        .setAutoKill(false)
                        .onComplete([&] { ++done; });
    frames(15);
    h.pause();
    const float held = v;
    frames(20);
    EXPECT_EQ(v, held);
    EXPECT_FALSE(h.isPlaying());
    h.play();
    // The 20 paused frames do not count: 15 before and 15 after the pause make up the 0.5 s.
    frames(15);
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(h.isComplete());  // kept: autoKill off
    EXPECT_EQ(done, 1);
    h.restart();
    EXPECT_EQ(v, 0.0f);  // back to the captured start at once
    // With autoKill off the finished tween stays in the manager, which is why the old handle can
    // restart it and its callback runs a second time.
    frames(30);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(done, 2);
}

TEST_F(TweenTest, UnscaledTweenIgnoresTheTimeScale) {
    // At time scale 0 the scaled clock stands still, so a tween on it makes no progress however
    // many frames run.
    e.setTimeScale(0);
    float scaled = 0, unscaled = 0;
    tm.to([&] { return scaled; }, [&](float x) { scaled = x; }, 1.0f, 0.5f);
    tm.to([&] { return unscaled; }, [&](float x) { unscaled = x; }, 1.0f, 0.5f).setUnscaled();
    frames(30);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(unscaled, 1);
}

TEST_F(TweenTest, TweensOfADestroyedObjectEndWithoutCallbacks) {
    GameObject* child = e.scene().create("child", obj);
    auto* sw = child->addComponent<Swatch>();
    int done = 0;
    float v = 0;
    tm.move(obj, {5, 0, 0}, 1.0f).onComplete([&] { ++done; });
    tm.fade(sw, 0, 1.0f).onComplete([&] { ++done; });
    // This tween consists of callbacks and knows no object by itself. setTarget ties it to child,
    // so it ends when the child goes.
    tm.to([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f).setTarget(child).onComplete([&] {
        ++done;
    });
    GameObject* other = e.scene().create("other");
    TweenHandle survivor = tm.move(other, {1, 0, 0}, 1.0f);
    frames(10);
    // Destroying obj takes its child along, which ends the fade on the child's Swatch and the
    // tween targeted at the child.
    e.scene().destroy(obj);
    // 10 + 60 frames exceed the survivor's one second, so it has completed and been freed by the
    // time the count is checked.
    frames(60);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(tm.count(), 0u);
    EXPECT_FALSE(survivor.isActive());  // it completed normally
    EXPECT_EQ(other->position().x, 1);
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
    auto* sw = obj->addComponent<Swatch>();
    sw->c.a = 0;
    // The curtain: fade in, then out, chained through completions.
    TweenHandle second;
    // The second fade is created inside the first one's completion, while the manager is stepping
    // its tweens. The handle is kept outside so that the test can look at it afterwards.
    tm.fade(sw, 1, 0.5f).onComplete([&] {
        second = tm.fade(sw, 0, 0.5f).onComplete([&] { obj->setActive(false); });
    });
    frames(30);
    // Exactly 1: the fade out made in this same frame has not moved the alpha yet.
    EXPECT_EQ(sw->c.a, 1);
    EXPECT_TRUE(second.isActive());
    frames(30);
    EXPECT_EQ(sw->c.a, 0);
    EXPECT_FALSE(obj->activeSelf());

    // A callback killing another tween and itself being killed mid-step is safe.
    float v = 0;
    TweenHandle victim = tm.to([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
    // An empty setter leaves v to the victim. This tween ends after 0.1 s, or 6 frames, and its
    // callback kills the other one in the middle of its run.
    tm.to([&] { return v; }, [&](float) {}, 1.0f, 0.1f).onComplete([&] { victim.kill(); });
    frames(10);
    EXPECT_FALSE(victim.isActive());
}

TEST_F(TweenTest, IdAndTargetOperations) {
    GameObject* other = e.scene().create("other");
    // An id is a label and not a key: two tweens on different objects share "open", and operations
    // by id act on both.
    TweenHandle a = tm.move(obj, {1, 0, 0}, 1).setId("open");
    TweenHandle b = tm.scale(obj, 2.0f, 1).setId("close");
    TweenHandle c = tm.move(other, {1, 0, 0}, 1).setId("open");
    EXPECT_EQ(tm.pauseTarget(obj->id()), 2);
    EXPECT_FALSE(a.isPlaying());
    EXPECT_FALSE(b.isPlaying());
    EXPECT_TRUE(c.isPlaying());
    // The result counts the tweens with that id, including c, which was playing already.
    EXPECT_EQ(tm.playById("open"), 2);
    EXPECT_TRUE(a.isPlaying());
    EXPECT_FALSE(b.isPlaying());
    // The second argument completes the tweens before they are freed, so both objects jump to
    // their end positions at once.
    EXPECT_EQ(tm.killById("open", true), 2);
    EXPECT_EQ(obj->position().x, 1);
    EXPECT_EQ(other->position().x, 1);
    // "close" is left: paused, but still held by the manager.
    EXPECT_EQ(tm.count(), 1u);
}

TEST_F(TweenTest, TextTypesOutByCodePoints) {
    std::string s;
    // The é is two bytes but one code point, so the text has five. Half time gives 2.5, cut down
    // to two whole characters. The hex escape may be followed by l, but a letter from a to f would
    // be read as part of it.
    tm.text([&] { return s; }, [&](std::string v) { s = std::move(v); }, "H\xC3\xA9llo", 1.0f)
        .setEase(Ease::Linear);
    frames(30);
    EXPECT_EQ(s, "H\xC3\xA9");
    frames(30);
    EXPECT_EQ(s, "H\xC3\xA9llo");
}

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOneAndNamesParse) {
    // The loop relies on the enumerators running from 0 without gaps and on InOutBounce being the
    // last; an ease added after it would go untested.
    for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
        Ease ease = static_cast<Ease>(i);
        EXPECT_EQ(evaluateEase(ease, 0), 0) << i;
        EXPECT_EQ(evaluateEase(ease, 1), 1) << i;
        // Just before the end the curve must already be near 1, so an ease cannot pass by jumping
        // to 1 in its last moment.
        EXPECT_NEAR(evaluateEase(ease, 0.999f), 1, 0.05f) << i;
    }
    EXPECT_EQ(easeFromName("OutBack"), Ease::OutBack);
    // Snake case is accepted as well as the enumerator's own spelling.
    EXPECT_EQ(easeFromName("in_out_quad"), Ease::InOutQuad);
    EXPECT_EQ(easeFromName("Wobble"), std::nullopt);
    EXPECT_GT(evaluateEase(Ease::OutBack, 0.7f), 1.0f);  // overshoots
}

// ---------------------------------------------------------------- TweenAnimation

class TweenAnimationTest : public TweenTest {
  protected:
    // A panel loaded from content with two tween animations and a ColorTarget.
    GameObject* load(const nlohmann::json& components) {
        // The given array becomes the panel's component list. The scene owns the adopted object,
        // and the tests hold a plain pointer to it.
        nlohmann::json tree = {{"name", "panel"}, {"components", components}};
        GameObject* p = e.scene().adopt(e.resources().build(tree));
        return p;
    }
};

TEST_F(TweenAnimationTest, LoaderReadsTheFieldsAndRestartByIdPlaysOnlyThatId) {
    GameObject* panel = load({
        {{"type", "TweenAnimation"},
         {"id", "enable"},
         {"kind", "scale"},
         {"endValue", {0, 0, 0}},
         {"from", true},
         {"duration", 0.5},
         {"ease", "Linear"},
         {"autoPlay", false}},
        {{"type", "TweenAnimation"},
         {"id", "close"},
         {"kind", "localMove"},
         {"endValue", {0, -3, 0}},
         {"relative", true},
         {"duration", 0.25},
         {"delay", 0.1},
         {"loops", 2},
         {"loopType", "yoyo"},
         {"autoPlay", false},
         {"autoKill", false}},
    });
    ASSERT_NE(panel, nullptr);
    std::vector<TweenAnimation*> anims;
    // The components come back in the order they have in the content: "enable" first, "close"
    // second.
    panel->getComponentsInChildren(anims);
    ASSERT_EQ(anims.size(), 2u);
    const TweenAnimation& c = *anims[1];
    EXPECT_EQ(c.kind, TweenAnimation::Kind::LocalMove);
    EXPECT_EQ(c.endValue[1], -3);
    EXPECT_TRUE(c.relative);
    EXPECT_FLOAT_EQ(c.delay, 0.1f);
    EXPECT_EQ(c.loops, 2);
    EXPECT_EQ(c.loopType, LoopType::Yoyo);
    EXPECT_FALSE(c.autoKill);
    EXPECT_EQ(anims[0]->ease, Ease::Linear);

    frames(5);
    EXPECT_EQ(tm.count(), 0u);  // autoPlay off: nothing built
    TweenAnimation::RestartById(panel, "enable");
    EXPECT_EQ(tm.count(), 1u);
    frames(15);
    // A from tween with end value 0 grows the scale from 0 to its loaded 1; 15 of 30 frames at a
    // linear ease make 0.5.
    EXPECT_NEAR(panel->localScale().x, 0.5f, 1e-3f);
    EXPECT_EQ(panel->localPosition(), (Vec3{0, 0, 0}));  // "close" untouched
    frames(15);
    EXPECT_EQ(panel->localScale(), (Vec3{1, 1, 1}));

    // Restarting after the tween was freed plays again from the same start.
    TweenAnimation::RestartById(panel, "enable");
    EXPECT_EQ(panel->localScale(), (Vec3{0, 0, 0}));
    frames(30);
    EXPECT_EQ(panel->localScale(), (Vec3{1, 1, 1}));
}

TEST_F(TweenAnimationTest, AutoPlayPlaysOnEachEnableAndCallbacksRun) {
    GameObject* panel = load({
        {{"type", "TweenAnimation"},
         {"id", "open"},
         {"kind", "move"},
         {"endValue", {2, 0, 0}},
         {"duration", 0.25}},
    });
    auto* anim = panel->getComponent<TweenAnimation>();
    int done = 0;
    anim->onComplete.push_back([&] { ++done; });
    frames(15);
    EXPECT_EQ(panel->position().x, 2);
    EXPECT_EQ(done, 1);
    panel->setActive(false);
    panel->setActive(true);  // replays from the captured start
    // Enabling the panel again puts it at the captured start of 0 within the call. Had the start
    // been read anew, it would be 2 and nothing would move.
    EXPECT_EQ(panel->position().x, 0);
    frames(15);
    EXPECT_EQ(panel->position().x, 2);
    EXPECT_EQ(done, 2);
}

TEST_F(TweenAnimationTest, FadeFindsTheColorTargetAndPauseAllHoldsEveryTweenOfTheObject) {
    GameObject* panel = load({
        {{"type", "TweenAnimation"},
         {"id", "flicker"},
         {"kind", "fade"},
         {"endValue", 0.2},
         {"duration", 1},
         {"loops", -1},
         {"loopType", "Yoyo"},
         {"autoPlay", false}},
    });
    // The ColorTarget is added after loading. That works because autoPlay is off, so the fade
    // looks for its target when it is first played.
    auto* sw = panel->addComponent<Swatch>();
    TweenAnimation::PlayById(panel, "flicker");
    // Made directly through the manager and not by a TweenAnimation, to show that PauseAll stops
    // it too.
    TweenHandle spin = tm.rotate(panel, 90, 1.0f);
    frames(30);
    const float a = sw->c.a;
    EXPECT_LT(a, 1.0f);
    EXPECT_GT(a, 0.2f);
    TweenAnimation::PauseAll(panel);
    const float angle = panel->angle();
    frames(30);
    EXPECT_EQ(sw->c.a, a);
    EXPECT_EQ(panel->angle(), angle);
    EXPECT_FALSE(spin.isPlaying());
    TweenAnimation::PlayById(panel, "flicker");  // resumes where it was
    frames(1);
    // One frame moves the alpha only slightly; a restart would have put it back near 1.
    EXPECT_NEAR(sw->c.a, a, 0.02f);
    TweenAnimation::PauseById(panel, "flicker");
    EXPECT_FALSE(panel->getComponent<TweenAnimation>()->isPlaying());
}

TEST_F(TweenAnimationTest, InstantiatedCopyBuildsItsOwnTween) {
    GameObject* panel = load({
        {{"type", "TweenAnimation"},
         {"id", "enable"},
         {"kind", "localMove"},
         {"endValue", {1, 0, 0}},
         {"duration", 0.5},
         {"autoPlay", false}},
    });
    TweenAnimation::RestartById(panel, "enable");
    // The copy is taken while the original's tween is already running. Two tweens are counted
    // afterwards, so the copy made its own and did not restart the one it was copied with.
    GameObject* copy = e.scene().instantiate(*panel);
    TweenAnimation::RestartById(copy, "enable");
    EXPECT_EQ(tm.count(), 2u);
    frames(30);
    // Both objects reach 1, so each tween moves the object it belongs to.
    EXPECT_EQ(panel->localPosition().x, 1);
    EXPECT_EQ(copy->localPosition().x, 1);
}

}  // namespace
}  // namespace velmora
