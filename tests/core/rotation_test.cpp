// Rotation gestures through the input layer: one finger, two fingers, the mouse, the guide.
#include "support/game_fixture.h"

#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "platform/ui.h"
#include "state/catalogue.h"
#include "state/global_var.h"

namespace velmora::test {
namespace {

class Rotation : public ::testing::Test {
protected:
    void start(int chapter, int lv) {
        game.reset();
        game = std::make_unique<Game>();
        game->loadTemplateAs("Prefabs/samples/cup", chapter, lv);
        game->frames(1);
        body = game->object("cupBody");
        body->setAngle(0);
        // Touch the body once so it is the piece the gestures turn.
        in().touchDown(1, game->screenOf(body));
        game->frames(1);
        in().touchUp(1);
        game->frames(2);
        ASSERT_EQ(pm().lastObj, body);
    }
    PlayManagerScript& pm() { return game->pm(); }
    Input& in() { return game->e().input(); }
    Vec2 beside(Vec2 offset) { return game->screenOf(body->position().xy() + offset); }

    std::unique_ptr<Game> game;
    GameObject* body = nullptr;
};

TEST_F(Rotation, OneFingerKnobTurnsNinetyDegrees) {
    start(2, 1);
    in().touchDown(1, beside({2, 0}));
    game->frames(1);
    in().touchMove(1, beside({2, 1}));
    game->frames(1);
    in().touchMove(1, beside({0, 2}));
    game->frames(1);
    EXPECT_NEAR(body->angle(), 90.0f, 0.01f);
    ASSERT_NE(pm().objCircleTemp, nullptr);
    EXPECT_EQ(pm().objCircleTemp->parent(), body);
    in().touchUp(1);
    game->frames(1);
    EXPECT_EQ(pm().objCircleTemp, nullptr);  // removed at release
}

TEST_F(Rotation, AOneFingerTurnLiftedOverAButtonEndsThere) {
    start(2, 1);
    // The play screen as a level shows it, its buttons over the field.
    game->e().scene().findPath("Main/Canvas/Title")->setActive(false);
    game->flow().SetGamePlayActive(true);
    game->frames(1);
    GameObject* layerButton = game->e().scene().findPath("Main/Canvas/PlayUI/BtnLayer");
    const Vec2 onButton = game->e().ui().screenRect(*layerButton).center();
    in().touchDown(1, beside({2, 0}));
    game->frames(1);
    in().touchMove(1, beside({0, 2}));
    game->frames(1);
    ASSERT_NEAR(body->angle(), 90.0f, 0.01f);
    ASSERT_NE(pm().objCircleTemp, nullptr);
    in().touchMove(1, onButton);
    game->frames(1);
    const int beforeLift = pm().checkCount;
    in().touchUp(1);
    game->frames(2);
    EXPECT_EQ(pm().objCircleTemp, nullptr);  // the guide goes with the gesture
    EXPECT_GT(pm().checkCount, beforeLift);  // and the turn is checked, as at any release
}

TEST_F(Rotation, TwoFingersTurnTwiceTheTwist) {
    start(2, 1);
    // Fingers away from any piece, a few units apart.
    Vec2 c = game->screenOf(Vec2{-4.0f, 2.0f});
    float r = 120;
    in().touchDown(1, c + Vec2{-r, 0});
    in().touchDown(2, c + Vec2{r, 0});
    game->frames(1);
    float a = 10 * kDegToRad;
    // Screen y grows downwards: a counter-clockwise twist lifts the right finger.
    in().touchMove(1, c + Vec2{-r * std::cos(a), r * std::sin(a)});
    in().touchMove(2, c + Vec2{r * std::cos(a), -r * std::sin(a)});
    game->frames(1);
    EXPECT_NEAR(body->angle(), 20.0f, 0.05f);
}

TEST_F(Rotation, FingerOnARoratecShapeTurnsNothing) {
    start(2, 1);
    GameObject* knob = body->addChild("roratec_knob");
    knob->setLocalPosition({2.0f, 0, 0});
    knob->addComponent<CircleCollider2D>()->setRadius(0.4f);
    in().touchDown(1, beside({2, 0}));
    game->frames(1);
    in().touchMove(1, beside({0, 2}));
    game->frames(1);
    EXPECT_NEAR(body->angle(), 0.0f, 0.01f);
}

TEST_F(Rotation, RotateButtonAnimatesAndTurnsOnlyOnceTheFingerLeavesIt) {
    start(2, 1);
    GameObject* btn = pm().coBtnRorate->gameObject();
    Vec2 onBtn = game->screenOf(btn);
    in().touchDown(1, onBtn);
    game->frames(1);
    EXPECT_EQ(pm().aniBtnRorate->currentState(), "BtnRoratePressed");
    in().touchMove(1, onBtn + Vec2{5, 0});
    game->frames(1);
    EXPECT_NEAR(body->angle(), 0.0f, 0.01f);
    EXPECT_EQ(pm().aniBtnRorate->currentState(), "BtnRoratePressed") << "held on the button";
    in().touchUp(1, onBtn);
    game->frames(1);
    EXPECT_EQ(pm().aniBtnRorate->currentState(), "normal");
}

TEST_F(Rotation, MouseWithSpaceTurnsTheLastPieceInsteadOfPicking) {
    start(2, 1);
    GameObject* saucer = game->object("saucer");
    in().keyDown(Key::Space);
    Vec2 right = beside({2, 0});
    in().mouseDown(0, right);
    game->frames(1);
    in().mouseMove(beside({0, 2}));
    game->frames(1);
    EXPECT_NEAR(body->angle(), 90.0f, 0.01f);
    EXPECT_EQ(pm().lastObj, body);
    EXPECT_NE(pm().lastObj, saucer);
    in().mouseUp(0, beside({0, 2}));
    in().keyUp(Key::Space);
    game->frames(1);
}

TEST_F(Rotation, NoGestureInChapterOneLevelOne) {
    for (int lv : {1, 2}) {
        start(1, lv);
        in().touchDown(1, beside({2, 0}));
        game->frames(1);
        in().touchMove(1, beside({0, 2}));
        game->frames(1);
        in().touchUp(1);
        game->frames(1);
        EXPECT_NEAR(body->angle(), lv == 1 ? 0.0f : 90.0f, 0.01f) << "level " << lv;
    }
}

TEST_F(Rotation, GuideScalesToThePieceSprite) {
    start(2, 1);
    auto pieceSprite = std::make_shared<Sprite>();
    pieceSprite->size = {2, 1};
    auto guideSprite = std::make_shared<Sprite>();
    guideSprite->size = {1, 1};
    body->getComponent<SpriteRenderer>()->setSprite(pieceSprite);
    pm().objCircle->getComponent<SpriteRenderer>()->setSprite(guideSprite);
    pm().EnableCircleGuild(body);
    ASSERT_NE(pm().objCircleTemp, nullptr);
    EXPECT_NEAR(pm().objCircleTemp->localScale().x, 2.2f, 1e-5f);
    EXPECT_NEAR(pm().objCircleTemp->localScale().y, 2.2f, 1e-5f);
    EXPECT_TRUE(pm().objCircleTemp->activeInHierarchy());
    GameObject* first = pm().objCircleTemp.get();
    pm().EnableCircleGuild(body);  // one guide at a time
    EXPECT_EQ(pm().objCircleTemp, first);
}

TEST_F(Rotation, StaggeredFingersTwistAndLiftingOneEndsTheGesture) {
    // complete: the twist finishes the picture, else the saucer is still out of place.
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "picture complete" : "saucer out of place");
        start(2, 1);
        for (auto& m : pm().goSolution) {
            GameObject* piece = game->object(m->name());
            piece->setPosition(m->position());
            piece->setAngle(0);
        }
        if (!complete) game->object("saucer")->setPosition({7.0f, -1.0f, 0});
        body->setAngle(320);  // off by 40 degrees
        game->frames(1);
        auto won = [] { return GlobalVar::chapters[1].lv[0].state == STATE::PASSED; };
        ASSERT_FALSE(won());

