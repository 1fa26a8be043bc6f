// The win sequence: snap, effect timeline, popup, pass and unlock of levels.
#include <functional>
#include <string>
#include <vector>

#include "support/cup_level.h"

#include "flow/life_time_puzzle.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"
#include "state/catalogue.h"
#include "state/global_var.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

// The cup sample created as level (chapter, lv); `tweak` may change the template first.
struct Cup : CupLevel {
    using CupLevel::CupLevel;
    // The tests take a result of 1.0f as a full fit. Passing false runs the check without letting
    // it win, as the two-piece test below does.
    float check(bool win = true) { return checkWith(win); }
    // The count runs on over the life of the Cup, so a replayed effect shows as 2, not as a fresh
    // 1.
    int effectPlays() { return g.pm().completeEffect->getComponent<ParticleEffect>()->playCount(); }
    // User properties share the event list, so they are skipped; one with the report's name would
    // otherwise count as a second report.
    int timeReports(const std::string& name) {
        int n = 0;
        for (const auto& e : g.e().analytics().events())
            if (e.name == name && !e.isUserProperty) ++n;
        return n;
    }
    bool popupOpen() { return g.pm().panelWin->activeSelf(); }
};

// A key that was never written reads as -1, so a test that expects 0 also proves that the key is
// in the store.
int stored(Game& g, const std::string& key) {
    return g.prefs().getInt(key, -1);
}
// Both arguments are zero-based positions: level 5 of chapter 2 is stateOf(1, 4).
STATE stateOf(int ci, int li) {
    return GlobalVar::chapters[ci].lv[li].state;
}

// Cases name the level by one-based numbers, expectations by zero-based indices. Winning chapter
// 6, level 3 must mark chapters[5].lv[2], whose key is lv_state_secret9_2: the level part of the
// key is zero-based too, while the chapter part is the load id 9.
TEST(Win, PassAndUnlockTable) {
    struct Expect {
        const char* key;  // written out: the load id, not the chapter index, is in the key
        int ci, li;
        STATE state;
    };
    struct Case {
        const char* what;
        int chapter, lv;
        // A LOCK preset makes the outcome visible both ways: the daily row must turn it into
        // UNLOCK, and the second-to-last chapter's row must leave it as it was.
        std::vector<Expect> preset;  // states set before the win (memory and store)
        std::vector<Expect> expect;
    };
    const Case cases[] = {
        {"next level of the chapter unlocks",
         2,
         5,
         {},
         {{"lv_state_secret1_4", 1, 4, STATE::PASSED}, {"lv_state_secret1_5", 1, 5, STATE::UNLOCK}}},
        {"load id differs from the index",
         6,
         3,
         {},
         {{"lv_state_secret9_2", 5, 2, STATE::PASSED}, {"lv_state_secret9_3", 5, 3, STATE::UNLOCK}}},
        {"next level already passed: only the current one is written",
         2,
         5,
         {{"lv_state_secret1_5", 1, 5, STATE::PASSED}},
         {{"lv_state_secret1_4", 1, 4, STATE::PASSED}, {"lv_state_secret1_5", 1, 5, STATE::PASSED}}},
        {"last level of a chapter unlocks the next chapter",
         5,
         30,
         {},
         {{"lv_state_secret4_29", 4, 29, STATE::PASSED}, {"lv_state_secret9_0", 5, 0, STATE::UNLOCK}}},
        {"the next chapter's first level already passed stays passed",
         5,
         30,
         {{"lv_state_secret9_0", 5, 0, STATE::PASSED}},
         {{"lv_state_secret4_29", 4, 29, STATE::PASSED}, {"lv_state_secret9_0", 5, 0, STATE::PASSED}}},
        {"last level of the daily chapter unlocks the animal pack (third from the end)",
         12,
         46,
         {{"lv_state_secret7_0", 12, 0, STATE::LOCK}},
         {{"lv_state_secret6_45", 11, 45, STATE::PASSED}, {"lv_state_secret7_0", 12, 0, STATE::UNLOCK}}},
        {"second-to-last chapter unlocks nothing",
         13,
         20,
         {{"lv_state_secret8_0", 13, 0, STATE::LOCK}},
         {{"lv_state_secret7_19", 12, 19, STATE::PASSED}, {"lv_state_secret8_0", 13, 0, STATE::LOCK}}},
        {"last chapter unlocks nothing", 14, 20, {}, {{"lv_state_secret8_19", 13, 19, STATE::PASSED}}},
    };
    // Each row builds its own Cup and applies the preset after that, to memory and store alike, so
    // that the two start the check in agreement.
    for (const Case& c : cases) {
        Cup cup(c.chapter, c.lv);
        for (const Expect& p : c.preset) {
            GlobalVar::chapters[p.ci].lv[p.li].state = p.state;
            cup.g.prefs().setInt(p.key, static_cast<int>(p.state));
        }
        cup.placeAll();
        // Without a win the states below would mean nothing, so a row that does not fit ends the
        // whole table here.
        ASSERT_FLOAT_EQ(cup.check(), 1.0f) << c.what;
        for (const Expect& e : c.expect) {
            EXPECT_EQ(stored(cup.g, e.key), static_cast<int>(e.state)) << c.what << ": " << e.key;
            EXPECT_EQ(stateOf(e.ci, e.li), e.state) << c.what << ": " << e.key;
        }
    }
}

