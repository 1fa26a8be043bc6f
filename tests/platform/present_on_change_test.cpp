// Frames that look like the last one are not drawn again: the presenter in PresentMode::OnChange
// is called for a changed picture, a requested redraw or a wanted capture, never for a still
// screen. Presents are counted through the presenter hook, headless.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/capture.h"
#include "platform/drawn_state.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

struct Counting {
    int presents = 0;
    void attach(Engine& e, PresentMode mode = PresentMode::OnChange) {
        e.setPresenter([this](Engine&) { ++presents; }, mode);
    }
    int take() { return std::exchange(presents, 0); }
};

TEST(PresentOnChange, AStillLevelIsNotDrawnAgainWhileADragIsDrawn) {
    Game g;
    g.load(1, 1);
    Counting c;
    c.attach(g.e());
    g.seconds(2);  // the level's opening settles
    EXPECT_GE(c.take(), 1);
    g.seconds(3);
    EXPECT_EQ(c.take(), 0) << "an idle level presented frames";
    EXPECT_EQ(g.e().presentStats().frames - g.e().presentStats().presented, 180u + 120u - 1u);

    // A redraw asked for by the window, and a capture, present a still frame once.
    g.e().requestRedraw();
    g.frames(3);
    EXPECT_EQ(c.take(), 1);
    g.e().screenCapture().request([](SpriteRef) {});
    g.frames(3);
    EXPECT_EQ(c.take(), 1);
    // A presenter set anew has drawn nothing yet: its first frame presents.
    c.attach(g.e());
    g.frames(3);
    EXPECT_EQ(c.take(), 1);

    GameObject* body = g.object("cupBody");
    ASSERT_NE(body, nullptr);
    const Vec2 from = g.screenOf(body);
    g.dragTouch(1, from, from + Vec2{-200, 40}, 10);
    EXPECT_GE(c.take(), 10) << "each step of the drag moves the piece";

    // Every frame, as the simulator's timed pictures need it.
    c.attach(g.e(), PresentMode::EveryFrame);
    g.frames(5);
    EXPECT_EQ(c.take(), 5);
}

// Each value the renderer reads moves the signature; writing the value it already has does not.
TEST(DrawnState, EveryDrawnPropertyChangesTheSignatureAndRewritingAValueDoesNot) {
    Engine e{EngineConfig{}};
    GameObject* piece = e.scene().create("piece");
    auto* sr = piece->addComponent<SpriteRenderer>();
    auto sprite = std::make_shared<Sprite>();
    sprite->imagePath = "/art/a.png";
    sr->setSprite(sprite);
    GameObject* canvas = e.scene().create("Canvas");
    canvas->addComponent<Canvas>();
    canvas->addComponent<CanvasScaler>();
    GameObject* label = e.scene().create("Label", canvas);
    label->addComponent<RectTransform>()->sizeDelta = {200, 40};
    auto* text = label->addComponent<Text>();
    text->text = "Cup";
    GameObject* bar = e.scene().create("Bar", canvas);
    bar->addComponent<RectTransform>()->sizeDelta = {300, 20};
    auto* fill = bar->addComponent<Image>();
    fill->type = ImageType::Filled;
    // Art not there yet: a placeholder card shaped by the collider and styled by the name.
    GameObject* card = e.scene().create("card");
    card->addComponent<SpriteRenderer>();
    auto* round = card->addComponent<CircleCollider2D>();
    round->setRadius(0.5f);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case changes[] = {
        {"piece moved",
         [&] {
             piece->setPosition({0.5f, 0, 0});
         }},
        {"piece turned", [&] { piece->setAngle(30); }},
        {"piece scaled",
         [&] {
             piece->setLocalScale({2, 2, 1});
         }},
        {"tint",
         [&] {
             sr->setColor({1, 0.5f, 0.5f, 1});
         }},
        {"green alone",
         [&] {
             sr->setColor({1, 0.6f, 0.5f, 1});
         }},
        {"sorting order", [&] { sr->setSortingOrder(7); }},
        {"flip", [&] { sr->setFlipX(true); }},
        {"other sprite", [&] { sr->setSprite(std::make_shared<Sprite>(*sprite)); }},
        {"hidden", [&] { sr->setEnabled(false); }},
        {"shown", [&] { sr->setEnabled(true); }},
        {"text", [&] { text->text = "Cups"; }},
        {"font size", [&] { text->fontSize = 30; }},
        {"text colour",
         [&] {
             text->setColor({0, 0, 0, 1});
         }},
        {"fill", [&] { fill->setFillAmount(0.5f); }},
        {"fill method", [&] { fill->fillMethod = FillMethod::Horizontal; }},
        {"image type", [&] { fill->type = ImageType::Sliced; }},
        {"alignment", [&] { text->alignment = TextAnchor::MiddleCenter; }},
        {"canvas order", [&] { canvas->getComponent<Canvas>()->sortingOrder = 4; }},
        {"card renamed", [&] { card->setName("frame"); }},
        {"card shape moved",
         [&] {
             round->setOffset({0.2f, 0});
         }},
        {"card shape grown", [&] { round->setRadius(0.7f); }},
        {"ui moved",
         [&] {
             bar->getComponent<RectTransform>()->anchoredPosition = {0, 50};
         }},
        {"camera moved",
         [&] {
             e.camera().setPosition({1, 0});
         }},
        {"camera zoom", [&] { e.camera().setOrthographicSize(3); }},
        {"background",
         [&] {
             e.camera().setBackgroundColor({0.9f, 0.8f, 0.7f, 1});
         }},
        {"ui resized",
         [&] {
             e.ui().setScreenSize({1000, 600});
         }},
        {"object off", [&] { piece->setActive(false); }},
    };
    for (const Case& c : changes) {
        const std::uint64_t before = drawnStateSignature(e);
        EXPECT_EQ(drawnStateSignature(e), before) << "unstable before " << c.what;
        c.change();
        EXPECT_NE(drawnStateSignature(e), before) << c.what;
    }

    const std::uint64_t still = drawnStateSignature(e);
    bar->setPosition(bar->position());
    sr->setColor(sr->color());
    label->setLocalScale(label->localScale());
    text->text = std::string(text->text);
    fill->setFillAmount(fill->fillAmount());
    EXPECT_EQ(drawnStateSignature(e), still);
}

}  // namespace
}  // namespace velmora::test