        // One finger first, the second a frame later; only the second moves, around the first.
        const float r = 120;
        const Vec2 pivot = game->screenOf(Vec2{5.0f, 1.5f}) - Vec2{r, 0};
        in().touchDown(1, pivot);
        game->frames(1);
        in().touchDown(2, pivot + Vec2{2 * r, 0});
        game->frames(1);
        for (int deg : {5, 10, 15, 20}) {
            const float a = static_cast<float>(deg) * kDegToRad;
            // Screen y grows downwards: a counter-clockwise twist lifts the moving finger.
            in().touchMove(2, pivot + Vec2{2 * r * std::cos(a), -2 * r * std::sin(a)});
            game->frames(1);
        }
        EXPECT_NEAR(deltaAngle(body->angle(), 0), 0.0f, 0.05f);
        EXPECT_NE(pm().objCircleTemp, nullptr);
        EXPECT_FALSE(won()) << "turning alone never wins";

        // Lifting the moving finger ends the gesture: the guide goes and the picture is checked.
        in().touchUp(2);
        game->frames(2);
        EXPECT_EQ(pm().objCircleTemp, nullptr);
        EXPECT_EQ(won(), complete);

        // The finger left on the screen turns nothing.
        if (!complete) {
            in().touchMove(1, pivot + Vec2{0, -r});
            game->frames(1);
            in().touchMove(1, pivot + Vec2{r, -2 * r});
            game->frames(1);
            EXPECT_NEAR(deltaAngle(body->angle(), 0), 0.0f, 0.05f);
        }
        in().touchUp(1);
        game->frames(1);
    }
}

}  // namespace
}  // namespace velmora::test
