// The ten-day bonus calendar through the real main scene: opened by the chapter screen's button
// (its dot shows while a claim is due), its buttons pressed through the UI raycast, the clock
// moving the days on and the stand-in ad service answering the claim-again ad.
#include <string>

#include <gtest/gtest.h>

#include "flow/flow_fixture.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "rewards/daily_bonus.h"
#include "state/date_forms.h"
#include "state/global_var.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
constexpr const char* kPanel = "Canvas/PanelDailyBonus";

// The subscription offer the chapter screen queues once per run would sit over the screen after
// the calendar closes; these tests are about the calendar, so the offer counts as shown.
void skipOpeningOffer() {
    GlobalVar::isShowvip_pack = true;
}

struct BonusGame : Flow {
    BonusGame() : Flow(options()) { skipOpeningOffer(); }
    static GameOptions options() {
        GameOptions o;
        o.clock = {2026, 3, 10, 9, 0, 0};
        return o;
    }

    DailyBonus& bonus() { return *at(kPanel)->getComponent<DailyBonus>(); }
    int hints() { return g.prefs().getInt(GVD::HINT_AMOUNT); }
    int hearts() { return g.prefs().getInt(GVD::HEART_AMOUNT); }
    bool claimed(int day) { return g.prefs().hasKey(GVD::dailyBonusKey(day)); }
    void claimDays(int n) {
        for (int d = 0; d < n; ++d) g.prefs().setInt(GVD::dailyBonusKey(d), 1);
        if (n > 0) g.prefs().setString(GVD::LAST_DAY_BONUS_CLAIMED, "1/1/2026");
    }
    // The chapter screen opens as after the title's Play (its first queued popup shows 0.5 s
    // on), then the calendar's button is pressed.
    void openChapters() {
        at("Canvas/Title")->setActive(false);
        at("Canvas/Chapters")->setActive(false);
        at("Canvas/Chapters")->setActive(true);
        g.seconds(1);
    }
    void openCalendar() {
        openChapters();
        tap("Canvas/Chapters/BtnDailyBonus");
        g.seconds(0.5);
    }
    bool dueDot() { return shown("Canvas/Chapters/BtnDailyBonus/Due"); }
    void closeCalendar() {
        tap(std::string(kPanel) + "/Card/BtnClose");
        g.seconds(0.5);
    }
    void nextDay() {
        auto* clock = e().manualClock();
        clock->advance(24 * 3600);
    }
    std::string slotSprite(int day) {
        const Image* bg = bonus().imagesBG[static_cast<std::size_t>(day)].get();
        return bg && bg->sprite ? bg->sprite->name : std::string();
    }
    float slotAlpha(int day) { return bonus().imagesBG[static_cast<std::size_t>(day)]->color().a; }
    bool ticked(int day) {
        return shown(std::string(kPanel) + "/Card/Days/Day" + std::to_string(day + 1) + "/Tick");
    }
};

TEST(DailyBonus, OnDayOneTheCalendarHighlightsDayOneAndAClaimGrantsOneHint) {
    BonusGame f;
    const int hints = f.hints();
    f.openChapters();
    EXPECT_FALSE(f.shown(kPanel)) << "opened by its button only";
    EXPECT_TRUE(f.dueDot());
    f.tap("Canvas/Chapters/BtnDailyBonus");
    f.g.seconds(0.5);
    ASSERT_TRUE(f.shown(kPanel));
    EXPECT_EQ(f.bonus().curDayBonus, 0);
    EXPECT_EQ(f.slotSprite(0), "bonus_slot_today");
    EXPECT_FLOAT_EQ(f.slotAlpha(0), 1.0f);
    for (int d = 1; d < 10; ++d) {
        EXPECT_EQ(f.slotSprite(d), "bonus_slot") << d;
        EXPECT_FLOAT_EQ(f.slotAlpha(d), 0.4f) << d;
        EXPECT_FALSE(f.ticked(d));
    }
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    EXPECT_EQ(f.hints(), hints + 1);
    EXPECT_TRUE(f.claimed(0));
    EXPECT_FALSE(f.claimed(1));
    EXPECT_EQ(f.g.prefs().getString(GVD::LAST_DAY_BONUS_CLAIMED), ShortDateText(f.e().clock().now()));
    EXPECT_TRUE(f.ticked(0));
    EXPECT_EQ(f.slotSprite(1), "bonus_slot_today") << "the next claim's day is highlighted";
    EXPECT_FLOAT_EQ(f.slotAlpha(1), 1.0f);
    EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaim"));
    EXPECT_TRUE(f.shown(std::string(kPanel) + "/Card/BtnClaimAgain"));
    f.g.frames(1);
    EXPECT_FALSE(f.dueDot()) << "today's claim is made";
}

