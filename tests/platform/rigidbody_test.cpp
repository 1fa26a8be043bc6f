// Simulated bodies through real engine frames: a spring and a hinge to a fixed pin, canvas units,
// moves from outside, and the body's life with its object.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/rigidbody.h"
#include "platform/ui.h"

namespace velmora::test {
namespace {

using nlohmann::json;

struct Bodies : ::testing::Test {
    std::unique_ptr<Engine> engine;
    Bodies() {
        EngineConfig cfg;
        cfg.frameStep = 0.02f;  // one fixed step a frame
        cfg.fixedStep = 0.02f;
        engine = std::make_unique<Engine>(cfg);
    }
    GameObject* load(const char* tree) {
        return engine->scene().adopt(engine->resources().build(json::parse(tree)));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame();
    }
};

TEST_F(Bodies, ASpringTagOnACanvasDipsWhenPushedAndSettlesBack) {
    GameObject* tag = load(R"({"name": "Tag", "components": [
        {"type": "RectTransform", "anchoredPosition": [40, 300]},
        {"type": "Rigidbody2D", "joint": "spring", "frequency": 2,
         "dampingRatio": 0.4, "gravityScale": 0}]})");
    auto* rt = tag->getComponent<RectTransform>();
    auto* rb = tag->getComponent<Rigidbody2D>();
    ASSERT_TRUE(rb->simulated());
    ASSERT_NE(rb->jointHandle(), nullptr);
    frames(1);
    EXPECT_NEAR(rt->anchoredPosition.y, 300, 1e-3);  // at rest where it started

    rb->AddForce({0, -3}, ForceMode2D::Impulse);  // 3 body units/s down: 300 canvas units/s
    frames(1);
    // 6 canvas units in a step, less what the spring and its damper took back at once.
    EXPECT_GT(rt->anchoredPosition.y, 294);
    EXPECT_LT(rt->anchoredPosition.y, 296);
    float lowest = rt->anchoredPosition.y;
    for (int i = 0; i < 50; ++i) {
        frames(1);
        lowest = std::min(lowest, rt->anchoredPosition.y);
        EXPECT_NEAR(rt->anchoredPosition.x, 40, 1e-3);  // slides along its vertical axis only
    }
    EXPECT_LT(lowest, 290);
    frames(250);
    EXPECT_NEAR(rt->anchoredPosition.y, 300, 0.5f);
}

TEST_F(Bodies, AHingedTagSwingsAboutItsPin) {
    // Hangs one unit below the pin at the world origin, pinned by its top (local (0, 0.5) at
    // scale 2), and starts swinging to the right.
    GameObject* tag = load(R"({"name": "Tag", "position": [0, -1, 4], "scale": [2, 2, 1], "components": [
        {"type": "Rigidbody2D", "joint": "hinge", "anchor": [0, 0.5], "velocity": [2, 0]}]})");
    auto* rb = tag->getComponent<Rigidbody2D>();
    float minX = 0, maxX = 0;
    for (int i = 0; i < 150; ++i) {
        frames(1);
        Vec3 p = tag->position();
        ASSERT_NEAR(Vec2(p.x, p.y).length(), 1, 0.01f) << "frame " << i;
        EXPECT_EQ(p.z, 4);
        // The object turns with the swing: its up points at the pin.
        Vec2 up = rotate({0, 1}, tag->angle());
        EXPECT_NEAR(up.x * -p.x + up.y * -p.y, 1, 0.01f);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    EXPECT_GT(maxX, 0.3f);
    EXPECT_LT(minX, -0.3f);  // swung back through the bottom to the other side
    EXPECT_NEAR(normalizeAngle(rb->rotation()), tag->angle(), 0.01f);
}

TEST_F(Bodies, AnObjectMovedFromOutsideCarriesItsBodyAndKeepsItsSpeed) {
    GameObject* o = load(R"({"name": "Leaf", "components": [
        {"type": "Rigidbody2D", "gravityScale": 0, "velocity": [1, 0]}]})");
    auto* rb = o->getComponent<Rigidbody2D>();
    frames(10);
    EXPECT_NEAR(o->position().x, 0.2f, 1e-4);
    o->setPosition({5, 5, 0});
    frames(1);
    EXPECT_NEAR(o->position().x, 5.02f, 1e-4);
    EXPECT_NEAR(o->position().y, 5, 1e-4);
    EXPECT_NEAR(rb->velocity().x, 1, 1e-5);
}

TEST_F(Bodies, TheBodyLivesWhileItsObjectIsActiveInTheScene) {
    auto tmpl = engine->resources().build(json::parse(R"({"name": "Drop", "components": [
        {"type": "Rigidbody2D", "bodyType": "kinematic", "velocity": [0, -3]}]})"));
    EXPECT_FALSE(tmpl->getComponent<Rigidbody2D>()->simulated());  // a template never simulates

    GameObject* o = engine->scene().instantiate(*tmpl);
    auto* rb = o->getComponent<Rigidbody2D>();
    ASSERT_TRUE(rb->simulated());
    EXPECT_EQ(engine->physicsWorld().bodyCount(), 1);
    frames(5);
    EXPECT_NEAR(o->position().y, -0.3f, 1e-4);  // kinematic: its speed only, no gravity

    o->setActive(false);
    EXPECT_FALSE(rb->simulated());
    EXPECT_EQ(engine->physicsWorld().bodyCount(), 0);
    frames(5);
    EXPECT_NEAR(o->position().y, -0.3f, 1e-4);
    o->setActive(true);
    EXPECT_NEAR(rb->velocity().y, -3, 1e-5);  // kept across the pause
    frames(5);
    EXPECT_NEAR(o->position().y, -0.6f, 1e-4);

    engine->scene().destroy(o);
    frames(1);
    EXPECT_EQ(engine->physicsWorld().bodyCount(), 0);
}

}  // namespace
}  // namespace velmora::test
