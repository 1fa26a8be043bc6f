// Picking, dragging and releasing pieces through the engine's input layer.
#include <functional>
#include <vector>

#include "support/game_fixture.h"

#include "core/progess_bar.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"

namespace velmora::test {
namespace {

int order(GameObject* o) {
    return o->getComponent<SpriteRenderer>()->sortingOrder();
}
void setOrder(GameObject* o, int v) {
    o->getComponent<SpriteRenderer>()->setSortingOrder(v);
}

class PieceInput : public ::testing::Test {
protected:
    void SetUp() override {
        game.reset();
        game = std::make_unique<Game>();
        game->loadTemplateAs("Prefabs/samples/cup", 2, 1);
        game->frames(1);
        body = game->object("cupBody");
        handle = game->object("cupHandle");
        saucer = game->object("saucer");
    }
    Game& g() { return *game; }
    PlayManagerScript& pm() { return game->pm(); }
    Input& in() { return game->e().input(); }
    void tap(Vec2 screen) {
        in().touchDown(1, screen);
        g().frames(1);
        in().touchUp(1, screen);
        g().frames(1);
    }

    std::unique_ptr<Game> game;
    GameObject *body = nullptr, *handle = nullptr, *saucer = nullptr;
};

TEST_F(PieceInput, TopmostSortingOrderWinsAndLaterHitWinsATie) {
    struct Case {
        int bodyOrder, handleOrder;
        const char* picked;
    };
    // The handle's shapes were created after the body's, so it is the later hit.
    for (Case c : {Case{5, 3, "cupBody"}, Case{3, 5, "cupHandle"}, Case{4, 4, "cupHandle"}}) {
        SetUp();
        handle->setPosition(body->position());
        setOrder(body, c.bodyOrder);
        setOrder(handle, c.handleOrder);
        in().touchDown(1, g().screenOf(body));
        g().frames(1);
        ASSERT_NE(pm().curObjSelected, nullptr);
        EXPECT_EQ(pm().curObjSelected->name(), c.picked) << c.bodyOrder << " vs " << c.handleOrder;
        EXPECT_EQ(pm().lastObj, pm().curObjSelected);
    }
}

TEST_F(PieceInput, NegativeLayerAndRoratecShapesNeverPick) {
    setOrder(saucer, -1);
    tap(g().screenOf(saucer));
    EXPECT_EQ(pm().lastObj, nullptr);

    GameObject* knob = body->addChild("roratec_knob");
    knob->setLocalPosition({2.2f, 0, 0});
    knob->addComponent<CircleCollider2D>()->setRadius(0.4f);
    tap(g().screenOf(knob));
    EXPECT_EQ(pm().lastObj, nullptr);
}

TEST_F(PieceInput, DragFollowsTheFingerWithTheGripOffsetAndLandsExactly) {
    Vec2 grip{0.5f, -0.3f};
    Vec2 from = body->position().xy() + grip;
    Vec2 to{-3.0f, 0.0f};
    g().dragTouch(1, g().screenOf(from), g().screenOf(to), 12);
    g().frames(30);
    Vec2 expected = to - grip;
    EXPECT_NEAR(body->position().x, expected.x, 1e-3f);
    EXPECT_NEAR(body->position().y, expected.y, 1e-3f);
    EXPECT_EQ(body->position().z, 0.0f);
    EXPECT_EQ(pm().curObjSelected, nullptr);
    EXPECT_EQ(pm().objMove, nullptr);
    EXPECT_EQ(pm().lastObj, body);
}

TEST_F(PieceInput, ReleaseInsideTheFramePlaysTheDropAndChecksAfterLanding) {
    int before = pm().checkCount;
    g().dragTouch(1, g().screenOf(body), g().screenOf(Vec2{-3.6f, 0.5f}), 4);
    bool dropped = false;
    for (auto& ev : g().e().audio().events()) dropped |= ev.clip == "drop";
    EXPECT_TRUE(dropped);
    g().frames(40);
    EXPECT_GT(pm().checkCount, before);
}

TEST_F(PieceInput, ReleaseOutsideChecksOnlyWhenThePieceWasPickedInsideTheFrame) {
    // Picked outside, dropped outside: no check after landing.
    int before = pm().checkCount;
    g().dragTouch(1, g().screenOf(body), g().screenOf(Vec2{6.0f, 2.5f}), 4);
    g().frames(40);
    int throttled = pm().checkCount;  // checks of the drag itself only
    g().frames(40);
    EXPECT_EQ(pm().checkCount, throttled);

    // Picked inside, dropped outside: the frame contained posOld, so a check runs on landing.
    body->setPosition({-3.0f, 0.0f, 0});
    g().frames(1);
    before = pm().checkCount;
    in().touchDown(1, g().screenOf(body));
    g().frames(1);
    in().touchMove(1, g().screenOf(Vec2{6.0f, 2.5f}));
    g().frames(1);
    // The move scores the drag at once (the throttle has long expired); the landing scores it once
    // more.
    int afterMove = pm().checkCount;
    EXPECT_EQ(afterMove, before + 1);
    in().touchUp(1);
    g().frames(60);
    EXPECT_EQ(pm().checkCount, afterMove + 1);
}

TEST_F(PieceInput, ALiftOverAButtonEndsTheDragWhereItLifts) {
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "finger");
        SetUp();
        auto down = [&](Vec2 p) { mouse ? in().mouseDown(0, p) : in().touchDown(1, p); };
        auto move = [&](Vec2 p) { mouse ? in().mouseMove(p) : in().touchMove(1, p); };
        auto lift = [&](Vec2 p) { mouse ? in().mouseUp(0, p) : in().touchUp(1, p); };
        auto drag = [&](Vec2 from, Vec2 to) {
            down(from);
            g().frames(1);
            for (int i = 1; i <= 10; ++i) {
                move(from + (to - from) * (static_cast<float>(i) / 10));
                g().frames(1);
            }
        };
        // The play screen as a level shows it, its buttons over the field.
        g().e().scene().findPath("Main/Canvas/Title")->setActive(false);
        g().flow().SetGamePlayActive(true);
        g().frames(1);
        GameObject* layerButton = g().e().scene().findPath("Main/Canvas/PlayUI/BtnLayer");
        ASSERT_TRUE(layerButton && layerButton->activeInHierarchy());
        const Vec2 onButton = g().e().ui().screenRect(*layerButton).center();
        // Picked inside the frame: its release checks the level wherever the piece lands.
        body->setPosition({-3.0f, 0.0f, 0});
        g().frames(1);
        const int layer = order(body);
        drag(g().screenOf(body), onButton);
        ASSERT_EQ(pm().curObjSelected, body);
        const int beforeLift = pm().checkCount;
        lift(onButton);
        g().frames(1);
        EXPECT_EQ(pm().curObjSelected, nullptr);
        g().frames(60);
        EXPECT_EQ(pm().objMove, nullptr);
        EXPECT_GT(pm().checkCount, beforeLift);
        const Vec2 under = pm().ScreenToWorld(onButton);
        EXPECT_NEAR(body->position().x, under.x, 1e-2f);
        EXPECT_NEAR(body->position().y, under.y, 1e-2f);
        EXPECT_EQ(order(body), layer);  // a lift over the button is no press of it

