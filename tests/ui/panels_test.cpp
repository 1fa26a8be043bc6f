// The panel queue, the restore lists, the back key, the press effect and the light effect, on the
// real main scene; the skeletal animation layer and tween completions bound in content.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/play_manager.h"
#include "flow/game_init.h"
#include "platform/animator.h"
#include "platform/bound_call.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "platform/routine.h"
#include "platform/skeleton.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "ui/animation_script.h"
#include "ui/button_script.h"
#include "ui/light_effect_pack.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

using nlohmann::json;

// Every test gets its own fixture object and with it a fresh Game, so queues, restore lists and
// panel states do not leak from one test to the next. The accessors look the managers up on use,
// while at() and back() reach the scene and the keyboard the way the tests need them.
struct Panels : ::testing::Test {
    Game g;
    UIManager& ui() { return *UIManager::instance; }
    PlayManagerScript& pm() { return g.pm(); }
    LevelFlow& flow() { return g.flow(); }
    // The path is taken below "Main/". A miss is recorded with its path and comes back as null;
    // the test is not stopped here, so one that must not go on asserts the result itself.
    GameObject* at(const std::string& path) {
        GameObject* o = g.e().scene().findPath("Main/" + path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    // Press and release get a frame each, so the game meets them as two separate changes and the
    // key is up again for the next call.
    void back() {
        g.e().input().keyDown(Key::Back);
        g.frames(1);
        g.e().input().keyUp(Key::Back);
        g.frames(1);
    }
    // Shown and at rest (a close tween collapses it before it goes).
    bool up(GameObject* o) { return o->activeSelf() && o->localScale().x > 0.5f; }
};

// The queue gives back its newest entry first, and a panel may stand in it only once.
TEST_F(Panels, APanelAlreadyQueuedIsQueuedOnce) {
    GameObject* win = pm().panelWin.get();
    ui().PushPanel(win);
    ui().PushPanel(flow().panelPiece.get());
    // This push neither adds an entry nor moves the old one up. The queue stays win, panelPiece,
    // which is why the first PopPanelNotShow below removes panelPiece and leaves win.
    ui().PushPanel(win);
    EXPECT_EQ(ui().uiPanelStack.size(), 2u);
    EXPECT_TRUE(ui().SearchObjInStack(win));
    EXPECT_FALSE(ui().SearchObjInStack(flow().pnRate.get()));
    ui().PopPanelNotShow();
    EXPECT_EQ(ui().uiPanelStack, std::vector<ObjectHandle>{win});
    ui().PopPanelNotShow();
    ui().PopPanelNotShow();  // empty: nothing
    // The queue is empty by now, and win left it through PopPanelNotShow, which drops an entry
    // without showing it. So win must still be hidden after this call.
    ui().PopPanel();
    EXPECT_FALSE(win->activeSelf());
}

// Content queues panels by name: "UIManager.PushPanel" with the panel's path, or "PushPanel" bound
// on the panel itself (included scene files). Either waits in the queue until PopPanel.
TEST_F(Panels, ContentQueuesPanelsByName) {
    GameObject* rate = at("Canvas/PanelRate");
    GameObject* piece = flow().panelPiece.get();
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(piece, nullptr);
    UiActions& actions = g.e().ui().actions();
    // The call's target is the manager's object, and the panel comes as a path in the argument,
    // written without the "Main/" that at() puts in front.
    ASSERT_TRUE(
        actions.invoke(BoundCall{ui().gameObject()->handle(), "UIManager", "PushPanel", "Canvas/PanelRate"}));
    // Here the target is the panel itself, so no argument is needed to say what to queue.
    ASSERT_TRUE(actions.invoke(BoundCall{piece->handle(), "GameObject", "PushPanel", {}}));
    EXPECT_TRUE(ui().SearchObjInStack(rate));
    EXPECT_TRUE(ui().SearchObjInStack(piece));
    EXPECT_FALSE(rate->activeSelf());
    // The panel queued by the second call was pushed last, so it shows first.
    ui().PopPanel();
    EXPECT_TRUE(piece->activeSelf());
    ui().PopPanel();
    EXPECT_TRUE(rate->activeSelf());
}

TEST_F(Panels, TheLastPushedShowsFirstAndItsCloseButtonShowsTheNext) {
    GameObject* win = pm().panelWin.get();
    GameObject* piece = flow().panelPiece.get();
    // Pushed first, win lies below panelPiece and has to wait until that one is closed.
    ui().PushPanel(win);
    ui().PushPanel(piece);
    ui().PopPanel();
    EXPECT_TRUE(piece->activeSelf());
    EXPECT_FALSE(win->activeSelf());
    // Its entrance tweens play.
    g.frames(1);
    // One frame in, the entrance is still growing the panel; 0.4 s more bring it to full size.
    EXPECT_LT(piece->localScale().x, 1.0f);
    g.seconds(0.4);
    EXPECT_FLOAT_EQ(piece->localScale().x, 1.0f);
    // The click shows the next panel at once, while the closed one stays active until its own
    // close tween has ended. That is why win is checked before the wait and panelPiece after it.
    at("Canvas/PanelPiece/Card/BtnClose")->getComponent<Button>()->click();
    EXPECT_TRUE(win->activeSelf());
    g.seconds(0.3);
    EXPECT_FALSE(piece->activeSelf());
    EXPECT_FLOAT_EQ(piece->localScale().x, 1.0f);  // back to its rest scale for the next time
}

TEST_F(Panels, ThePicturePanelShowsThePictureOnTopOfThePictureStack) {
    // The top is the back of the vector: showing the panel takes the 2 and leaves the 5 for a
    // later turn.
    ui().pictureStack = {5, 2};
    ui().PushPanel(flow().panelPicture.get());
    ui().PopPanel();
    EXPECT_EQ(GameInit::instance->shownPicture, 2);
    EXPECT_EQ(ui().pictureStack, std::vector<int>{5});
    // With an empty picture stack it shows whatever it shows.
    ui().pictureStack.clear();
    ui().PushPanel(flow().panelPicture.get());
    ui().PopPanel();
    EXPECT_EQ(GameInit::instance->shownPicture, 2);
}

TEST_F(Panels, RestoreListsBringBackWhatWasRecordedInOrder) {
    GameObject* a = at("Canvas/PanelRate");
    GameObject* b = at("Canvas/PanelPiece");
    GameObject* hidden = at("Canvas/PanelSpin");
    // Both have to be shown first, since the lists record only active objects.
    a->setActive(true);
    b->setActive(true);
    pm().PushObjActive(b);
    pm().PushObjActive(a);
    pm().PushObjActive(b);
    pm().PushObjActive(hidden);  // inactive: not recorded
    // Unlike the panel queue, a restore list keeps repeats: b was pushed twice and is held twice,
    // in push order.
    EXPECT_EQ(pm().listUIActive, (std::vector<ObjectHandle>{b, a, b}));
    a->setActive(false);
    b->setActive(false);
    pm().PopUIActive();
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());
    EXPECT_TRUE(pm().listUIActive.empty());
    pm().PopUIActive1();  // empty: nothing

    // The three lists are kept apart; each records only what is shown.
    a->setActive(true);
    pm().PushObjActive1(a);
    pm().PushObjActive1(hidden);
    pm().PushObjActive2(hidden);
    EXPECT_EQ(pm().listUIActive1, (std::vector<ObjectHandle>{a}));
    EXPECT_TRUE(pm().listUIActive2.empty());
    a->setActive(false);
    pm().PopUIActive2();  // not list 1's
    EXPECT_FALSE(a->activeSelf());
    pm().PopUIActive1();
    EXPECT_TRUE(a->activeSelf());
    EXPECT_TRUE(pm().listUIActive1.empty());

    // List 2 also plays the popup's entrance.
    pm().PushObjActive2(a);
    EXPECT_EQ(pm().listUIActive2, (std::vector<ObjectHandle>{a}));
    // Hidden after it was recorded, so that only the restoring can make it active again.
    a->setActive(false);
    pm().PopUIActive2();
    EXPECT_TRUE(a->activeSelf());
    g.frames(1);
    // A scale below 1 after one frame shows the entrance tween at work, not a mere activation.
    EXPECT_LT(a->localScale().x, 1.0f);
}

TEST_F(Panels, TheBackKeyClosesThePopupOnTopAndNothingElse) {
    back();  // no popup: nothing happens
    EXPECT_TRUE(at("Canvas/Title")->activeSelf());

    ui().PushPanel(pm().panelWin.get());
    ui().PushPanel(flow().pnRate.get());
    // Shows the rating request, which was pushed last, and leaves the win popup waiting in the
    // queue.
    ui().PopPanel();
    g.seconds(0.3);
    back();  // the rating request's close button: it goes, the win popup shows
    g.seconds(0.3);
    EXPECT_FALSE(flow().pnRate->activeSelf());
    // Asks for more than activeSelf(), because a popup that is closing stays active while its
    // tween shrinks it.
    EXPECT_TRUE(up(pm().panelWin.get()));
    // A popup shown as a panel (the pause panel) closes by its close button too.
    ui().ShowPanel(flow().panelPause.get());
    back();
    g.seconds(0.3);
    EXPECT_FALSE(flow().panelPause->activeSelf());
    EXPECT_TRUE(up(pm().panelWin.get()));
    // The pause panel lay over the win popup. Once it is gone, the win popup must count as the top
    // again, ready for the next press.
    EXPECT_EQ(ui().TopPanel(), pm().panelWin);
}

TEST_F(Panels, EnablingTwoOfferPanelsLeavesOneLightEffectRunning) {
    // The routine count shows whether effects pile up: the first offer panel adds one routine, and
    // the second has to take that one's place, since a second loop would drive the same glows at
    // the same time.
    std::size_t before = g.e().routines().count();
    flow().panelAnimal->setActive(true);
    std::size_t one = g.e().routines().count();
    EXPECT_EQ(one, before + 1);
    flow().panelVehicle->setActive(true);
    EXPECT_EQ(g.e().routines().count(), one);
    // The sweep of each offer restarts and the glow fades in and out again every 3 s.
    Image* glow = ui().imgVipLight[1].get();
    // Times run from the enabling of the second panel: full glow at 0.5 s, gone at 1.1 s.
    g.seconds(0.5);
    EXPECT_NEAR(glow->color().a, 1.0f, 1e-4);
    g.seconds(0.6);
    EXPECT_NEAR(glow->color().a, 0.0f, 1e-4);
    // This wait ends at 0.5 + 0.6 + 2.35 = 3.45 s, which is 0.45 s into the second round and so
    // close to the full glow the first round had at 0.5 s.
    g.seconds(2.35);  // the next round started at 3 s
    EXPECT_GT(glow->color().a, 0.5f);
}

TEST_F(Panels, AnimationEventsShowAndHideTheirObjects) {
    GameObject* o = g.e().scene().create("Hooks");
    auto* a = o->addComponent<AnimationScript>();
    // Three different panels stand behind the three handles, so a method that acted on the wrong
    // one would show.
    a->objDisable = flow().panelPause;
    a->objEnable = flow().pnRate;
    a->chapterPanel = flow().panelPiece;
    // The two panels to be hidden are shown first; otherwise their checks would hold without any
    // call.
    flow().panelPause->setActive(true);
    flow().panelPiece->setActive(true);
    a->ClosePanel();
    a->OpenPanel();
    a->CloseChapterPanel();
    EXPECT_FALSE(flow().panelPause->activeSelf());
    EXPECT_TRUE(flow().pnRate->activeSelf());
    EXPECT_FALSE(flow().panelPiece->activeSelf());
}

TEST_F(Panels, ZeroScalesKeepWhatTheyShould) {
    GameObject* o = at("Canvas/PanelRate/Card");
    // Three different values, so that a change to the wrong axis cannot go unnoticed: first only y
    // drops to 0, then x and z follow.
    o->setLocalScale({2, 3, 4});
    ui().SetZeroYScale(o->getComponent<RectTransform>());
    EXPECT_EQ(o->localScale(), (Vec3{2, 0, 4}));
    ui().SetZeroScale(o->getComponent<RectTransform>());
    EXPECT_EQ(o->localScale(), (Vec3{0, 0, 0}));
}

// The offer panels' light: every sweep restarts and every glow fades in, the first panel's too.
TEST_F(Panels, TheOfferLightsSweepOnEveryPanel) {
    for (const char* panel : {"Canvas/PanelChristmas", "Canvas/PanelAnimal", "Canvas/PanelVehicle"})
        at(panel)->setActive(true);
    UIManager& u = ui();
    // The sizes are asserted before the loops index both lists up to 2.
    ASSERT_EQ(u.vipLight.size(), 3u);
    ASSERT_EQ(u.imgVipLight.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(u.vipLight[i]);
        ASSERT_TRUE(u.imgVipLight[i]);
        Color c = u.imgVipLight[i]->color();
        // Starting from no glow at all, a later alpha above 0.2 can only come from the restarted
        // fade.
        c.a = 0;
        u.imgVipLight[i]->setColor(c);
    }
    u.ClearLightEffectState();
    // Within the fade-in, which reaches the full glow by 0.5 s.
    g.seconds(0.25);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(u.vipLight[i]->isPlaying());
        EXPECT_GT(u.imgVipLight[i]->color().a, 0.2f);
    }
}

