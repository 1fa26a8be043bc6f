// The guided first levels, played through the input layer on the shipped content.
#include <cmath>

#include "flow/flow_fixture.h"
#include "platform/input.h"
#include "support/game_fixture.h"

#include "platform/sprite_renderer.h"

namespace velmora::test {
namespace {

void dropOnMarker(Game& g, GameObject* piece, GameObject* marker) {
    g.dragTouch(1, g.screenOf(piece), g.screenOf(marker->position().xy()), 12);
    g.seconds(0.6);
}

GameObject* markerNamed(Game& g, const std::string& name) {
    for (const ObjectHandle& m : g.pm().goSolution)
        if (m->name() == name) return m.get();
    return nullptr;
}

// Level 1: the cup's body dropped on its place moves the hints on to the second step and lifts the
// tutorial's second piece above the others; another piece dropped first changes nothing.
TEST(Tutorial, LevelOneMovesOnToTheSecondStepWhenTheBodyLands) {
    Game g;
    g.load(1, 1);
    g.frames(1);
    LevelScript& l = *g.pm().levelScriptCur;
    ASSERT_GE(l.TutorialObj.size(), 2u);
    GameObject* second = l.TutorialObj[1].get();
    GameObject* body = g.object("cupBody");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(l.step1, nullptr);
    ASSERT_NE(l.step2, nullptr);
    ASSERT_TRUE(l.step1->activeSelf());
    const int layerBefore = second->getComponent<SpriteRenderer>()->sortingOrder();
    ASSERT_NE(layerBefore, 12);
    if (second != body) {
        dropOnMarker(g, second, markerNamed(g, second->name()));
        EXPECT_TRUE(l.step1->activeSelf()) << "only the body moves the hints on";
        EXPECT_FALSE(l.step2->activeSelf());
    }
    dropOnMarker(g, body, markerNamed(g, "cupBody"));
    EXPECT_FALSE(l.step1->activeSelf());
    if (l.step1_2) EXPECT_FALSE(l.step1_2->activeSelf());
    if (!l.isPlayedWinEffect) {
        EXPECT_TRUE(l.step2->activeSelf());
        if (l.step2_2) EXPECT_TRUE(l.step2_2->activeSelf());
    }
    EXPECT_EQ(second->getComponent<SpriteRenderer>()->sortingOrder(), 12);
}

TEST(Tutorial, LevelTwoFreesTheSecondPillOnlyAfterTheFirstDrop) {
    Game g;
    g.load(1, 2);
    g.frames(1);
    LevelScript& l = *g.pm().levelScriptCur;
    ASSERT_GE(l.TutorialObj.size(), 2u);
    GameObject* pill1 = l.TutorialObj[1].get();
    GameObject* pill2 = g.object("pill2");
    ASSERT_NE(pill1, nullptr);
    ASSERT_NE(pill2, nullptr);
    ASSERT_NE(l.step1, nullptr);
    ASSERT_NE(l.step2, nullptr);
    EXPECT_NE(pill1->tag(), "Moveable");
    EXPECT_TRUE(l.step1->activeSelf());
    EXPECT_FALSE(l.step2->activeSelf());

    // The untagged piece cannot be picked yet.
    g.dragTouch(1, g.screenOf(pill1), g.screenOf(Vec2{-3, 0}), 6);
    EXPECT_NE(g.pm().lastObj, pill1);

    Vec2 pill1Start = pill1->position().xy();
    dropOnMarker(g, pill2, markerNamed(g, "pill2"));
    EXPECT_EQ(pill1->tag(), "Moveable");
    EXPECT_EQ(pill1->getComponent<SpriteRenderer>()->sortingOrder(), 11);
    EXPECT_FALSE(l.step1->activeSelf());
    EXPECT_TRUE(l.step2->activeSelf());
    ASSERT_NE(l.step2_2, nullptr);
    EXPECT_TRUE(l.step2_2->activeSelf());
    EXPECT_EQ(pill1->position().xy(), pill1Start);

    // Dropping pill 1 anywhere in the frame glides it onto the first marker's place.
    g.dragTouch(1, g.screenOf(pill1), g.screenOf(Vec2{-5.5f, 2.0f}), 12);
    g.seconds(0.6);
    GameObject* first = l.goSolution[0].get();
    EXPECT_NEAR(pill1->position().x, first->position().x, 1e-3f);
    EXPECT_NEAR(pill1->position().y, first->position().y, 1e-3f);
    EXPECT_FALSE(l.step2->activeSelf());
    ASSERT_NE(l.step3, nullptr);
    EXPECT_TRUE(l.step3->activeSelf());
    ASSERT_NE(l.step3_2, nullptr);
    EXPECT_TRUE(l.step3_2->activeSelf());
}

TEST(Tutorial, WinningLevelOneClearsTheTutorialObjects) {
    Game g;
    g.load(1, 1);
    g.frames(1);
    LevelScript& l = *g.pm().levelScriptCur;
    EXPECT_TRUE(g.pm().veil->activeInHierarchy());
    for (const char* name : {"cupBody", "saucer", "cupHandle"})
        dropOnMarker(g, g.object(name), markerNamed(g, name));
    g.seconds(1.5);
    EXPECT_TRUE(l.isPlayedWinEffect);
    EXPECT_FALSE(g.pm().veil->activeSelf());
    for (const ObjectHandle& o : {l.step1, l.step1_2, l.step2, l.step2_2, l.Frame}) {
        if (o) {
            EXPECT_FALSE(o->activeSelf()) << o->name();
        }
    }
}

TEST(Tutorial, WinningLevelTwoClearsTheTutorialObjects) {
    Game g;
    g.load(1, 2);
    g.frames(1);
    LevelScript& l = *g.pm().levelScriptCur;
    dropOnMarker(g, g.object("pill2"), markerNamed(g, "pill2"));  // the second step shows
    ASSERT_TRUE(l.step2->activeSelf());
    for (auto& m : g.pm().goSolution) {
        GameObject* piece = g.pm().objCurLevel->find(m->name());
        if (!piece) continue;
        piece->setPosition(m->position());
        piece->setAngle(m->angle());
    }
    g.pm().CheckDraggedToFrame(g.object("pill2"), true);
    ASSERT_EQ(GlobalVar::chapters[0].lv[1].state, STATE::PASSED);
    EXPECT_FALSE(g.pm().veil->activeSelf());
    for (GameObject* o : {l.step1.get(), l.step1_2.get(), l.step2.get(), l.step2_2.get(), l.step3.get(),
                          l.step3_2.get(), l.Frame.get()}) {
        if (o) {
            EXPECT_FALSE(o->activeSelf()) << o->name();
        }
    }
}

}  // namespace
}  // namespace velmora::test

