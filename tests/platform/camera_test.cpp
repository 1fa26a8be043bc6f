// The camera's screen mapping, the scene camera component and the sprite renderer.
#include "platform/camera.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/sprite_renderer.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Compares each axis separately, so a failure tells which one is off.
void expectNear(Vec2 a, Vec2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

TEST(Camera, MapsScreenCornersAndCentreAt1280x720) {
    Engine e{EngineConfig{}};
    Camera& cam = e.camera();
    ASSERT_EQ(cam.screenWidth(), 1280);
    ASSERT_EQ(cam.screenHeight(), 720);
    cam.setOrthographicSize(5);
    EXPECT_NEAR(cam.aspect(), 16.0f / 9.0f, 1e-6f);
    // The orthographic size is half the view's height, so 720 pixels cover 10 units: 72 pixels per
    // unit.
    EXPECT_NEAR(cam.pixelsPerUnit(), 72.0f, 1e-4f);

    // Half the view's width, 5 × 16 / 9 or about 8.89 units.
    const float halfW = 5 * 16.0f / 9.0f;
    struct Case {
        Vec2 screen, world;
    };
    // The last case checks scale and direction together: (712, 288) lies 72 pixels right of the
    // centre and 72 above it, which is world (1, 1).
    const std::vector<Case> cases = {
        {{640, 360}, {0, 0}},     {{0, 0}, {-halfW, 5}},      {{1280, 0}, {halfW, 5}},
        {{0, 720}, {-halfW, -5}}, {{1280, 720}, {halfW, -5}}, {{712, 288}, {1, 1}},  // y down on screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y);
        expectNear(cam.screenToWorld(c.screen), c.world);
        // The looser tolerance is in pixels, where a small world error comes out 72 times larger.
        expectNear(cam.worldToScreen(c.world), c.screen, 1e-2f);
    }
    Aabb2 view = cam.viewRect();
    expectNear(view.min, {-halfW, -5});
    expectNear(view.max, {halfW, 5});

    // The view follows the camera position and size.
    cam.setPosition({3, -2});
    cam.setOrthographicSize(2.5f);
    expectNear(cam.screenToWorld({640, 360}), {3, -2});
    // Halving the size halves the visible width as well. The top edge is the camera's y plus the
    // size: -2 + 2.5 = 0.5.
    expectNear(cam.screenToWorld({0, 0}), {3 - halfW / 2, 0.5f});
    cam.setOrthographicSize(0);  // ignored
    EXPECT_EQ(cam.orthographicSize(), 2.5f);
}

TEST(Camera, RoundTripsAfterResize) {
    Engine e{EngineConfig{}};
    Camera& cam = e.camera();
    cam.setScreenSize(1080, 2340);  // a tall phone
    cam.setPosition({0.25f, 1.5f});
    cam.setOrthographicSize(7.2f);
    EXPECT_NEAR(cam.aspect(), 1080.0f / 2340.0f, 1e-6f);
    for (Vec2 px : {Vec2{0, 0}, Vec2{1080, 2340}, Vec2{17.5f, 2000}, Vec2{540, 1170}}) {
        // Both directions are tried, from pixels here and from world points below. The camera is
        // off centre and the screen is upright, so swapped axes or a forgotten offset would show.
        expectNear(cam.worldToScreen(cam.screenToWorld(px)), px, 1e-2f);
    }
    for (Vec2 w : {Vec2{-3, 4}, Vec2{0, 0}, Vec2{2.5f, -6.9f}}) {
        expectNear(cam.screenToWorld(cam.worldToScreen(w)), w, 1e-4f);
    }
    // A zero or negative size is raised to 1, which keeps the aspect ratio from dividing by zero.
    cam.setScreenSize(0, -5);
    EXPECT_EQ(cam.screenWidth(), 1);
    EXPECT_EQ(cam.screenHeight(), 1);
}

TEST(CameraComponent, DrivesTheEngineCameraFromTheScene) {
    Engine e{EngineConfig{}};
    // In these nested braces a list of pairs that start with text becomes a json object, and the
    // extra pair of braces around it makes the components an array of one.
    nlohmann::json tree = {
        {"name", "Main Camera"},
        {"position", {1, 2, -10}},
        {"components",
         {{{"type", "Camera"}, {"orthographicSize", 6}, {"backgroundColor", {0.1, 0.2, 0.3}}}}}};
    auto templ = e.resources().build(tree);
    ASSERT_NE(templ->getComponent<CameraComponent>(), nullptr);
    // 5 is the engine camera's starting size; the template's 6 must not have reached it yet.
    EXPECT_EQ(e.camera().orthographicSize(), 5);  // a template drives nothing

    GameObject* o = e.scene().instantiate(*templ);
    auto* cc = o->getComponent<CameraComponent>();
    EXPECT_EQ(cc->camera(), &e.camera());
    EXPECT_EQ(e.camera().orthographicSize(), 6);
    EXPECT_NEAR(e.camera().backgroundColor().b, 0.3f, 1e-6f);
    // The colour in the json has three parts, and the missing alpha becomes fully opaque.
    EXPECT_EQ(e.camera().backgroundColor().a, 1);
    // The object's z of -10 plays no part in the flat camera's position.
    expectNear(e.camera().position(), {1, 2});

    o->setPosition({4, 5, -10});
    expectNear(e.camera().position(), {4, 5});
    // Screen fitting writes the camera directly; the component reports what the camera has.
    e.camera().setOrthographicSize(e.camera().orthographicSize() / 0.75f);
    // 6 / 0.75 = 8. The component must read this from the engine's camera, not repeat the 6 it was
    // loaded with.
    EXPECT_NEAR(cc->orthographicSize(), 8, 1e-5f);
    cc->setOrthographicSize(3);
    EXPECT_EQ(e.camera().orthographicSize(), 3);
}

// Sprites come from a real atlas file in a temporary content directory.
class SpriteRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-sprites-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the folder's name can be read from
        // pattern only afterwards. A failure here keeps the test body from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "atlases");
        // The "size" values are world units already: "wide" comes out as 2 by 1 although
        // pixelsPerUnit is 100.
        std::ofstream(dir_ / "atlases" / "pieces.json") << R"({
            "image": "pieces.png", "pixelsPerUnit": 100,
            "sprites": [
                {"name": "wide", "size": [2, 1]},
                {"name": "ring", "size": [1, 1]},
                {"name": "corner", "size": [2, 1], "pivot": [0, 0]}
            ]})";
        EngineConfig cfg;
        cfg.contentDir = dir_.string();
        engine_ = std::make_unique<Engine>(cfg);
    }
    void TearDown() override {
        // The engine is released before the folder it was given is deleted.
        engine_.reset();
        fs::remove_all(dir_);
    }

    // Makes a root object that shows one atlas sprite, named after that sprite. The angle is in
    // degrees.
    SpriteRenderer* piece(const std::string& sprite, Vec3 pos = {}, float angle = 0, Vec3 scale = {1, 1, 1}) {
        GameObject* o = engine_->scene().create(sprite);
        o->setLocalPosition(pos);
        o->setLocalAngle(angle);
        o->setLocalScale(scale);
        auto* r = o->addComponent<SpriteRenderer>();
        r->setSprite(engine_->resources().sprite("pieces/" + sprite));
        return r;
    }

    fs::path dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(SpriteRendererTest, BoundsFollowPivotTurnScaleAndFlip) {
    auto* wide = piece("wide", {3, 1, 0}, 90, {2, 1, 1});
    ASSERT_NE(wide->sprite(), nullptr);
    expectNear(wide->spriteSize(), {2, 1});
    // Scale counts here but the turn does not: 2 × 2 by 1 × 1.
    expectNear(wide->drawnSize(), {4, 1});
    Aabb2 lb = wide->localBounds();
    // Local bounds leave out position, turn and scale, and are centred because this sprite names
    // no pivot.
    expectNear(lb.min, {-1, -0.5f});
    expectNear(lb.max, {1, 0.5f});
    // 4 × 1 turned a quarter: 1 wide, 4 high, around (3, 1).
    Aabb2 b = wide->bounds();
    expectNear(b.min, {2.5f, -1});
    expectNear(b.max, {3.5f, 3});

    auto* corner = piece("corner", {0, 0, 0}, 0, {-1, 1, 1});
    // The sign of a negative scale is dropped, so the size stays positive.
    expectNear(corner->drawnSize(), {2, 1});
    Aabb2 cb = corner->bounds();  // pivot at the bottom-left, mirrored by the negative scale
    expectNear(cb.min, {-2, 0});
    expectNear(cb.max, {0, 1});
    corner->setFlipX(true);  // flips about the pivot
    expectNear(corner->localBounds().min, {-2, 0});
    // The flip moves the sprite to -2..0 in its own space, and the scale of -1 mirrors that back
    // to 0..2.
    expectNear(corner->bounds().min, {0, 0});
    expectNear(corner->bounds().max, {2, 1});

    // The circle guide rule: sprite sizes in their own units, whatever the object's scale.
    auto* ring = piece("ring", {}, 0, {5, 5, 1});
    Vec2 p = wide->localBounds().size(), c = ring->localBounds().size();
    // The larger ratio is 2 / 1, plus 0.2. With world bounds it would be 4 / 5 + 0.2 = 1, so the
    // check would notice if scale crept in.
    EXPECT_NEAR(std::max(p.x / c.x, p.y / c.y) + 0.2f, 2.2f, 1e-6f);
}