TEST(DailyBonus, DayThreesPieceThenTheAdClaimOfDayFourAndDayFourAgainTheNextDay) {
    BonusGame f;
    f.claimDays(2);
    f.openCalendar();
    ASSERT_TRUE(f.shown(kPanel));
    EXPECT_EQ(f.bonus().curDayBonus, 2);
    const int hints = f.hints();
    const int hearts = f.hearts();

    // Day 3: a picture piece, its panel queued for when the calendar closes.
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    EXPECT_TRUE(f.claimed(2));
    EXPECT_TRUE(f.bonus().isShowPiecePn);
    EXPECT_TRUE(f.ui().SearchObjInStack(f.flow().panelPiece.get()));
    EXPECT_FALSE(f.shown("Canvas/PanelPiece"));
    EXPECT_EQ(f.hints(), hints);

    // The ad of day 4: nothing until it is watched to the end, then 1 hint, the day not stored.
    f.tap(std::string(kPanel) + "/Card/BtnClaimAgain");
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    f.g.frames(3);
    EXPECT_EQ(f.hints(), hints);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(3);
    EXPECT_EQ(f.hints(), hints + 1);
    EXPECT_EQ(f.hearts(), hearts);
    EXPECT_FALSE(f.claimed(3)) << "the ad claim does not record its day";
    EXPECT_EQ(f.bonus().curDayBonus, 3);
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(f.ticked(d)) << d;
    EXPECT_FALSE(f.ticked(4));
    EXPECT_EQ(f.slotSprite(4), "bonus_slot_today");
    EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaimAgain"));
    EXPECT_TRUE(f.shown(std::string(kPanel) + "/Card/TextComeBack")) << "both claims of today are made";
    int watched = 0;
    for (const auto& ev : f.e().analytics().events()) watched += ev.name == "watched_nextdailybonus";
    EXPECT_EQ(watched, 1);

    // The same ad again grants nothing more: one ad claim per claim.
    f.bonus().ClaimNextDay();
    EXPECT_EQ(f.g.ads().waiting(), 0u);

    // Closing the calendar shows the piece panel.
    f.closeCalendar();
    EXPECT_FALSE(f.shown(kPanel));
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
    EXPECT_FALSE(f.bonus().isShowPiecePn);

    f.tap("Canvas/PanelPiece/Card/BtnCollect");
    f.g.seconds(0.5);

    // The next day the normal claim grants day 4's hint again and records it.
    f.nextDay();
    f.at(kPanel)->setActive(true);
    f.g.frames(1);
    EXPECT_EQ(f.bonus().curDayBonus, 3);
    EXPECT_FALSE(f.ticked(3)) << "drawn from the store: day 4 not claimed yet";
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    EXPECT_EQ(f.hints(), hints + 2);
    EXPECT_TRUE(f.claimed(3));
}

TEST(DailyBonus, AnAdNotWatchedToTheEndGrantsNothing) {
    BonusGame f;
    f.openCalendar();
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    const int hearts = f.hearts();
    for (AdOutcome o : {AdOutcome::Skipped, AdOutcome::Failed}) {
        f.tap(std::string(kPanel) + "/Card/BtnClaimAgain");
        f.g.ads().answer(o);
        f.g.frames(3);
        EXPECT_EQ(f.hearts(), hearts);
    }
    // Still open to a watched one; two asked for at once (a double tap) grant once.
    f.bonus().ClaimNextDay();
    f.bonus().ClaimNextDay();
    ASSERT_EQ(f.g.ads().waiting(), 2u);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(3);
    EXPECT_EQ(f.hearts(), hearts + 3) << "day 2: 3 hearts";
}