// The 1.2 s wait runs past the popup's opening, so the celebration can be checked to its end. The
// stored values must be 0 rather than -1: the keys are already there, and the win leaves them
// locked.
TEST(Win, TrialRecordsNothingButStillCelebrates) {
    Cup cup;
    cup.g.pm().levelScriptCur->isTrial = true;
    cup.placeAll();
    cup.check();
    cup.g.seconds(1.2);
    EXPECT_EQ(stored(cup.g, "lv_state_secret1_4"), 0);
    EXPECT_EQ(stored(cup.g, "lv_state_secret1_5"), 0);
    EXPECT_EQ(stateOf(1, 4), STATE::LOCK);
    EXPECT_EQ(cup.effectPlays(), 1);
    EXPECT_TRUE(cup.popupOpen());
}

// Both flags start at the opposite of what is expected, so a win that touches neither fails. No
// time passes after the check, which is what "at once" means here.
TEST(Win, DailyPuzzleStopsItsCountdownAtOnce) {
    Cup cup;
    PlayManagerScript& pm = cup.g.pm();
    pm.levelScriptCur->isDailyLV = true;
    cup.g.flow().lifeTimePuzzle->isCD = true;
    pm.uIManager->isShowSpinBtn = false;  // as after the spin panel took its first spin
    cup.placeAll();
    cup.check();
    EXPECT_FALSE(cup.g.flow().lifeTimePuzzle->isCD);
    EXPECT_TRUE(pm.uIManager->isShowSpinBtn);
}

// The counterpart of the daily test: the same running countdown, but isDailyLV is not set, so the
// win must leave isCD true.
TEST(Win, NonDailyLeavesTheCountdownAlone) {
    Cup cup;
    cup.g.flow().lifeTimePuzzle->isCD = true;
    cup.placeAll();
    cup.check();
    EXPECT_TRUE(cup.g.flow().lifeTimePuzzle->isCD);
}

// The steps bracket each moment: the effect comes between 0.2 and 0.3 s after the win, the popup
// between 1.0 and 1.1 s. The 2.0 s spent before the win give the reported play time a value
// clearly above zero.
TEST(Win, EffectTimelineReportsOnceAndOpensThePopupAfterOnePointOFive) {
    Cup cup;
    const std::string report = "timepass_level_chapter_2_lvl_5";
    cup.g.seconds(2.0);
    cup.placeAll();
    // Read just before the check, because both the brackets below and the expected play time count
    // from the win.
    const double wonAt = cup.g.e().time().time;
    cup.check();
    bool sound = false;
    for (const AudioEvent& e : cup.g.e().audio().events())
        sound |= e.kind == AudioEventKind::OneShot && e.clip == "level_complete";
    EXPECT_TRUE(sound);
    cup.g.seconds(0.2);
    EXPECT_EQ(cup.effectPlays(), 0);
    cup.g.seconds(0.1);
    EXPECT_EQ(cup.effectPlays(), 1);
    EXPECT_TRUE(cup.g.pm().levelScriptCur->isPlayedWinEffect);
    // This stored mark is separate from isPlayedWinEffect: the end of the test clears the flag,
    // the effect plays again, and the report count still stays at 1.
    EXPECT_EQ(stored(cup.g, GlobalVarDefine::timeLvLoggedKey(2, 5)), 1);
    ASSERT_EQ(cup.timeReports(report), 1);
    for (const auto& e : cup.g.e().analytics().events())
        if (e.name == report && !e.isUserProperty) {
            // Play time: from the level's creation to the effect, 0.25 s after the win.
            double expected = wonAt + 0.25 - cup.g.pm().levelScriptCur->playingBeginTime;
            EXPECT_NEAR(*e.paramValue, expected, 0.02);
        }
    cup.g.seconds(0.7);  // 1.0 s after the win
    EXPECT_FALSE(cup.popupOpen());
    cup.g.seconds(0.1);
    EXPECT_TRUE(cup.popupOpen());

    // A second winning check replays the snap and the pass, not the effect or the report.
    cup.g.pm().panelWin->setActive(false);
    // The popup was closed by hand just before, so finding it open again after 1.2 s shows that
    // the repeated check still runs on to the popup.
    cup.check();
    cup.g.seconds(1.2);
    EXPECT_EQ(cup.effectPlays(), 1);
    EXPECT_EQ(cup.timeReports(report), 1);
    EXPECT_TRUE(cup.popupOpen());

    // After a level reset the effect plays again, but the play time stays reported once ever.
    cup.g.pm().levelScriptCur->isPlayedWinEffect = false;
    cup.check();
    cup.g.seconds(0.3);
    EXPECT_EQ(cup.effectPlays(), 2);
    EXPECT_EQ(cup.timeReports(report), 1);
}

