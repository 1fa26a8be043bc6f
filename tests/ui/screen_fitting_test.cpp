// Screen fitting at start-up on three screen ratios, the screen capture hand-over, and the
// decoration effects (wind, follow, push, ghost), each on a small scene built from content JSON
// and run through real engine frames.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/game.h"
#include "platform/camera.h"
#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/rigidbody.h"
#include "platform/skeleton.h"
#include "platform/ui.h"
#include "ui/effects.h"
#include "ui/main_camera_script.h"

namespace velmora::test {
namespace {

using nlohmann::json;

struct Headless {
    std::unique_ptr<Engine> engine;
    GameObject* root = nullptr;

    explicit Headless(const json& scene, int width = 1920, int height = 1080, float frameStep = 1.0f / 60.0f,
                      std::uint64_t seed = 0x5EED) {
        EngineConfig cfg;
        cfg.contentDir = VELMORA_CONTENT_DIR;
        cfg.screenWidth = width;
        cfg.screenHeight = height;
        cfg.frameStep = frameStep;
        cfg.fixedStep = 0.02f;
        cfg.randomSeed = seed;
        engine = std::make_unique<Engine>(cfg);
        installGame(*engine);
        root = engine->scene().adopt(engine->resources().build(scene));
    }
    ~Headless() { engine.reset(); }
    Engine& e() { return *engine; }
    GameObject* at(const std::string& path) {
        GameObject* o = root->find(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    template <class T>
    T* get(const std::string& path) {
        GameObject* o = at(path);
        return o ? o->getComponent<T>() : nullptr;
    }
};

json canvas(const std::string& name, float match, json children = json::array()) {
    return {
        {"name", name},
        {"components",
         {{{"type", "Canvas"}},
          {{"type", "CanvasScaler"}, {"referenceResolution", {1920, 1080}}, {"matchWidthOrHeight", match}}}},
        {"children", std::move(children)}};
}

json rect(const std::string& name, std::vector<float> at, json more = json::array()) {
    json components = {{{"type", "RectTransform"}, {"anchoredPosition", at}, {"sizeDelta", {100, 100}}}};
    for (auto& c : more) components.push_back(c);
    return {{"name", name}, {"components", components}};
}

// ---------------------------------------------------------------- screen fitting

json fittingScene() {
    return {{"name", "Root"},
            {"children",
             {{{"name", "MainCamera"},
               {"components",
                {{{"type", "Camera"}, {"orthographicSize", 5}},
                 {{"type", "MainCameraScript"},
                  {"canvasScalers", {"Canvas", "CanvasVeil"}},
                  {"anims", {"DecoWide", "DecoTall"}}}}}},
              canvas("Canvas", 1),
              canvas("CanvasVeil", 0.5f),
              canvas("CanvasUnlisted", 1),
              {{"name", "DecoWide"}, {"scale", {0.8, 1.2, 3}}},
              {{"name", "DecoTall"}, {"scale", {2, 0.5, 1}}},
              // A second camera script: a duplicate, which must neither fit the view again nor stay.
              {{"name", "StrayCamera"}, {"components", {{{"type", "MainCameraScript"}}}}}}}};
}

struct Ratio {
    int width, height;
    float scaleheight;
    float orthographicSize;
    float canvasMatch, veilMatch;  // the two listed canvases afterwards
    Vec3 wide, tall;               // the anims' scales afterwards
    float newCanvasMatch;          // a canvas made later, starting at 1, after RescaleNewCanvas
};

class ScreenFitting : public ::testing::TestWithParam<Ratio> {};

TEST_P(ScreenFitting, FitsTheViewOnceAtStartUp) {
    const Ratio& r = GetParam();
    Headless h(fittingScene(), r.width, r.height);
    MainCameraScript* mc = MainCameraScript::instance;
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->gameObject(), h.at("MainCamera"));
    EXPECT_EQ(mc->targetFrameRate, 60);
    EXPECT_FLOAT_EQ(mc->scaleheight, r.scaleheight);
    EXPECT_FLOAT_EQ(h.e().camera().orthographicSize(), r.orthographicSize);
    EXPECT_FLOAT_EQ(h.get<CanvasScaler>("Canvas")->matchWidthOrHeight, r.canvasMatch);
    EXPECT_FLOAT_EQ(h.get<CanvasScaler>("CanvasVeil")->matchWidthOrHeight, r.veilMatch);
    EXPECT_FLOAT_EQ(h.get<CanvasScaler>("CanvasUnlisted")->matchWidthOrHeight, 1);
    for (auto [path, want] : {std::pair{"DecoWide", r.wide}, std::pair{"DecoTall", r.tall}}) {
        Vec3 s = h.at(path)->localScale();
        EXPECT_FLOAT_EQ(s.x, want.x) << path;
        EXPECT_FLOAT_EQ(s.y, want.y) << path;
        EXPECT_FLOAT_EQ(s.z, want.z) << path;
    }

    CanvasScaler later;
    later.matchWidthOrHeight = 1;
    mc->RescaleNewCanvas(&later);
    EXPECT_FLOAT_EQ(later.matchWidthOrHeight, r.newCanvasMatch);

    // The duplicate goes at the end of the frame; nothing was fitted twice, nothing is refitted.
    h.e().frame();
    EXPECT_EQ(h.root->find("StrayCamera"), nullptr);
    EXPECT_EQ(MainCameraScript::instance, mc);
    EXPECT_FLOAT_EQ(h.e().camera().orthographicSize(), r.orthographicSize);
    EXPECT_FLOAT_EQ(h.at("DecoWide")->localScale().x, r.wide.x);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, ScreenFitting,
    ::testing::Values(
        // 16:9: nothing changes (the anims' z scale is set to 1 like any 16:9-or-wider screen).
        Ratio{1920, 1080, 1.0f, 5.0f, 1, 0.5f, {0.8f, 1.2f, 1}, {2, 0.5f, 1}, 1},
        // 4:3: more height shown, the listed canvases follow the width, the anims untouched.
        Ratio{2048, 1536, 0.75f, 5.0f * 4.0f / 3.0f, 0, 0, {0.8f, 1.2f, 3}, {2, 0.5f, 1}, 0},
        // 20:9: the anims widened by 1.25, z scale 1, the view and canvases untouched.
        Ratio{2400, 1080, 1.25f, 5.0f, 1, 0.5f, {1.0f, 1.2f, 1}, {2.5f, 0.5f, 1}, 1}),
    [](const ::testing::TestParamInfo<Ratio>& i) {
        return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
    });

// ---------------------------------------------------------------- screen capture

json captureScene() {
    json shot = rect("Shot", {30, 40}, {{{"type", "Image"}, {"enabled", false}}});
    shot["active"] = false;
    json share = rect("PanelShare", {0, 0});
    json button = rect("BtnShare", {0, 0},
                       {{{"type", "Image"}},
                        {{"type", "Button"},
                         {"onClick",
                          {{{"target", "MainCamera"},
                            {"component", "MainCameraScript"},
                            {"method", "CaptureScreen"},
                            {"arg", "Root/Canvas/PanelShare"}}}}}});
    return {
        {"name", "Root"},
        {"children",
         {{{"name", "MainCamera"},
           {"components",
            {{{"type", "Camera"}},
             {{"type", "MainCameraScript"}, {"image", "Canvas/Shot"}, {"objDisable", "Canvas/PanelShare"}}}}},
          canvas("Canvas", 1, {shot, share, button})}}};
}

void expectShown(Headless& h, const Image* img) {
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->gameObject()->activeSelf());
    EXPECT_TRUE(img->enabled());
    EXPECT_TRUE(img->preserveAspect);
    auto* rt = img->gameObject()->getComponent<RectTransform>();
    EXPECT_EQ(rt->offsetMin(), Vec2(0, 0));
    EXPECT_EQ(rt->offsetMax(), Vec2(1440, 720));
    ASSERT_NE(img->sprite, nullptr);
    EXPECT_EQ(img->sprite->rectW, h.e().camera().screenWidth());
    EXPECT_EQ(img->sprite->rectH, h.e().camera().screenHeight());
    EXPECT_EQ(img->sprite->pivot, Vec2(0.5f, 0.5f));
    EXPECT_EQ(img->nativeSize(), Vec2(h.e().camera().screenWidth(), h.e().camera().screenHeight()));
}

TEST(ScreenCapture, HeadlessCaptureCompletesOnTheNextFrameWithABlankPicture) {
    Headless h(captureScene(), 2400, 1080);
    MainCameraScript* mc = MainCameraScript::instance;
    GameObject* panel = h.at("Canvas/PanelShare");
    auto* img = h.get<Image>("Canvas/Shot");
    h.e().frame();

    mc->CaptureScreen(panel);
    mc->CaptureScreen(panel);  // asked twice before the frame: one picture
    EXPECT_TRUE(mc->grab);
    EXPECT_EQ(mc->objDisable, panel);
    EXPECT_EQ(h.e().screenCapture().pending(), 1u);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(img->gameObject()->activeSelf());

    h.e().frame();
    EXPECT_FALSE(mc->grab);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(h.e().screenCapture().pending(), 0u);
    expectShown(h, img);
    EXPECT_TRUE(img->sprite->imagePath.empty());
}

TEST(ScreenCapture, ABoundCaptureUsesThePictureTheBackendDelivers) {
    Headless h(captureScene());
    auto* img = h.get<Image>("Canvas/Shot");
    int presented = 0;
    bool wantedWhileDrawing = false;
    h.e().setPresenter([&](Engine& e) {
        ++presented;
        if (!e.screenCapture().wanted()) return;
        wantedWhileDrawing = true;
        e.screenCapture().deliver(ScreenCapture::screenSprite(1920, 1080, "/tmp/frame.png"));
    });
    h.e().frame();
    ASSERT_FALSE(wantedWhileDrawing);

    // The button's bound call asks; the picture is of the next frame, taken after it was drawn.
    h.get<Button>("Canvas/BtnShare")->click();
    EXPECT_TRUE(MainCameraScript::instance->grab);
    h.e().frame();
    EXPECT_TRUE(wantedWhileDrawing);
    EXPECT_FALSE(MainCameraScript::instance->grab);
    EXPECT_FALSE(h.at("Canvas/PanelShare")->activeSelf());
    expectShown(h, img);
    EXPECT_EQ(img->sprite->imagePath, "/tmp/frame.png");

    // The next frame wants nothing.
    wantedWhileDrawing = false;
    h.e().frame();
    EXPECT_FALSE(wantedWhileDrawing);
    EXPECT_EQ(presented, 3);
}

TEST(ScreenCapture, ACameraGoneBeforeTheFrameLeavesTheSceneAlone) {
    Headless h(captureScene());
    MainCameraScript::instance->CaptureScreen(h.at("Canvas/PanelShare"));
    h.e().scene().destroy(h.at("MainCamera"));
    h.e().frame();
    EXPECT_EQ(MainCameraScript::instance, nullptr);
    EXPECT_TRUE(h.at("Canvas/PanelShare")->activeSelf());
    EXPECT_EQ(h.e().screenCapture().pending(), 0u);
}

// ---------------------------------------------------------------- wind, follow, push

// One frame per fixed step, so a force added in one frame's Update acts in the next frame's step.
constexpr float kStep = 0.02f;

json windScene() {
    json body = {{"type", "Rigidbody2D"}, {"gravityScale", 0}, {"mass", 2}, {"angularDamping", 0}};
    return {
        {"name", "Root"},
        {"children",
         {canvas("Canvas", 1,
                 {rect("Content", {0, 0}), rect("ChapterContent", {500, 0}),
                  rect("Tag", {0, 300},
                       {body,
                        {{"type", "WindEffectScript"},
                         {"rgBody", "Canvas/Tag"},
                         {"rt", "Canvas/Content"},
                         {"rtChapter", "Canvas/ChapterContent"}}}),
                  rect("Follower", {7, 7}, {{{"type", "EffectScrip"}, {"rectContent", "Canvas/Content"}}}),
                  rect("Gear", {0, 0}, {body, {{"type", "SettingEffect2"}, {"rgBody", "Canvas/Gear"}}})})}}};
}

struct Wind : ::testing::Test {
    Headless h{windScene(), 1920, 1080, kStep};
    RectTransform* content = h.get<RectTransform>("Canvas/Content");
    RectTransform* chapter = h.get<RectTransform>("Canvas/ChapterContent");
    Rigidbody2D* tag = h.get<Rigidbody2D>("Canvas/Tag");
    // Pushes of 20 the tag has had, from its vertical speed (a push of 20 on mass 2 over 0.02 s).
    float pushes() const { return tag->velocity().y / (20.0f / 2.0f * kStep); }
};

TEST_F(Wind, ScrollingLeftPushesDownOncePerFrameOfMovement) {
    h.e().frame();  // Start remembers where the contents are
    for (int i = 0; i < 5; ++i) {
        content->anchoredPosition.x -= 40;
        h.e().frame();
    }
    h.e().frame();  // the last push acts in this frame's step
    EXPECT_NEAR(pushes(), -5, 1e-3);
    // Still: no more pushes, and the tag keeps drifting at that speed.
    for (int i = 0; i < 5; ++i) h.e().frame();
    EXPECT_NEAR(pushes(), -5, 1e-3);
    EXPECT_LT(h.get<RectTransform>("Canvas/Tag")->anchoredPosition.y, 300);
}

TEST_F(Wind, EitherContentMovingCountsAndLeftWins) {
    h.e().frame();
    // The chapter strip scrolls right: up.
    chapter->anchoredPosition.x += 10;
    h.e().frame();
    h.e().frame();
    EXPECT_NEAR(pushes(), 1, 1e-3);
    // One left, one right in the same frame: down.
    content->anchoredPosition.x -= 10;
    chapter->anchoredPosition.x += 10;
    h.e().frame();
    h.e().frame();
    EXPECT_NEAR(pushes(), 0, 1e-3);
    // Both positions were remembered with that push: standing still pushes nothing.
    h.e().frame();
    h.e().frame();
    EXPECT_NEAR(pushes(), 0, 1e-3);
    // The chapter strip alone scrolls left: down.
    chapter->anchoredPosition.x -= 10;
    h.e().frame();
    h.e().frame();
    EXPECT_NEAR(pushes(), -1, 1e-3);
}

TEST_F(Wind, FollowerTracksTheContentAndForcePushesTheGear) {
    h.e().frame();
    content->anchoredPosition = {-321, 12};
    h.e().frame();
    EXPECT_EQ(h.get<RectTransform>("Canvas/Follower")->anchoredPosition, Vec2(-321, 12));

    GameObject* gear = h.at("Canvas/Gear");
    BoundCall force{gear, "SettingEffect2", "Force", {}};
    ASSERT_TRUE(h.e().ui().actions().invoke(force));
    h.e().frame();
    EXPECT_NEAR(gear->getComponent<Rigidbody2D>()->velocity().y, -50.0f / 2.0f * kStep, 1e-5);
}

// ---------------------------------------------------------------- ghost

constexpr float kGhostStep = 0.125f;  // exact in binary: the routine's times are exact too

json ghostScene(float idleSeconds) {
    json skeletons = json::array();
    json refs = json::array();
    for (int i = 0; i < 3; ++i) {
        std::string name = "Ghost" + std::to_string(i);
        skeletons.push_back(
            {{"name", name},
             {"components", {{{"type", "SkeletonAnimation"}, {"animations", {{"idle_1", idleSeconds}}}}}}});
        refs.push_back(name);
    }
    skeletons.push_back(
        {{"name", "Ghosts"}, {"components", {{{"type", "GhostEffect"}, {"skeletonGraphics", refs}}}}});
    return {{"name", "Root"}, {"children", skeletons}};
}

struct PickSeen {
    double time;
    int index;
};

// Runs frames to `until` and reports every pick: a frame after which the shown skeleton has
// just been given its idle animation.
std::vector<PickSeen> watchGhost(Headless& h, double until) {
    std::vector<PickSeen> picks;
    std::vector<SkeletonAnimation*> sk;
    for (int i = 0; i < 3; ++i) sk.push_back(h.get<SkeletonAnimation>("Ghost" + std::to_string(i)));
    while (h.e().time().time < until) {
        h.e().frame();
        int shown = -1;
        for (int i = 0; i < 3; ++i)
            if (sk[i]->enabled()) {
                EXPECT_EQ(shown, -1) << "two ghosts shown at " << h.e().time().time;
                shown = i;
            }
        if (shown < 0) continue;
        SkeletonTrackEntry* e = sk[shown]->state()->GetCurrent(0);
        EXPECT_NE(e, nullptr);
        if (!e) break;
        EXPECT_EQ(e->animation, "idle_1");
        EXPECT_FALSE(e->loop);
        if (e->trackTime == 0 && e->completions == 0) picks.push_back({h.e().time().time, shown});
    }
    return picks;
}

TEST(Ghost, PicksWithTheSeededRandomAfterTwoAndAHalfThenWholeSecondWaits) {
    const std::uint64_t seed = 1234;
    Headless h(ghostScene(1.0f), 1920, 1080, kGhostStep, seed);
    h.e().frame();  // Start: every skeleton hidden, the first wait begins
    const double started = h.e().time().time;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(h.get<SkeletonAnimation>("Ghost" + std::to_string(i))->enabled());

    std::vector<PickSeen> picks = watchGhost(h, started + 60);
    Random expected(seed);
    double at = started + GhostEffect::kFirstWait;
    std::vector<int> waits;
    ASSERT_GE(picks.size(), 5u);
    for (const PickSeen& p : picks) {
        int index = expected.range(0, 3);
        int wait = expected.range(5, 15);
        EXPECT_DOUBLE_EQ(p.time, at);
        EXPECT_EQ(p.index, index);
        waits.push_back(wait);
        at += wait;
    }
    for (int w : waits) {
        EXPECT_GE(w, GhostEffect::kMinWait);
        EXPECT_LE(w, GhostEffect::kMaxWait);
    }
}

TEST(Ghost, AStillPlayingAnimationMakesItWaitTheSameTimeAgain) {
    // 20.5 s of idle outlasts any single wait: a pick comes at the first whole wait after it ends.
    const std::uint64_t seed = 77;
    Headless h(ghostScene(20.5f), 1920, 1080, kGhostStep, seed);
    h.e().frame();
    const double started = h.e().time().time;
    std::vector<PickSeen> picks = watchGhost(h, started + 120);
    Random expected(seed);
    double at = started + GhostEffect::kFirstWait;
    ASSERT_GE(picks.size(), 3u);
    for (const PickSeen& p : picks) {
        EXPECT_EQ(p.index, expected.range(0, 3));
        EXPECT_DOUBLE_EQ(p.time, at);
        int wait = expected.range(5, 15);
        at += wait * std::ceil(20.5 / wait);
    }
}

TEST(Ghost, ASkeletonWhoseObjectWasNeverShownStillGetsItsIdle) {
    json scene = ghostScene(1.0f);
    for (int i = 0; i < 3; ++i) scene["children"][i]["active"] = false;
    Headless h(scene, 1920, 1080, kGhostStep, 1234);
    h.e().frame();
    const double started = h.e().time().time;
    while (h.e().time().time < started + GhostEffect::kFirstWait) h.e().frame();
    int picked = 0;
    for (int i = 0; i < 3; ++i) {
        auto* s = h.get<SkeletonAnimation>("Ghost" + std::to_string(i));
        if (!s->enabled()) continue;
        ++picked;
        ASSERT_NE(s->state(), nullptr);
        SkeletonTrackEntry* e = s->state()->GetCurrent(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->animation, "idle_1");
    }
    EXPECT_EQ(picked, 1);
}

}  // namespace
}  // namespace velmora::test