TEST(DailyBonus, ASecondClaimTheSameDayIsRefusedAlsoAfterARestart) {
    test::TempDir dir;
    GameOptions o = BonusGame::options();
    o.dataDir = dir.str();
    int hints = 0;
    {
        Flow f(o);
        skipOpeningOffer();
        f.at("Canvas/Chapters")->setActive(true);
        f.g.seconds(1);
        f.tap("Canvas/Chapters/BtnDailyBonus");
        GameObject* panel = f.at(kPanel);
        ASSERT_TRUE(panel->activeSelf());
        hints = f.g.prefs().getInt(GVD::HINT_AMOUNT);
        panel->getComponent<DailyBonus>()->ClaimDailyBonus();
        // A press that reaches the claim again (a stale binding, a double tap) takes nothing.
        panel->getComponent<DailyBonus>()->ClaimDailyBonus();
        EXPECT_EQ(f.g.prefs().getInt(GVD::HINT_AMOUNT), hints + 1);
        EXPECT_FALSE(f.g.prefs().hasKey(GVD::dailyBonusKey(1)));
        f.g.frames(1);
    }
    // Later the same day, in a new run: no dot, and the calendar offers no claim.
    o.clock = {2026, 3, 10, 18, 0, 0};
    Flow f(o);
    skipOpeningOffer();
    f.at("Canvas/Chapters")->setActive(true);
    f.g.seconds(1);
    EXPECT_FALSE(f.shown("Canvas/Chapters/BtnDailyBonus/Due"));
    f.tap("Canvas/Chapters/BtnDailyBonus");
    ASSERT_TRUE(f.shown(kPanel));
    EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaim"));
    EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaimAgain"));
    EXPECT_TRUE(f.shown(std::string(kPanel) + "/Card/TextComeBack"));
    f.at(kPanel)->getComponent<DailyBonus>()->ClaimDailyBonus();
    f.at(kPanel)->getComponent<DailyBonus>()->ClaimNextDay();
    EXPECT_EQ(f.g.prefs().getInt(GVD::HINT_AMOUNT), hints + 1);
    EXPECT_FALSE(f.g.prefs().hasKey(GVD::dailyBonusKey(1)));
    EXPECT_EQ(f.g.ads().waiting(), 0u);
}

TEST(DailyBonus, TheDayKeysSetTheNextDayAndGapsBeforeTheLastAreNotFilled) {
    BonusGame f;
    f.g.prefs().setInt(GVD::dailyBonusKey(0), 1);
    f.g.prefs().setInt(GVD::dailyBonusKey(3), 1);
    EXPECT_EQ(NextBonusDay(f.e()), 4);
    f.at(kPanel)->setActive(true);
    f.g.frames(1);
    EXPECT_EQ(f.bonus().curDayBonus, 4);
    EXPECT_TRUE(f.ticked(0));
    EXPECT_FALSE(f.ticked(1));
    EXPECT_FLOAT_EQ(f.slotAlpha(1), 0.4f);
    EXPECT_TRUE(f.ticked(3));
    EXPECT_EQ(f.slotSprite(4), "bonus_slot_today");
    // The captions keep their scene colour (ink on the paper), only their opacity changes.
    const Color ink = f.bonus().text2[0]->color();
    const Color dimmed = f.bonus().text2[1]->color();
    EXPECT_FLOAT_EQ(ink.a, 1.0f);
    EXPECT_FLOAT_EQ(dimmed.a, 0.4f);
    EXPECT_LT(ink.r, 0.5f) << "not turned white";
    EXPECT_FLOAT_EQ(dimmed.r, ink.r);
}

TEST(DailyBonus, TheAdClaimOfTheTenthDayGrantsItsPieceAndHighlightsNoFurtherSlot) {
    BonusGame f;
    f.claimDays(8);
    f.openCalendar();
    ASSERT_EQ(f.bonus().curDayBonus, 8);
    const int hints = f.hints();
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    EXPECT_EQ(f.hints(), hints + 3) << "day 9: 3 hints";
    f.tap(std::string(kPanel) + "/Card/BtnClaimAgain");
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(3);
    EXPECT_TRUE(f.bonus().isShowPiecePn) << "day 10: a piece";
    EXPECT_FALSE(f.claimed(9));
    for (int d = 0; d < 10; ++d) {
        EXPECT_TRUE(f.ticked(d)) << d;
        EXPECT_EQ(f.slotSprite(d), "bonus_slot") << d;
    }
    // Its day is still the next normal claim's.
    f.closeCalendar();
    f.tap("Canvas/PanelPiece/Card/BtnCollect");
    f.g.seconds(0.5);
    f.nextDay();
    f.openCalendar();
    EXPECT_EQ(f.bonus().curDayBonus, 9);
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    EXPECT_TRUE(f.claimed(9));
    EXPECT_TRUE(f.bonus().isShowPiecePn);
}