// ---------------------------------------------------------------- press effect

TEST_F(Panels, APressBouncesTheButtonBackToScaleOne) {
    GameObject* btn = at("Canvas/Title/BtnPlay");
    btn->setActive(false);  // keep the title's own breathing out of the way
    GameObject* b = g.e().scene().create("Btn", at("Canvas"));
    auto* rt = b->addComponent<RectTransform>();
    rt->sizeDelta = {200, 80};
    b->addComponent<Image>();
    b->addComponent<Button>();
    auto* bs = b->addComponent<ButtonScript>();
    // The trigger does not come with the component; it appears once a frame has started the
    // script, so a press before that frame would find no effect.
    EXPECT_EQ(b->getComponent<EventTrigger>(), nullptr);
    g.frames(1);
    ASSERT_NE(b->getComponent<EventTrigger>(), nullptr);  // added at start for the pointer-down effect
    EXPECT_EQ(bs->btn, b->getComponent<Button>());
    // An unusual scale, to show that the bounce ends at 1 and not at the scale the press found.
    b->setLocalScale({2, 2, 1});
    Vec2 c = g.e().ui().screenRect(*b).center();
    g.e().input().touchDown(3, c);
    // The touch is still held here, so the effect must come from the pointer going down, not from
    // a completed click. The four steps take 4 x 0.08 = 0.32 s, which fits into the wait.
    g.seconds(0.4);
    EXPECT_FLOAT_EQ(b->localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(b->localScale().y, 1.0f);
    g.e().input().touchUp(3, c);
    g.frames(1);
    // From rest: up to 1.2, down, up to 1.05, down, 0.08 s each.
    bs->Effect();
    // One sample a frame. The ranges checked below follow the bounce: samples 0 to 7 hold the high
    // peak, 5 to 13 the return to rest, 12 onwards the low peak.
    std::vector<float> seen;
    for (int i = 0; i < 24; ++i) {
        g.frames(1);
        seen.push_back(b->localScale().x);
        // It grows evenly in every axis.
        EXPECT_FLOAT_EQ(b->localScale().z, b->localScale().x) << i;
    }
    // The leeway of 0.01 is there because a frame need not fall exactly on the peak.
    EXPECT_NEAR(*std::max_element(seen.begin(), seen.begin() + 8), 1.2f, 0.01f);
    // Between the two peaks it comes back to rest, not below.
    EXPECT_NEAR(*std::min_element(seen.begin() + 5, seen.begin() + 14), 1.0f, 0.01f);
    EXPECT_NEAR(*std::max_element(seen.begin() + 12, seen.end()), 1.05f, 0.01f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

TEST_F(Panels, ACopiedButtonBouncesItselfOnly) {
    GameObject* b = g.e().scene().create("Btn", at("Canvas"));
    b->addComponent<RectTransform>()->sizeDelta = {100, 100};
    b->addComponent<Image>();
    b->addComponent<Button>();
    // Without the trigger the effect hangs on the button's click, which is why click() below sets
    // it off with no touch.
    b->addComponent<ButtonScript>()->isUseEventTrigger = false;
    // Lets the original start and bind its own button before it is copied. A copy that kept that
    // binding would bounce the original instead of itself.
    g.frames(1);
    GameObject* copy = g.e().scene().instantiate(*b, at("Canvas"));
    g.frames(1);
    copy->getComponent<Button>()->click();
    // Checked while the bounce is still under way; after its end both scales would be 1 and prove
    // nothing.
    g.frames(3);
    EXPECT_GT(copy->localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(b->localScale().x, 1.0f);
}

TEST_F(Panels, AnAnimatorEffectPlaysItsState) {
    GameObject* b = g.e().scene().create("Btn", at("Canvas"));
    b->addComponent<RectTransform>();
    b->addComponent<Button>();
    auto* anim = b->addComponent<Animator>();
    auto* bs = b->addComponent<ButtonScript>();
    bs->isUseAnimationEffect = true;
    bs->idAnimState = "Pressed";
    g.frames(1);
    bs->Effect();
    EXPECT_EQ(anim->currentState(), "Pressed");
    // Early in a bounce, where the scale would be well above 1 if one ran beside the animator
    // state.
    g.frames(5);
    EXPECT_FLOAT_EQ(b->localScale().x, 1.0f) << "no bounce besides the state";
}

TEST_F(Panels, APressMidBounceStartsTheBounceOver) {
    GameObject* b = g.e().scene().create("Btn", at("Canvas"));
    b->addComponent<RectTransform>()->sizeDelta = {100, 100};
    b->addComponent<Image>();
    b->addComponent<Button>();
    auto* bs = b->addComponent<ButtonScript>();
    g.frames(1);
    // Records the same 24 frames for both runs, so they can be compared sample by sample.
    auto bounce = [&] {
        std::vector<float> seen;
        for (int i = 0; i < 24; ++i) {
            g.frames(1);
            seen.push_back(b->localScale().x);
        }
        return seen;
    };
    bs->Effect();
    const std::vector<float> fresh = bounce();
    bs->Effect();
    g.frames(3);  // on the way up
    // Lands while the button is already above scale 1. If this press were ignored, the samples
    // would run three frames ahead of the fresh ones; the bounce has to begin again instead.
    bs->Effect();
    const std::vector<float> again = bounce();
    // The first step starts from where the press found the button; from then on the same bounce.
    for (std::size_t i = 5; i < fresh.size(); ++i) EXPECT_NEAR(again[i], fresh[i], 1e-5f) << "frame " << i;
}

// ---------------------------------------------------------------- content bindings

TEST(TweenCompletion, BoundCallsRunForEachCopyOnItsOwnObjects) {
    Game g;
    // The target "." stands for the object that carries the tween, so it has to be resolved anew
    // for each copy. The children and components come from the same tree, and autoPlay is off so
    // that only PlayPanelTween starts the closing.
    json tree = json::parse(R"({
        "name": "Popup",
        "components": [{"type": "TweenAnimation", "id": "close", "kind": "scale", "endValue": [0, 0, 1],
                        "duration": 0.1, "autoPlay": false,
                        "onComplete": [{"target": ".", "method": "SetActive", "arg": false},
                                       {"target": ".", "method": "ResetScale"}]}],
        "children": [{"name": "Inner"}]
    })");
    auto tmpl = g.e().resources().build(tree);
    GameObject* a = g.e().scene().instantiate(*tmpl);
    GameObject* b = g.e().scene().instantiate(*tmpl);
    // Copied from an object in the scene, not from the template: its completion must point at
    // itself and no longer at the object it was copied from.
    GameObject* c = g.e().scene().instantiate(*a);  // a copy of a live object
    PlayPanelTween(b, "close");
    // The tween lasts 0.1 s, so its completion has run by the end of this wait.
    g.seconds(0.15);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    // The tween ended at scale 0, so 1 here proves that the second bound call ran even though the
    // first had already switched the object off.
    EXPECT_EQ(b->localScale(), (Vec3{1, 1, 1}));
    EXPECT_TRUE(c->activeSelf());
    PlayPanelTween(c, "close");
    g.seconds(0.15);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(c->activeSelf());
}

// ---------------------------------------------------------------- skeletal animations

TEST(Skeleton, OneShotThenQueuedLoopWithCompletions) {
    // The state knows no skeleton; it asks this function for the length of an animation by name.
    // Unknown names last 0 s.
    SkeletonAnimationState st([](const std::string& n) {
        return n == "in" ? 0.5f : n == "idle" ? 1.0f : 0.0f;
    });
    std::vector<std::string> done;
    st.Complete.push_back([&](SkeletonTrackEntry& e) { done.push_back(e.animation); });
    st.SetAnimation(0, "in", false);
    // Waits behind the one-shot on the same track and takes over when that ends at 0.5 s.
    st.AddAnimation(0, "idle", true, 0);
    st.Update(0.4f);
    EXPECT_EQ(st.GetCurrent(0)->animation, "in");
    // The total is now 0.6 s, past the end of "in": its completion is reported and the loop is
    // current within the same update.
    st.Update(0.2f);
    EXPECT_EQ(done, std::vector<std::string>{"in"});
    EXPECT_EQ(st.GetCurrent(0)->animation, "idle");
    for (int i = 0; i < 25; ++i) st.Update(0.1f);  // 2.5 s of idle: two loops done
    // A loop reports each full pass. Idle has passed 1 s and 2 s but not 3 s, so its name stands
    // here twice.
    EXPECT_EQ(done, (std::vector<std::string>{"in", "idle", "idle"}));
    // A one-shot holds its last pose and completes once.
    st.SetAnimation(1, "in", false);
    st.Update(2.0f);
    st.Update(2.0f);
    // One completion came from track 0 and one from track 1, although track 1 was updated for 4 s
    // with a 0.5 s animation. Only "in" is counted, since the loop on track 0 goes on reporting
    // meanwhile.
    EXPECT_EQ(std::count(done.begin(), done.end(), "in"), 2);
    EXPECT_EQ(st.GetCurrent(1)->animation, "in");
    st.ClearTracks();
    EXPECT_EQ(st.GetCurrent(0), nullptr);
}

TEST(Skeleton, ACallbackMaySetTheNextAnimation) {
    SkeletonAnimationState st([](const std::string&) { return 0.3f; });
    st.Complete.push_back([&](SkeletonTrackEntry& e) {
        // Replaces the track's entry from inside the Update that is reporting it, so the state
        // must cope with a change in the middle of its own step. The name check keeps the end of
        // "b" from starting "b" again.
        if (e.animation == "a") st.SetAnimation(0, "b", false);
    });
    st.SetAnimation(0, "a", false);
    // Just past the 0.3 s of "a", so the callback runs in this step and "b" is current when it
    // returns.
    st.Update(0.35f);
    ASSERT_NE(st.GetCurrent(0), nullptr);
    EXPECT_EQ(st.GetCurrent(0)->animation, "b");
    st.AddAnimation(0, "c", false, 0.1f);  // queued after "b", which has not finished
    st.Update(0.3f);
    EXPECT_EQ(st.GetCurrent(0)->animation, "c");
}

TEST(Skeleton, TheComponentPlaysByGameTimeFromContent) {
    Game g;
    json tree = json::parse(R"({"name": "Banner", "components": [
        {"type": "SkeletonAnimation", "animations": {"in": 0.5, "idle": 2.0}, "startingAnimation": "idle"}]})");
    auto tmpl = g.e().resources().build(tree);
    GameObject* o = g.e().scene().instantiate(*tmpl);
    auto* s = o->getComponent<SkeletonAnimation>();
    // The component has built its state and begun the starting animation with no frame run after
    // instantiate.
    ASSERT_NE(s->state(), nullptr);
    EXPECT_EQ(s->currentAnimation(), "idle");
    EXPECT_FLOAT_EQ(s->durationOf("in"), 0.5f);
    s->state()->SetAnimation(0, "in", false);
    s->state()->AddAnimation(0, "idle", true, 0);
    // Nobody calls Update here: running the game's frames must move the state on. After 0.6 s the
    // 0.5 s of "in" are over and the queued loop plays.
    g.seconds(0.6);
    EXPECT_EQ(s->currentAnimation(), "idle");
    s->Initialize(true);  // a fresh state: the starting animation again
    // The loop had already been playing for a while, so a track time of 0 shows that the state was
    // rebuilt. It is fetched through state() again, because a pointer taken before Initialize
    // could refer to the old one.
    EXPECT_EQ(s->state()->GetCurrent(0)->trackTime, 0);
}

TEST_F(Panels, TheBackKeySkipsAPopupClosedByItsOwnButtonAndEscapeWorksAsBack) {
    ui().ShowPanel(flow().panelPiece.get());
    // Shown second, the rating request lies on top; ShowPanel shows both directly, without the
    // queue.
    ui().ShowPanel(flow().pnRate.get());
    g.seconds(0.3);
    // The rating request over the piece panel goes by its own close button.
    at("Canvas/PanelRate/Card/BtnClose")->getComponent<Button>()->click();
    g.seconds(0.3);
    ASSERT_FALSE(flow().pnRate->activeSelf());
    ASSERT_TRUE(up(flow().panelPiece.get()));
    // The escape key of a desktop closes what is on top now.
    g.e().input().keyDown(Key::Escape);
    // Sent by hand, since back() presses the other key; the frame between down and up is needed
    // here as well.
    g.frames(1);
    g.e().input().keyUp(Key::Escape);
    g.frames(1);
    g.seconds(0.3);
    // Had the popup closed by its button still counted as the top one, this press would have been
    // spent on it and the piece panel would remain.
    EXPECT_FALSE(flow().panelPiece->activeSelf());
}

TEST_F(Panels, TheBackKeyOnTheWinPopupGoesHome) {
    // A level has to be loaded, so that going home has something to leave: the null levelScriptCur
    // at the end shows that it was left.
    g.load(1, 3);
    ui().PushPanel(pm().panelWin.get());
    ui().PopPanel();
    g.seconds(0.5);
    // The buttons must be active along with all their parents before the key is pressed; the wait
    // above gives the popup time to bring them in.
    ASSERT_TRUE(at("Canvas/PanelWin/Card/Buttons")->activeInHierarchy());
    back();
    g.seconds(0.6);
    EXPECT_EQ(pm().levelScriptCur, nullptr);
    EXPECT_TRUE(at("Canvas/LevelSelect")->activeSelf());
    EXPECT_FALSE(pm().panelWin->activeSelf());
}

TEST_F(Panels, ACloseButtonThatCannotBePressedIsNotPressedByTheBackKeyEither) {
    // Queued below the rating request, as the panel that a working close button would show next.
    ui().PushPanel(flow().panelPiece.get());
    ui().PushPanel(flow().pnRate.get());
    ui().PopPanel();
    g.seconds(0.3);
    // Only the button is disabled; the popup around it stays shown and on top.
    at("Canvas/PanelRate/Card/BtnClose")->getComponent<Button>()->interactable = false;
    back();
    g.seconds(0.3);
    EXPECT_FALSE(flow().pnRate->activeSelf()) << "the popup itself goes";
    EXPECT_FALSE(flow().panelPiece->activeSelf()) << "without its button, nothing is popped";
    // The queue still holds the piece panel, so its turn is not lost but waits for a later
    // PopPanel.
    EXPECT_EQ(ui().uiPanelStack, std::vector<ObjectHandle>{flow().panelPiece});
}

TEST_F(Panels, APoppedPopupFadesInAndAPanelDestroyedWhileQueuedIsDropped) {
    GameObject* win = pm().panelWin.get();
    auto* image = win->getComponent<Image>();
    // The resting alpha is read before the popup is shown, because the fade changes this same
    // colour.
    const float rest = image->color().a;
    ui().PushPanel(win);
    ui().PopPanel();
    // In the middle of the fade; 0.2 s later the colour must be back at the alpha read above.
    g.seconds(0.1);
    EXPECT_LT(image->color().a, rest);
    g.seconds(0.2);
    EXPECT_FLOAT_EQ(image->color().a, rest);

    // A copy is destroyed in place of the scene's own panel, and it is pushed last so that the
    // next PopPanel meets it first.
    GameObject* extra = g.e().scene().instantiate(*flow().panelPiece, flow().panelPiece->parent());
    ui().PushPanel(flow().pnRate.get());
    ui().PushPanel(extra);
    g.e().scene().destroy(extra);
    g.frames(1);
    // Takes the destroyed panel's entry off the queue and shows nothing for it. The rating request
    // below is not pulled forward; it stays queued for the next call.
    ui().PopPanel();
    EXPECT_FALSE(flow().pnRate->activeSelf()) << "the destroyed panel's turn passes";
    EXPECT_EQ(ui().uiPanelStack, std::vector<ObjectHandle>{flow().pnRate});
}

}  // namespace
}  // namespace velmora::test