        // The next drag elsewhere picks nothing and moves nothing.
        const Vec3 landed = body->position();
        drag(g().screenOf(Vec2{6.0f, 2.5f}), g().screenOf(Vec2{0.0f, -2.0f}));
        lift(g().screenOf(Vec2{0.0f, -2.0f}));
        g().frames(30);
        EXPECT_EQ(body->position(), landed);
        EXPECT_EQ(pm().curObjSelected, nullptr);
    }
}

TEST_F(PieceInput, AReleaseCheckEndsWithItsLevel) {
    // The level goes while the released piece still glides to the finger, before its check: the
    // check is the level's and must not score what comes after it.
    struct Case {
        const char* what;
        std::function<void(Game&)> leave;
    };
    const Case cases[] = {
        {"replaced at once, as the simulator and the tools start a level",
         [](Game& g) { ASSERT_NE(g.load(1, 3), nullptr); }},
        {"destroyed with the game play", [](Game& g) { g.flow().DestroyGamePlay(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        in().touchDown(1, g().screenOf(body));
        g().frames(1);
        in().touchMove(1, g().screenOf(Vec2{-3.0f, 0.0f}));  // into the frame in one move
        g().frames(1);
        in().touchUp(1);
        g().frames(1);
        ASSERT_NE(pm().objMove, nullptr) << "the piece should still be on its way";
        const int before = pm().checkCount;
        c.leave(g());
        g().frames(60);
        EXPECT_EQ(pm().checkCount, before);
        EXPECT_EQ(pm().objMove, nullptr);
    }
}

TEST_F(PieceInput, TapWithoutMovingSchedulesACheckThatDoesNothing) {
    body->setPosition({-3.0f, 0.0f, 0});
    g().frames(1);
    int before = pm().checkCount;
    tap(g().screenOf(body));
    g().frames(10);
    EXPECT_EQ(pm().checkCount, before);
    EXPECT_EQ(pm().lastObj, body);
}

TEST_F(PieceInput, SecondFingerStopsTheDragAndThePieceFinishesItsGlide) {
    in().touchDown(1, g().screenOf(body));
    g().frames(1);
    Vec2 mid{1.0f, 1.0f};
    in().touchMove(1, g().screenOf(mid));
    g().frames(1);
    in().touchDown(2, g().screenOf(Vec2{7.0f, -3.0f}));
    g().frames(1);
    in().touchMove(1, g().screenOf(Vec2{-5.0f, -2.0f}));
    g().frames(60);
    EXPECT_NEAR(body->position().x, mid.x, 1e-3f);
    EXPECT_NEAR(body->position().y, mid.y, 1e-3f);
}

TEST_F(PieceInput, ChapterOneLayerRuleFromLevelThree) {
    struct Case {
        int chapter, lv;
        bool reset;
    };
    for (Case c : {Case{1, 2, false}, Case{1, 3, true}, Case{1, 12, true}, Case{2, 3, false}}) {
        game.reset();
        game = std::make_unique<Game>();
        game->loadTemplateAs("Prefabs/samples/cup", c.chapter, c.lv);
        game->frames(1);
        body = game->object("cupBody");
        setOrder(body, 4);  // the layer button moved it
        tap(g().screenOf(body));
        EXPECT_EQ(order(body), c.reset ? 2 : 4) << c.chapter << "-" << c.lv;
    }
}

TEST_F(PieceInput, LayerButtonCyclesOneToFour) {
    // Pressed as a player does: a tap on the button, which the scene binds to SwapLayer.
    g().e().scene().findPath("Main/Canvas/Title")->setActive(false);
    g().flow().SetGamePlayActive(true);
    g().frames(1);
    GameObject* button = g().e().scene().findPath("Main/Canvas/PlayUI/BtnLayer");
    ASSERT_NE(button, nullptr);
    const Aabb2 r = g().e().ui().screenRect(*button);
    const Vec2 centre = (r.min + r.max) * 0.5f;
    const int untouched = order(body);
    tap(centre);  // no piece touched yet: nothing
    EXPECT_EQ(order(body), untouched);
    tap(g().screenOf(body));
    for (auto [from, to] : {std::pair{4, 1}, std::pair{0, 1}, std::pair{2, 3}, std::pair{3, 4}}) {
        setOrder(body, from);
        tap(centre);
        EXPECT_EQ(order(body), to) << from;
    }
}

TEST_F(PieceInput, MouseDragsAndASpaceClickDoesNotPick) {
    Input& i = in();
    i.mouseDown(0, g().screenOf(body));
    g().frames(1);
    i.mouseMove(g().screenOf(Vec2{-2.0f, 1.0f}));
    g().frames(1);
    i.mouseUp(0, g().screenOf(Vec2{-2.0f, 1.0f}));
    g().frames(30);
    EXPECT_NEAR(body->position().x, -2.0f, 1e-3f);
    EXPECT_EQ(pm().lastObj, body);

    i.keyDown(Key::Space);
    i.mouseDown(0, g().screenOf(saucer));
    g().frames(1);
    EXPECT_EQ(pm().curObjSelected, nullptr);
    EXPECT_EQ(pm().lastObj, body);
    i.mouseUp(0, g().screenOf(saucer));
    i.keyUp(Key::Space);
    g().frames(2);
}

TEST_F(PieceInput, SelectingBlinksAndTheNextSelectionRestoresTheColour) {
    tap(g().screenOf(body));
    g().seconds(1.0);
    float alpha = body->getComponent<SpriteRenderer>()->color().a;
    EXPECT_LT(alpha, 0.95f);
    EXPECT_GT(alpha, 0.5f);
    tap(g().screenOf(saucer));
    EXPECT_EQ(body->getComponent<SpriteRenderer>()->color(), Color::white());
}

TEST_F(PieceInput, APressThatBeginsOnAPlayButtonPicksNothingUnderIt) {
    // The layer button lies over the saucer; the keyword label, made to catch the pointer, over
    // the cup's body. Only the button keeps the piece under it from being picked.
    g().flow().SetGamePlayActive(true);
    UISystem& ui = g().e().ui();
    GameObject* button = g().object("BtnLayer");
    GameObject* label = g().object("TxtKeyWord");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(label, nullptr);
    label->getComponent<Text>()->raycastTarget = true;
    const Vec2 onButton = ui.screenRect(*button).center();
    const Vec2 onLabel = ui.screenRect(*label).center();
    saucer->setPosition({pm().ScreenToWorld(onButton), 0});
    body->setPosition({pm().ScreenToWorld(onLabel), 0});
    g().frames(1);
    ASSERT_EQ(pm().PickPiece(onButton), saucer);
    ASSERT_EQ(ui.raycastAll(onLabel).front(), label);

    in().touchDown(1, onButton);
    g().frames(1);
    EXPECT_EQ(pm().curObjSelected, nullptr) << "a finger on the button";
    in().touchUp(1, onButton);
    g().frames(1);
    in().mouseDown(0, onButton);
    g().frames(1);
    EXPECT_EQ(pm().curObjSelected, nullptr) << "the mouse on the button";
    in().mouseUp(0, onButton);
    g().frames(1);
    EXPECT_EQ(pm().lastObj, nullptr);

    in().touchDown(1, onLabel);
    g().frames(1);
    EXPECT_EQ(pm().curObjSelected, body) << "the keyword label does not block";
    in().touchUp(1, onLabel);
    g().frames(1);
    in().mouseDown(0, onLabel);
    g().frames(1);
    EXPECT_EQ(pm().curObjSelected, body);
    in().mouseUp(0, onLabel);
    g().frames(1);
}

TEST_F(PieceInput, APieceGlidesAfterTheFingerAtNinetyUnitsASecondAndLandsExactly) {
    // The finger jumps ahead and lifts a frame later; the piece glides on after it, 1.5 units a
    // frame. 4.8 units: the glide after the lift stops 0.3 short and the next frame lands it;
    // 4.52: it stops 0.02 short, near enough to land at once.
    struct Case {
        float distance;
        std::vector<float> travelled;  // after the move frame, the lift frame, ...
    };
    for (const Case& c : {Case{4.8f, {1.5f, 3.0f, 4.5f, 4.8f, 4.8f}}, Case{4.52f, {1.5f, 3.0f, 4.52f, 4.52f}},
                          Case{0.9f, {0.9f, 0.9f}}}) {
        SetUp();
        ASSERT_FLOAT_EQ(90 * g().e().time().deltaTime, 1.5f);
        const Vec2 from = body->position().xy();
        const Vec2 to = from - Vec2{c.distance, 0};
        in().touchDown(1, g().screenOf(from));
        g().frames(1);
        in().touchMove(1, g().screenOf(to));
        for (std::size_t i = 0; i < c.travelled.size(); ++i) {
            if (i == 1) in().touchUp(1, g().screenOf(to));
            g().frames(1);
            EXPECT_NEAR(from.x - body->position().x, c.travelled[i], 2e-4f) << c.distance << " frame " << i;
            EXPECT_NEAR(body->position().y, from.y, 2e-4f);
        }
        EXPECT_EQ(pm().objMove, nullptr);
    }
}

TEST_F(PieceInput, ChapterOneReleaseOutsideTheFramePutsTheLayerBack) {
    struct Case {
        Vec2 drop;
        bool layerBack;
    };
    // Inside the frame the piece keeps the layer the layer button gave it while it was held.
    for (Case c : {Case{{6.0f, 2.5f}, true}, Case{{-3.0f, 0.0f}, false}}) {
        game.reset();
        game = std::make_unique<Game>();
        game->loadTemplateAs("Prefabs/samples/cup", 1, 5);
        game->frames(1);
        body = game->object("cupBody");
        const int origin = body->getComponent<MoveableObj>()->originLayer;
        in().touchDown(1, g().screenOf(body));
        g().frames(1);
        ASSERT_EQ(pm().curObjSelected, body);
        pm().SwapLayer();  // the layer button, pressed while the piece is held
        ASSERT_NE(order(body), origin);
        const int raised = order(body);
        in().touchMove(1, g().screenOf(c.drop));
        g().frames(1);
        in().touchUp(1, g().screenOf(c.drop));
        g().frames(30);
        EXPECT_EQ(order(body), c.layerBack ? origin : raised) << c.drop.x;
    }
}

}  // namespace
}  // namespace velmora::test