// Every day's reward from the table, through the claim button, one day after another.
TEST(DailyBonus, TenDaysGrantTheTableAndAfterTheTenthThePanelNeverShowsAgain) {
    struct Day {
        int hints, hearts;
        bool piece;
    };
    const Day table[10] = {{1, 0, false}, {0, 3, false}, {0, 0, true},  {1, 0, false}, {0, 3, false},
                           {0, 0, true},  {2, 0, false}, {0, 5, false}, {3, 0, false}, {0, 0, true}};
    BonusGame f;
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE(d);
        if (d > 0) f.nextDay();
        f.openCalendar();
        ASSERT_TRUE(f.shown(kPanel));
        const int hints = f.hints(), hearts = f.hearts();
        f.tap(std::string(kPanel) + "/Card/BtnClaim");
        EXPECT_EQ(f.hints() - hints, table[d].hints);
        EXPECT_EQ(f.hearts() - hearts, table[d].hearts);
        EXPECT_EQ(f.bonus().isShowPiecePn, table[d].piece);
        EXPECT_TRUE(f.claimed(d));
        // A hint or heart day shows its effect; a piece day has none (its panel follows).
        EXPECT_EQ(f.shown(std::string(kPanel) + "/Card/Days/Day" + std::to_string(d + 1) + "/Effect"),
                  table[d].hints + table[d].hearts > 0);
        if (d == 9) {
            // The tenth tick stays on show until the player closes the calendar, which then
            // shows the piece.
            EXPECT_TRUE(f.shown(kPanel));
            EXPECT_TRUE(f.ticked(9));
            EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaim"));
            EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaimAgain"));
        }
        f.closeCalendar();
        if (table[d].piece) {
            EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
            f.tap("Canvas/PanelPiece/Card/BtnCollect");
            f.g.seconds(0.5);
        }
    }
    // Day 11 and after: no button; enabling the calendar by other means closes it at once.
    for (int later = 0; later < 2; ++later) {
        f.nextDay();
        f.openChapters();
        EXPECT_FALSE(f.shown("Canvas/Chapters/BtnDailyBonus"));
    }
    f.at(kPanel)->setActive(true);
    f.g.frames(1);
    EXPECT_FALSE(f.shown(kPanel));
    EXPECT_FALSE(DailyBonusDue(f.e()));
}

TEST(DailyBonus, TheButtonsDotShowsWhileAClaimIsDueAndComesBackTheNextDay) {
    BonusGame f;
    f.openCalendar();
    EXPECT_TRUE(f.dueDot());
    f.closeCalendar();
    EXPECT_TRUE(f.dueDot()) << "closed without a claim: still due";
    f.openCalendar();
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    f.closeCalendar();
    EXPECT_FALSE(f.dueDot());
    f.nextDay();
    f.g.frames(1);
    EXPECT_TRUE(f.dueDot()) << "past midnight on the open screen";
}

TEST(DailyBonus, InOneRunPastMidnightTheCalendarOffersTheNewDaysClaim) {
    BonusGame f;
    f.openCalendar();
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    f.closeCalendar();
    f.nextDay();
    f.tap("Canvas/Chapters/BtnDailyBonus");
    ASSERT_TRUE(f.shown(kPanel));
    EXPECT_TRUE(f.shown(std::string(kPanel) + "/Card/BtnClaim"));
    EXPECT_FALSE(f.shown(std::string(kPanel) + "/Card/BtnClaimAgain"));
    const int hearts = f.hearts();
    f.tap(std::string(kPanel) + "/Card/BtnClaim");
    EXPECT_EQ(f.hearts(), hearts + 3);
}

}  // namespace
}  // namespace velmora::test