// The body starts off its place and turned, the handle turned only, and the saucer exactly right,
// so one win covers a glide, a turn and a piece with nothing to do.
TEST(Win, SnapGlidesOntoTheDesignedPictureWithTheMarkersLayers) {
    // The handle's marker is turned to 340: its piece at 5 degrees fits and turns back through 0.
    Cup cup(2, 5, [](GameObject& t) { t.find("Solution/cupHandle")->setLocalAngle(340); });
    cup.place(0, cup.designed[0] + Vec2{0.3f, 0.2f}, 10);
    cup.place(1, cup.designed[1], 5);
    cup.place(2, cup.designed[2]);
    // Layer 9 belongs to none of the markers, whose layers are 2, 3 and 1. The layers are compared
    // before any time passes, so they must change with the check and not at the end of the glide.
    for (GameObject* p : cup.pieces) p->getComponent<SpriteRenderer>()->setSortingOrder(9);
    ASSERT_FLOAT_EQ(cup.check(), 1.0f);
    const int layers[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cup.pieces[i]->getComponent<SpriteRenderer>()->sortingOrder(), layers[i]);

    // At 0.1 s the body must lie strictly between its start and its place; a piece that jumped or
    // had not moved yet would fail one of the two bounds.
    cup.g.seconds(0.1);
    Vec2 mid = cup.pieces[0]->position().xy();
    EXPECT_LT(mid.x, cup.designed[0].x + 0.3f);
    EXPECT_GT(mid.x, cup.designed[0].x);
    float handle = cup.pieces[1]->angle();
    // From 5 to 340 is 25 degrees back through 0 but 335 the other way. On the short way the angle
    // reads above 340 or below 5; a turn the long way would show something in between.
    EXPECT_TRUE(handle > 340 || handle < 5) << handle;  // the shorter way, through 0

    cup.g.seconds(0.2);
    const float angles[] = {0, 340, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cup.pieces[i]->position().x, cup.designed[i].x, 1e-4f) << i;
        EXPECT_NEAR(cup.pieces[i]->position().y, cup.designed[i].y, 1e-4f) << i;
        // deltaAngle compares around the circle, so an angle just under 360 still counts as 0.
        EXPECT_NEAR(deltaAngle(cup.pieces[i]->angle(), angles[i]), 0, 1e-3f) << i;
    }
}

