// Level set-up, piece and marker origins, and the controller's frame order.
#include <thread>

#include "support/cup_level.h"
#include "support/game_fixture.h"

#include "core/progess_bar.h"
#include "flow/life_time_puzzle.h"
#include "platform/sprite_renderer.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "services/bridge.h"
#include "state/global_var_define.h"
#include "ui/localization_manager.h"

namespace velmora::test {
namespace {

// Creates the sample cup template as if it were (chapter, lv): the loader writes the numbers
// into the template before creating the level object.
GameObject* loadAs(Game& g, int chapter, int lv, int dragAmount = -1, bool daily = false) {
    GameObject* tmpl = g.e().resources().loadTemplate("Prefabs/samples/cup");
    auto* ls = tmpl->getComponent<LevelScript>();
    ls->chapter = chapter;
    ls->lv = lv;
    // Chapter, level, drag amount and daily flag are written to the template itself, so that
    // instantiate copies them. The drag amount and the daily flag are put back afterwards and do
    // not stay on the template.
    int oldDrag = ls->dragAmount;
    bool oldDaily = ls->isDailyLV;
    // A drag amount of 0 is a real case, so -1 is the value that means "keep the template's own".
    if (dragAmount >= 0) ls->dragAmount = dragAmount;
    ls->isDailyLV = daily;
    // The level before goes first, so a test can call this several times on one Game to move from
    // level to level.
    if (g.pm().objCurLevel) g.e().scene().destroy(g.pm().objCurLevel.get());
    // Set-up runs inside instantiate: tests read the preferences and the controller right after
    // this helper returns, without running a frame.
    GameObject* root = g.e().scene().instantiate(*tmpl, g.pm().gamePlayRoot.get());
    ls->dragAmount = oldDrag;
    ls->isDailyLV = oldDaily;
    return root;
}

TEST(LevelSetup, RegistersWithControllerAndShowsKeyword) {
    Game g;
    GameObject* root = g.loadTemplateAs("Prefabs/samples/cup", 1, 1);
    PlayManagerScript& pm = g.pm();
    EXPECT_EQ(pm.objCurLevel, root);
    ASSERT_NE(pm.levelScriptCur, nullptr);
    EXPECT_EQ(pm.levelScriptCur->chapter, 1);
    EXPECT_EQ(pm.levelScriptCur->lv, 1);
    ASSERT_EQ(pm.goSolution.size(), 3u);
    EXPECT_EQ(pm.goSolution[0]->name(), "cupBody");
    // The controller's solution list holds the markers under the level's own Solution group, not
    // the pieces of the same names.
    EXPECT_EQ(pm.goSolution[0]->parent(), root->find("Solution"));
    EXPECT_EQ(pm.keyWord->text, "Cup");
    EXPECT_EQ(pm.keyWord->fontStyle, FontStyle::Normal);
    EXPECT_EQ(pm.lastObj, nullptr);
    EXPECT_EQ(pm.hintPressed, 0);
}

TEST(LevelSetup, DragIconsFollowDragAmount) {
    struct Case {
        int drag;
        int shown;
    };
    // The amount is capped by the icons there are: 9 drags still show 5 icons, and 0 shows none.
    for (Case c : {Case{0, 0}, Case{3, 3}, Case{5, 5}, Case{9, 5}}) {
        Game g;
        loadAs(g, 2, 1, c.drag);
        int shown = 0;
        for (const ObjectHandle& icon : g.pm().swipeManager->swipes) shown += icon->activeSelf() ? 1 : 0;
        EXPECT_EQ(shown, c.shown) << "dragAmount " << c.drag;
    }
}

// What a level's set-up shows depends on the level alone, not on what the level before left.
TEST(LevelSetup, TheHintBadgeAndPictureFollowEachNewLevel) {
    Game g;
    g.frames(2);  // the finished pictures are attached in the frame after start-up
    PlayManagerScript& pm = g.pm();
    loadAs(g, 1, 1);
    ASSERT_FALSE(pm.imageVideoHint->activeSelf());
    auto* rect = pm.imageHint->getComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    // Spoils the size and the badge's alpha on purpose, as an earlier level could leave them. The
    // checks after the second load hold only if set-up writes both again.
    rect->sizeDelta = {1, 1};
    auto* badge = pm.imageVideoHint->getComponent<Image>();
    Color faded = badge->color();
    faded.a = 0.3f;
    badge->setColor(faded);
    loadAs(g, 1, 4);
    EXPECT_TRUE(pm.imageVideoHint->activeSelf());
    EXPECT_FLOAT_EQ(badge->color().a, 1.0f);
    // The hint frame holds the level's finished picture at the picture's own size.
    auto* hint = pm.imageHint->getComponent<Image>();
    ASSERT_NE(hint, nullptr);
    // The tables count from 0, so level 1-4 is chapters[0].lv[3].
    const SpriteRef& picture = GlobalVar::chapters[0].lv[3].resultSprite;
    ASSERT_TRUE(picture);
    EXPECT_EQ(hint->sprite, picture);
    // Rules out a picture that is itself 1 by 1, for which the size check below would pass even if
    // set-up had left the spoiled size alone.
    EXPECT_NE(hint->nativeSize(), (Vec2{1, 1}));
    EXPECT_EQ(rect->sizeDelta, hint->nativeSize());
}

TEST(LevelSetup, TutorialLevelsOfChapterOne) {
    struct Case {
        int chapter, lv;
        bool veil, badge, countdown, flicker;
    };
    // Levels 1-1 and 1-2 have the veil and no countdown; 1-3 starts the countdown and is the one
    // case whose progress background flickers; 1-4 and 2-1 have the badge instead of the flicker.
    const Case cases[] = {
        {1, 1, true, false, false, false}, {1, 2, true, false, false, false},
        {1, 3, false, false, true, true},  {1, 4, false, true, true, false},
        {2, 1, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " level " << c.lv);
        // A new Game for each case, so no veil, tween or countdown carries over from the case
        // before.
        Game g;
        loadAs(g, c.chapter, c.lv);
        PlayManagerScript& pm = g.pm();
        EXPECT_EQ(pm.veil->activeSelf(), c.veil);
        EXPECT_EQ(pm.imageVideoHint->activeSelf(), c.badge);
        if (c.badge) {
            EXPECT_FLOAT_EQ(pm.imageVideoHint->getComponent<Image>()->color().a, 1.0f);
        }
        GameObject* bg = pm.progessBar->gameObject()->find("ImageProgressBg");
        auto* flicker = bg->getComponent<TweenAnimation>();
        ASSERT_NE(flicker, nullptr);
        EXPECT_EQ(flicker->isPlaying(), c.flicker);
        if (!c.flicker) {
            // A background that does not flicker must also be at full white, not stopped part-way
            // through a fade.
            EXPECT_EQ(bg->getComponent<SpriteRenderer>()->color(), Color::white());
        }
        EXPECT_FALSE(pm.suggestHint->activeSelf());
        // The suggest-hint countdown shows the hint pointer once it runs out.
        g.seconds(61);
        EXPECT_EQ(pm.suggestHint->activeSelf(), c.countdown);
    }
}

TEST(LevelSetup, CurrentAndFurthestLevelKeys) {
    Game g;
    auto& prefs = g.prefs();
    loadAs(g, 1, 30);
    EXPECT_EQ(prefs.getInt("MAX_CHAPTER"), 1);
    EXPECT_EQ(prefs.getInt("MAX_LV"), 30);
    // The chapter is compared before the level: 2-1 is further than 1-30, so MAX_LV drops from 30
    // to 1.
    loadAs(g, 2, 1);
    EXPECT_EQ(prefs.getInt("MAX_CHAPTER"), 2);
    EXPECT_EQ(prefs.getInt("MAX_LV"), 1);
    // Drops the events of the first two loads, so the list checked at the end belongs to the load
    // of 1-5 alone.
    g.e().analytics().clear();
    loadAs(g, 1, 5);
    EXPECT_EQ(prefs.getInt("MAX_CHAPTER"), 2);
    EXPECT_EQ(prefs.getInt("MAX_LV"), 1);
    // The current-level keys count from 0, unlike the MAX keys: 1-5 is stored as chapter 0, level
    // 4. Each chapter has its own level key, so chapter 2's still holds the 0 written by loading
    // 2-1.
    EXPECT_EQ(prefs.getInt("CHAPTER_CURRENT_PLAYING"), 0);
    EXPECT_EQ(prefs.getInt("LV_CURRENT_PLAYING0"), 4);
    EXPECT_EQ(prefs.getInt("LV_CURRENT_PLAYING1"), 0);
    EXPECT_EQ(GlobalVar::curChapterPlaying, 0);
    EXPECT_EQ(GlobalVar::chapters[0].curLvPlaying, 4);
    std::vector<std::string> names;
    for (auto& ev : g.e().analytics().events())
        if (!ev.isUserProperty) names.push_back(ev.name);
    // Event names count from 1. Going back to 1-5 reports it as the last level but still names 2-1
    // as the furthest, in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"last_chapter_1_level_5", "max_chapter_2_level_1"}));
}

TEST(LevelSetup, DailyPuzzleStartsTimerAndNeverSpendsAHeart) {
    Game g;
    // Hearts are switched on, so the missing heart check below is due to the daily flag and not to
    // this setting.
    Bridge::instance->isUseHeart = true;
    loadAs(g, 12, 1, -1, /*daily=*/true);
    auto lines = log::lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CheckHeartEnough"), 0);
    EXPECT_TRUE(g.flow().lifeTimePuzzle->gameObject()->activeSelf());
    EXPECT_TRUE(g.flow().lifeTimePuzzle->isCD);

    loadAs(g, 2, 1);
    lines = log::lines();
    // The ordinary level is the counterpart: the log now has one heart check, which this second
    // load made, and the daily timer is hidden again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CheckHeartEnough"), 1);
    EXPECT_FALSE(g.flow().lifeTimePuzzle->gameObject()->activeSelf());
}

TEST(LevelSetup, KeywordStyleFollowsLanguage) {
    Game g;
    // The language has to be set before the load, because set-up picks the keyword's font and
    // style.
    LocalizationManager::instance->currentLanguage = "fr";
    loadAs(g, 2, 1);
    EXPECT_EQ(g.pm().keyWord->fontStyle, FontStyle::Italic);
    EXPECT_EQ(g.pm().keyWord->font, LocalizationManager::instance->otherFont);
}

TEST(LevelSetup, OriginsAreRecordedBeforeAnythingMoves) {
    Game g;
    g.loadTemplateAs("Prefabs/samples/pills", 1, 2);
    GameObject* pill = g.object("pill1");
    auto* m = pill->getComponent<MoveableObj>();
    Vec3 start = pill->position();
    g.frames(1);  // pieces start on their first update
    EXPECT_EQ(m->originPostion, start);
    EXPECT_FLOAT_EQ(m->originAngel.z, 300.0f);
    EXPECT_EQ(m->originLayer, 3);
    // Moves the piece after it has started; the origin must stay at the designed place and not
    // follow on later updates.
    pill->setPosition({0, 0, 0});
    g.frames(1);
    EXPECT_EQ(m->originPostion, start);

    // Markers sit in an inactive group: they record their place when it first becomes active.
    GameObject* marker = g.pm().goSolution[1].get();
    auto* so = marker->getComponent<SolutionObj>();
    EXPECT_EQ(so->originPos, Vec3{});
    Vec3 designed = marker->position();
    // Activating the group records the origin at once, with no frame in between; until then it is
    // the zero vector.
    marker->parent()->setActive(true);
    EXPECT_EQ(so->originPos, designed);
    EXPECT_FLOAT_EQ(so->originZ, 20.0f);
}

TEST(LevelSetup, SuggestHintShowsAfterThirtySecondsOfPlayExceptOnTheFirstTwoLevels) {
    struct Case {
        int chapter, lv;
        bool shows;
    };
    for (Case c :
         {Case{1, 1, false}, Case{1, 2, false}, Case{1, 3, true}, Case{2, 1, true}, Case{2, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " level " << c.lv);
        Game g;
        GameObject* hint = g.pm().suggestHint.get();
        ASSERT_NE(hint, nullptr);
        // Chapter 1 ships its levels; the others are the cup sample standing in.
        if (c.chapter == 1)
            ASSERT_NE(g.load(c.chapter, c.lv), nullptr);
        else
            loadAs(g, c.chapter, c.lv);
        g.frames(1);
        EXPECT_FALSE(hint->activeSelf());
        // One frame and 29.9 seconds stay just short of the thirty-second limit; the next 0.2
        // seconds cross it.
        g.seconds(29.9);
        EXPECT_FALSE(hint->activeSelf());
        g.seconds(0.2);
        EXPECT_EQ(hint->activeSelf(), c.shows);
        // Another minute shows that the hint stays up once shown, and that on 1-1 and 1-2 it is
        // not merely late.
        g.seconds(60);
        EXPECT_EQ(hint->activeSelf(), c.shows);
    }
}

// The button fades in at its start place, then the scene's "move" slides it to where it rests.
TEST(LevelSetup, SuggestHintFadesInAtItsStartPlaceThenSlidesIntoPlace) {
    Game g;
    g.flow().SetGamePlayActive(true);
    loadAs(g, 2, 1);
    GameObject* hint = g.pm().suggestHint.get();
    auto* rect = hint->getComponent<RectTransform>();
    auto* img = hint->getComponent<Image>();
    Vec2 rest{};
    // The resting place is read from the scene's "move" tween, so the test follows the scene if
    // the button is placed elsewhere.
    for (const auto& c : hint->components())
        if (auto* t = dynamic_cast<TweenAnimation*>(c.get()); t && t->id == "move")
            rest = {t->endValue[0], t->endValue[1]};
    // Start and rest must differ, or the checks on the slide would prove nothing.
    ASSERT_NE(rest, (Vec2{320, -60}));
    // Puts the button somewhere else, so finding it at the start place later means that showing it
    // moved it there.
    rect->anchoredPosition = {1, 1};
    // Just past thirty seconds, so the fade has barely begun and the alpha is still under a half.
    g.seconds(30.02);
    ASSERT_TRUE(hint->activeSelf());
    EXPECT_EQ(rect->anchoredPosition, (Vec2{320, -60}));
    EXPECT_LT(img->color().a, 0.5f);
    EXPECT_EQ(img->color(), (Color{1, 1, 1, img->color().a}));  // white, only the alpha fades
    g.seconds(0.45);
    EXPECT_EQ(rect->anchoredPosition, (Vec2{320, -60}));  // "move" waits half a second
    EXPECT_FLOAT_EQ(img->color().a, 1.0f);
    // About 0.77 seconds after the button appeared: past the half-second wait, so the slide is
    // under way. The next 0.5 seconds bring it to rest.
    g.seconds(0.3);
    EXPECT_NE(rect->anchoredPosition, (Vec2{320, -60}));
    g.seconds(0.5);
    EXPECT_NEAR(rect->anchoredPosition.x, rest.x, 0.5f);
}

TEST(LevelSetup, SuggestHintNeverShowsInALevelWonBeforeThirtySeconds) {
    CupLevel cup(2, 1);
    cup.placeAll();
    ASSERT_FLOAT_EQ(cup.checkWith(true), 1.0f);
    cup.g.seconds(2);
    ASSERT_TRUE(cup.g.pm().levelScriptCur->isPlayedWinEffect);
    // With the 2 seconds above this makes 42 since the win, well past the thirty-second limit.
    cup.g.seconds(40);
    EXPECT_FALSE(cup.g.pm().suggestHint->activeSelf());
}

TEST(PlayManager, MainThreadQueueDrainsPostsFromManyThreadsInOneFrame) {
    Game g;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads post 250 actions each, 1000 in all; the counter is atomic.
            for (int i = 0; i < 250; ++i) g.pm().ExecuteOnMainThread.enqueue([&] { ++ran; });
        });
    // Joined before the frame runs, so the number of waiting actions is settled.
    for (auto& t : threads) t.join();
    bool chainedRan = false;
    // An action that posts another while the queue drains: the drain has to go on until the queue
    // is empty, not stop at the count it began with, and must let an action enqueue without
    // blocking.
    g.pm().ExecuteOnMainThread.enqueue(
        [&] { g.pm().ExecuteOnMainThread.enqueue([&] { chainedRan = true; }); });
    EXPECT_EQ(ran.load(), 0);  // nothing runs outside the frame
    g.frames(1);
    EXPECT_EQ(ran.load(), 1000);
    EXPECT_TRUE(chainedRan);
    EXPECT_EQ(g.pm().ExecuteOnMainThread.size(), 0u);
}

}  // namespace
}  // namespace velmora::test