namespace velmora::test {
namespace {

Text* bubbleText(const ObjectHandle& bubble) {
    GameObject* t = bubble ? bubble->find("Text") : nullptr;
    return t ? t->getComponent<Text>() : nullptr;
}

// A new Japanese player from the title's Play through both guided levels, every step by touches:
// the hints move on only with the right drops, speak the player's language, and are cleared
// (with the veil and the frame) at each win; the popup's Next leads from the first to the second.
TEST(Tutorial, ANewPlayerIsGuidedThroughBothLevelsByTouches) {
    TempDir dir;
    GameOptions o;
    o.dataDir = dir.str();
    o.systemLanguage = "ja_JP.UTF-8";
    Flow f(o);
    Game& g = f.g;
    f.tap("Canvas/Title/BtnPlay");
    g.seconds(1.2);
    ASSERT_NE(g.pm().levelScriptCur, nullptr);
    LevelScript* l = g.pm().levelScriptCur.get();
    ASSERT_EQ(l->chapter, 1);
    ASSERT_EQ(l->lv, 1);
    EXPECT_TRUE(f.shown("Canvas/PlayUI"));
    EXPECT_TRUE(g.pm().veil->activeInHierarchy());
    ASSERT_TRUE(l->step1 && l->step1_2 && l->step2 && l->step2_2 && l->Frame && l->canvas2);
    EXPECT_TRUE(l->step1->activeSelf());
    EXPECT_TRUE(l->Frame->activeSelf());
    ASSERT_NE(bubbleText(l->step1_2), nullptr);
    EXPECT_EQ(bubbleText(l->step1_2)->text, "カップを枠の中へドラッグしよう");
    EXPECT_EQ(bubbleText(l->step1_2)->font, "NotoSansCJKjp-Regular");

    // Level 1: a drop outside the frame, then the handle, leave the first step up.
    GameObject* body = g.object("cupBody");
    ASSERT_NE(body, nullptr);
    g.dragTouch(1, g.screenOf(body), g.screenOf(body) + Vec2{0, 40}, 6);
    g.seconds(0.6);
    EXPECT_TRUE(l->step1->activeSelf()) << "a drop outside the frame runs no hook";
    dropOnMarker(g, g.object("cupHandle"), markerNamed(g, "cupHandle"));
    EXPECT_TRUE(l->step1->activeSelf());
    EXPECT_FALSE(l->step2->activeSelf());
    dropOnMarker(g, body, markerNamed(g, "cupBody"));
    EXPECT_FALSE(l->step1->activeSelf());
    EXPECT_FALSE(l->step1_2->activeSelf());
    EXPECT_TRUE(l->step2->activeSelf());
    EXPECT_EQ(bubbleText(l->step2_2)->text, "次は取っ手をつけよう");
    dropOnMarker(g, g.object("saucer"), markerNamed(g, "saucer"));
    g.seconds(0.5);
    ASSERT_TRUE(l->isPlayedWinEffect);
    EXPECT_FALSE(g.pm().veil->activeSelf());
    for (const ObjectHandle& h : {l->step1, l->step1_2, l->step2, l->step2_2, l->Frame})
        EXPECT_FALSE(h->activeSelf()) << h->name();
    // The second canvas praises the finished picture.
    EXPECT_TRUE(l->canvas2->gameObject()->activeSelf());
    Text* praise = bubbleText(l->canvas2->gameObject()->find("done"));
    ASSERT_NE(praise, nullptr);
    EXPECT_EQ(praise->text, "よくできました！");

    // The win popup's Next loads the second guided level.
    g.seconds(1.5);
    ASSERT_TRUE(f.shown("Canvas/PanelWin"));
    f.tap("Canvas/PanelWin/Card/Buttons/BtnNext");
    g.seconds(1.5);
    ASSERT_NE(g.pm().levelScriptCur, nullptr);
    l = g.pm().levelScriptCur.get();
    ASSERT_EQ(l->lv, 2);
    EXPECT_TRUE(g.pm().veil->activeSelf());
    ASSERT_TRUE(l->step1 && l->step2 && l->step3 && l->step3_2 && l->Frame);
    EXPECT_TRUE(l->step1->activeSelf());
    GameObject* pill1 = l->TutorialObj[1].get();
    GameObject* pill2 = g.object("pill2");
    ASSERT_TRUE(pill1 && pill2);

    // Level 2: the second pill cannot be taken before the first is in.
    const Vec2 pill1Start = pill1->position().xy();
    g.dragTouch(1, g.screenOf(pill1), g.screenOf(markerNamed(g, "pill1")->position().xy()), 8);
    g.seconds(0.6);
    EXPECT_EQ(pill1->position().xy(), pill1Start);
    EXPECT_TRUE(l->step1->activeSelf());
    dropOnMarker(g, pill2, markerNamed(g, "pill2"));
    EXPECT_EQ(pill1->tag(), "Moveable");
    EXPECT_TRUE(l->step2->activeSelf());
    EXPECT_FALSE(l->step3->activeSelf());
    dropOnMarker(g, pill2, markerNamed(g, "pill2"));  // a second drop moves nothing on
    EXPECT_TRUE(l->step2->activeSelf());
    EXPECT_FALSE(l->step3->activeSelf());
    dropOnMarker(g, pill1, markerNamed(g, "pill1"));
    EXPECT_FALSE(l->step2->activeSelf());
    EXPECT_TRUE(l->step3->activeSelf());
    EXPECT_EQ(bubbleText(l->step3_2)->text, "回転をタップしてまっすぐにしよう");
    ASSERT_FALSE(l->isPlayedWinEffect) << "the pill still lies turned";

    // A quarter turn by one finger circling it (beside the pieces, as a player would) sets it
    // upright; the win's clean-up of level 2 is in WinningLevelTwoClearsTheTutorialObjects.
    Input& in = g.e().input();
    const Vec2 c = pill1->position().xy();
    auto around = [&](float deg) {
        const float a = deg * 3.14159265f / 180.0f;
        return g.screenOf(c + Vec2{1.8f * std::cos(a), 1.8f * std::sin(a)});
    };
    in.touchDown(2, around(0));
    g.frames(2);
    for (int i = 1; i <= 9; ++i) {
        in.touchMove(2, around(10.0f * i));
        g.frames(1);
    }
    g.frames(3);
    in.touchUp(2, around(90));
    g.seconds(0.5);
    ASSERT_FALSE(l->isPlayedWinEffect);
    EXPECT_NEAR(std::fmod(pill1->angle() + 360.0f, 180.0f), 0.0f, 1.0f) << "at " << c.x << "," << c.y;
}

}  // namespace
}  // namespace velmora::test