TEST_F(SpriteRendererTest, LoaderAndDrawOrder) {
    nlohmann::json tree = {
        {"name", "level"},
        {"children",
         {{{"name", "a"},
           {"components",
            {{{"type", "SpriteRenderer"},
              {"sprite", "pieces/wide"},
              {"sortingOrder", 3},
              {"color", {1, 1, 1, 0.5}},
              {"flipY", true}}}}},
          {{"name", "b"},
           {"components", {{{"type", "SpriteRenderer"}, {"sprite", "pieces/ring"}, {"sortingOrder", 1}}}}},
          {{"name", "c"},
           {"components", {{{"type", "SpriteRenderer"}, {"sprite", "pieces/ring"}, {"sortingOrder", 3}}}}},
          {{"name", "hidden"},
           {"active", false},
           {"components", {{{"type", "SpriteRenderer"}, {"sprite", "pieces/ring"}}}}},
          {{"name", "missing"}, {"components", {{{"type", "SpriteRenderer"}, {"sprite", "pieces/nope"}}}}}}}};
    // The built tree goes into the scene itself, where the camera test instantiates one from its
    // template.
    GameObject* level = engine_->scene().adopt(engine_->resources().build(tree));
    auto* a = level->find("a")->getComponent<SpriteRenderer>();
    EXPECT_EQ(a->sortingOrder(), 3);
    EXPECT_EQ(a->color(), (Color{1, 1, 1, 0.5f}));
    EXPECT_TRUE(a->flipY());
    EXPECT_FALSE(a->flipX());
    EXPECT_EQ(a->sprite()->name, "wide");
    // An unknown sprite name leaves the renderer in place with no sprite, and the rest of the
    // level still loads.
    EXPECT_EQ(level->find("missing")->getComponent<SpriteRenderer>()->sprite(), nullptr);

    // A ColorTarget for tweens.
    ColorTarget* target = level->find("b")->getComponent<ColorTarget>();
    // Looked up by its interface type, as code that fades colours without knowing the renderer
    // would do.
    ASSERT_NE(target, nullptr);
    target->setColor({1, 0, 0, 0.25f});
    EXPECT_EQ(level->find("b")->getComponent<SpriteRenderer>()->color().a, 0.25f);

    std::vector<SpriteRenderer*> drawn;
    collectDrawnSprites(engine_->scene(), drawn);
    std::vector<std::string> names;
    for (auto* r : drawn) names.push_back(r->gameObject()->name());
    // "b" has order 1 and comes first; "a" and "c" share 3 and keep their order in the tree.
    // "hidden" is inactive and "missing" has no sprite, so neither is drawn.
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));  // order, then scene order
}

}  // namespace
}  // namespace velmora