// The copy and the original lie 0.4 to either side of the same place, so distance cannot decide
// between them. The second round swaps their slots in the list, and the other piece must then be
// the one to snap.
TEST(Win, TwoPiecesOfOneMarkerOnlyTheFirstInListOrderSnaps) {
    for (bool reversed : {false, true}) {
        Cup cup;
        PlayManagerScript& pm = cup.g.pm();
        GameObject* second = cup.g.e().scene().instantiate(*cup.pieces[0], cup.root);
        second->setName("cupBody2");
        cup.place(0, cup.designed[0] + Vec2{0.4f, 0});
        second->setPosition({cup.designed[0] + Vec2{-0.4f, 0}, 0});
        cup.check(false);  // records the markers' designed places
        // The array has a fixed size and starts out null; slots without a collider stay null,
        // which is why the lookup below tests the pointer first.
        std::array<Collider2D*, PlayManagerScript::OBJS> F{};
        pm.GetOverlapCollider(pm.frameCollider->gameObject(), F);
        // Returns F.size() for an object that is not in the list. The two assertions below thus
        // prove that both pieces were found, and in which order.
        auto at = [&](GameObject* o) {
            for (std::size_t i = 0; i < F.size(); ++i)
                if (F[i] && F[i]->gameObject() == o) return i;
            return F.size();
        };
        ASSERT_LT(at(cup.pieces[0]), at(second));  // creation order
        ASSERT_LT(at(second), F.size());
        if (reversed) std::swap(F[at(cup.pieces[0])], F[at(second)]);
        GameObject* snaps = reversed ? second : cup.pieces[0];
        GameObject* stays = reversed ? cup.pieces[0] : second;
        Vec3 staysAt = stays->position();
        // Called directly with the edited list, since the order of the slots is the thing under
        // test.
        pm.MoveToCorrectPostion2(pm.goSolution, F);
        cup.g.seconds(0.3);
        EXPECT_NEAR(snaps->position().x, cup.designed[0].x, 1e-4f) << reversed;
        EXPECT_EQ(stays->position(), staysAt) << reversed;
    }
}

// The first two pieces are set in place and the saucer is dragged in by touch, so the drop itself
// triggers the win while that piece is still selected and blinking.
TEST(Win, TheSelectedPieceStopsBlinkingWhenItsDropWins) {
    Cup cup;
    cup.place(0, cup.designed[0]);
    cup.place(1, cup.designed[1]);
    cup.g.frames(1);
    GameObject* saucer = cup.pieces[2];
    auto* sprite = saucer->getComponent<SpriteRenderer>();
    cup.g.dragTouch(0, cup.g.screenOf(saucer), cup.g.screenOf(cup.designed[2]), 12);
    EXPECT_LT(sprite->color().a, 1.0f) << "held and dropped, the piece blinks";
    cup.g.frames(10);
    ASSERT_EQ(GlobalVar::chapters[1].lv[4].state, STATE::PASSED);
    // Four samples over 1.2 s, because a single one could catch a piece that still blinks at a
    // moment of full white.
    for (int i = 0; i < 4; ++i) {
        cup.g.seconds(0.3);
        EXPECT_EQ(sprite->color(), Color::white()) << "after " << 0.3 * (i + 1) << " s";
    }
}

// With 3 s before the level and 2 s in it, the report should be about 2.25 s; a clock started with
// the game would give about 5.25 s.
TEST(Win, PlayTimeCountsFromTheLevelsCreation) {
    Game g;
    g.seconds(3.0);  // time spent elsewhere before the level
    const double createdAt = g.e().time().time;
    GameObject* root = g.loadTemplateAs("Prefabs/samples/cup", 2, 5);
    g.frames(1);
    g.seconds(2.0);
    for (auto& m : g.pm().goSolution) {
        GameObject* piece = root->find(m->name());
        piece->setPosition(m->position());
        piece->setAngle(0);
    }
    const double wonAt = g.e().time().time;
    g.pm().CheckDraggedToFrame(root->find("saucer"), true);
    g.seconds(0.4);
    // The value is compared inside the loop, which passes silently when no report was sent, so the
    // reports are counted as well.
    int reports = 0;
    for (const auto& e : g.e().analytics().events())
        if (e.name == "timepass_level_chapter_2_lvl_5" && !e.isUserProperty) {
            ++reports;
            EXPECT_NEAR(*e.paramValue, wonAt + 0.25 - createdAt, 0.02);
        }
    EXPECT_EQ(reports, 1);
}

// The three cases miss the catalogue by too high a chapter, too high a level in a real chapter,
// and chapter 0, whose index would be -1.
TEST(Win, ALevelOutsideTheCatalogueCelebratesAndRecordsNothing) {
    struct Case {
        int chapter, lv;
    };
    for (Case c : {Case{99, 1}, Case{2, 99}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.chapter << "-" << c.lv);
        Cup cup(c.chapter, c.lv);
        // A full copy, taken after the Cup is built, so that only changes made by the win can show
        // up as differences.
        const auto before = GlobalVar::chapters;
        cup.placeAll();
        cup.check();
        cup.g.seconds(1.2);
        EXPECT_EQ(cup.effectPlays(), 1);
        for (std::size_t ci = 0; ci < before.size(); ++ci)
            for (std::size_t li = 0; li < before[ci].lv.size(); ++li)
                ASSERT_EQ(GlobalVar::chapters[ci].lv[li].state, before[ci].lv[li].state) << ci << "/" << li;
    }
}

}  // namespace
}  // namespace velmora::test
