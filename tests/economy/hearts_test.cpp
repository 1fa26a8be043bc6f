// Hearts through the real main scene: the counters on the level selection, the play screen and
// the out-of-hearts panel, the heart spent at level start, the rewards through the stand-in ad
// service and the controller's queue, the time the game was closed.
#include <algorithm>

#include <gtest/gtest.h>

#include "economy/heart_bar.h"
#include "economy/hearts.h"
#include "flow/flow_fixture.h"
#include "flow/life_time_puzzle.h"
#include "platform/audio.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"
#include "ui/ui_manager.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

// Drives the heart counters, the out-of-hearts panel and the heart rewards in a running game, and
// checks the stored count, the stored period start and what the counters show. A test first writes
// hearts and start to the prefs, then enables a counter or loads a level, because those are the
// moments when elapsed periods are credited or a heart is spent. Time is game time, moved on by
// running frames or by setting the manual clock, so stored starts can be compared exactly. A
// reward from an ad waits until the test answers the ad, and the frames run afterwards carry out
// the credit.
const std::string kSelectBar = "Canvas/LevelSelect/HeartBarSlot/HeartBar";
const std::string kPlayBar = "Canvas/PlayUI/HeartBarSlot/HeartBar";
const std::string kPanel = "Canvas/PanelOutOfHearts";

// The setters write straight to the prefs and tell no counter, so what is on screen can lag behind
// the stored hearts until a counter is enabled, ticks or is refreshed by a reward.
struct HeartsGame : Flow {
    explicit HeartsGame(GameOptions o = {}) : Flow(std::move(o)) {}

    ManualClock& clock() { return *e().manualClock(); }
    LocalDateTime now() { return e().clock().now(); }
    int hearts() { return g.prefs().getInt(GVD::HEART_AMOUNT); }
    void setHearts(int h) { g.prefs().setInt(GVD::HEART_AMOUNT, h); }
    void setStart(LocalDateTime t) { g.prefs().setString(GVD::DATETIME_CD, ToBinaryTimeText(t)); }
    // Dereferences the parsed value unchecked, so a readable start must already be stored, by
    // setStart or by a counter that has been enabled.
    LocalDateTime start() { return *FromBinaryTimeText(g.prefs().getString(GVD::DATETIME_CD)); }
    LocalDateTime secondsAgo(int s) { return fromEpochSeconds(toEpochSeconds(now()) - s); }
    // Length of one period in seconds. Tests that don't call this run on the default of 299 s,
    // which is why a fresh countdown reads 04 : 59 in them.
    void period(int s) { Bridge::instance->timeCDHeart = s; }

    HeartBar& bar(const std::string& path) { return *at(path)->getComponent<HeartBar>(); }
    std::string text(const std::string& path) { return at(path)->getComponent<Text>()->text; }
    // The look a counter shows: "full N", "cd N T" (count and time left) or "none".
    // Only one look at a time, with every text of it shown.
    std::string look(const std::string& bar) {
        const bool full = shown(bar + "/HeartFull"), cd = shown(bar + "/HeartCD");
        if (full && cd) return "both";
        if (full && shown(bar + "/HeartFull/TextHeart")) return "full " + text(bar + "/HeartFull/TextHeart");
        // A countdown whose count or time text is hidden falls through to "none", so a comparison
        // with the expected look fails instead of passing on text the player can't see.
        if (cd && shown(bar + "/HeartCD/TextHeartCD") && shown(bar + "/HeartCD/TextTimeCD"))
            return "cd " + text(bar + "/HeartCD/TextHeartCD") + " " + text(bar + "/HeartCD/TextTimeCD");
        return "none";
    }
    int events(const std::string& name) {
        int n = 0;
        for (const auto& ev : e().analytics().events()) n += ev.name == name;
        return n;
    }
    // Counts from the start of the game and is not reset between steps, so a later check in the
    // same test has to include the sounds of the earlier ones.
    int rewardSounds() {
        int n = 0;
        for (const AudioEvent& ev : e().audio().events()) n += ev.clip == "reward";
        return n;
    }
    // Enabling the counter is what makes it credit the elapsed periods. With the selection already
    // active this call changes nothing, so a test that wants another credit sets the selection
    // inactive first.
    void showSelection() {
        at("Canvas/LevelSelect")->setActive(true);
        g.frames(1);
    }
};

// Minutes are not wrapped at an hour: 299 splits into 4 and 59, while 7200 gives 120 and 0, so the
// first number may grow beyond two digits.
TEST(HeartTimeText, MinutesAndSecondsEachWithTwoDigits) {
    EXPECT_EQ(HeartTimeText(299), "04 : 59");
    EXPECT_EQ(HeartTimeText(65), "01 : 05");
    EXPECT_EQ(HeartTimeText(600), "10 : 00");
    EXPECT_EQ(HeartTimeText(0), "00 : 00");
    EXPECT_EQ(HeartTimeText(7200), "120 : 00") << "a long period keeps its hours as minutes";
}

TEST(HeartBarLook, FirstStartIsFullAndAFreshPeriodShowsItsWholeLength) {
    HeartsGame f;
    EXPECT_EQ(f.hearts(), 10);
    f.showSelection();
    EXPECT_EQ(f.look(kSelectBar), "full 10");
    EXPECT_FALSE(f.bar(kSelectBar).countdownRunning()) << "a full counter runs no countdown";

    // With the default period, a period starting now shows 04 : 59.
    f.at("Canvas/LevelSelect")->setActive(false);
    f.setHearts(5);
    // With the key gone there is no start to measure from, so the counter takes the current time:
    // nothing is credited, the count stays 5 and the whole 299 s are left.
    f.g.prefs().deleteKey(GVD::DATETIME_CD);
    f.showSelection();
    EXPECT_EQ(f.look(kSelectBar), "cd 5 04 : 59");
    EXPECT_TRUE(f.bar(kSelectBar).countdownRunning());
    EXPECT_EQ(f.start(), f.now()) << "an absent start is now, and is stored";
}

TEST(HeartBarLook, EnablingCreditsTheTimeSinceThePeriodStarted) {
    struct Case {
        int hearts, periodsAgoTimes2, wantHearts;
        std::string wantLook;
        bool startMoves;
    };
    // Period 100 s; the start moves to the credit only when a heart was credited.
    for (const Case& c : {Case{9, 6, 10, "full 10", false}, Case{2, 5, 4, "cd 4 00 : 50", true},
                          Case{3, 1, 3, "cd 3 00 : 50", false}, Case{0, 40, 10, "full 10", false},
                          Case{7, 2, 8, "cd 8 01 : 40", true}}) {
        SCOPED_TRACE(testing::Message() << c.hearts << " hearts, " << c.periodsAgoTimes2 << " half periods");
        HeartsGame f;
        f.period(100);
        f.setHearts(c.hearts);
        // Half periods of 50 s let a case end in mid-period. Five of them are 250 s: two whole
        // periods take 2 hearts to 4, and 50 s remain on show. Six are 300 s, where 9 + 3 is held
        // at 10, and forty are 2000 s, or twenty periods, held at 10 as well.
        const LocalDateTime begun = f.secondsAgo(50 * c.periodsAgoTimes2);
        f.setStart(begun);
        f.showSelection();
        EXPECT_EQ(f.hearts(), c.wantHearts);
        EXPECT_EQ(f.look(kSelectBar), c.wantLook);
        // At ten hearts the start is not compared, so startMoves has no effect in the two full
        // cases. The case with 3 hearts is only 50 s into its period and has to keep its old
        // start, or the time already waited would be lost.
        if (c.wantHearts < 10) {
            EXPECT_EQ(f.start(), c.startMoves ? f.now() : begun);
        }
    }
}

// Crediting stores the current time as the new start but leaves the remainder of the old period on
// show until the next tick. Here 250 s credit two hearts and show 50 s; one second later the
// display rises to 100 - 1 = 99 s, and 99 s after that the fifth heart arrives.
TEST(HeartBarCountdown, TheTickAfterACreditCountsFromTheCredit) {
    HeartsGame f;
    f.period(100);
    f.setHearts(2);
    f.setStart(f.secondsAgo(250));
    f.showSelection();
    EXPECT_EQ(f.look(kSelectBar), "cd 4 00 : 50") << "the half period current at the credit";
    f.g.seconds(1.0);
    EXPECT_EQ(f.look(kSelectBar), "cd 4 01 : 39") << "the next tick counts from the new start";
    f.g.seconds(99.0);
    EXPECT_EQ(f.hearts(), 5) << "a whole period after the credit, one more";
    EXPECT_EQ(f.look(kSelectBar), "cd 5 01 : 40");
}

TEST(HeartBarCountdown, StopsWhenDisabledOrInTheFullLookAndSeveralCountersCreditOnce) {
    HeartsGame f;
    f.period(60);
    f.setHearts(3);
    f.setStart(f.now());
    f.showSelection();
    HeartBar& select = f.bar(kSelectBar);
    ASSERT_TRUE(select.countdownRunning());
    // A second counter counting at the same time: each period is credited once.
    f.at("Canvas/PlayUI")->setActive(true);
    f.g.frames(1);
    ASSERT_TRUE(f.bar(kPlayBar).countdownRunning());
    // Both counters read the same stored start. The first to credit moves it on, which leaves the
    // other no whole period to credit; without that, the count would be 5 here instead of 4.
    f.g.seconds(61);
    EXPECT_EQ(f.hearts(), 4);
    f.g.seconds(60);
    EXPECT_EQ(f.hearts(), 5);
    EXPECT_EQ(f.text(kSelectBar + "/HeartCD/TextHeartCD"), "5");
    EXPECT_EQ(f.text(kPlayBar + "/HeartCD/TextHeartCD"), "5");

    // Disabled, the counter stops; nothing is credited while no counter runs.
    f.at("Canvas/LevelSelect")->setActive(false);
    f.at("Canvas/PlayUI")->setActive(false);
    EXPECT_FALSE(select.countdownRunning());
    const LocalDateTime start = f.start();
    // Time passes with no counter enabled, so neither the hearts nor the start may change. The
    // untouched start is what lets the next enable see these 200 s and credit three periods of 60
    // s, from 5 to 8.
    f.g.seconds(200);
    EXPECT_EQ(f.hearts(), 5);
    EXPECT_EQ(f.start(), start);
    // Enabled again, the time since is credited at once.
    f.showSelection();
    EXPECT_EQ(f.hearts(), 8);

    // The component disabled alone stops its countdown too.
    select.setEnabled(false);
    EXPECT_FALSE(select.countdownRunning());
    select.setEnabled(true);
    ASSERT_TRUE(select.countdownRunning());

    // Hiding the regenerating look ends the countdown at its next tick.
    f.at(kSelectBar + "/HeartCD")->setActive(false);
    f.g.seconds(1.1);
    EXPECT_FALSE(select.countdownRunning());
}

TEST(HeartBarCountdown, AClockSetBackRestartsThePeriodAndTakesNothing) {
    HeartsGame f;
    f.period(60);
    f.setHearts(4);
    // A start in the future would give a negative elapsed time. The counter replaces it with the
    // current time, so no heart is taken and the player waits one period, not an hour more.
    f.setStart(fromEpochSeconds(toEpochSeconds(f.now()) + 3600));  // an hour ahead
    f.showSelection();
    EXPECT_EQ(f.hearts(), 4);
    EXPECT_EQ(f.start(), f.now());
    EXPECT_EQ(f.look(kSelectBar), "cd 4 01 : 00");
    // An unreadable start is a fresh one too.
    f.at("Canvas/LevelSelect")->setActive(false);
    f.g.prefs().setString(GVD::DATETIME_CD, "yesterday");
    f.showSelection();
    EXPECT_EQ(f.hearts(), 4);
    EXPECT_EQ(f.start(), f.now());
}

TEST(HeartCheck, ALevelStartSpendsAHeartAndOpensThePanelWithNoneLeft) {
    HeartsGame f;
    Bridge::instance->isUseHeart = true;
    f.setHearts(1);
    // 100 s is less than the 299 s period, so no heart is credited, yet it differs from the
    // current time, so the check below can tell that spending moved the start.
    f.setStart(f.secondsAgo(100));
    f.level(2, 1);
    EXPECT_EQ(f.hearts(), 0);
    EXPECT_EQ(f.start(), f.now()) << "spending restarts the period";
    EXPECT_FALSE(f.shown(kPanel));
    EXPECT_EQ(f.look(kPlayBar), "cd 0 04 : 59");

    f.level(2, 2);
    EXPECT_EQ(f.hearts(), 0) << "nothing spent without a heart";
    EXPECT_TRUE(f.shown(kPanel));
    EXPECT_EQ(f.levelCount(), 1) << "the level stays loaded behind the panel";
    EXPECT_EQ(f.ui().TopPanel(), f.at(kPanel)) << "the back key finds the panel";
}

TEST(HeartCheck, AFullCounterFollowsAHeartSpentAndStartsCounting) {
    HeartsGame f;
    Bridge::instance->isUseHeart = true;
    f.level(2, 1);
    EXPECT_EQ(f.hearts(), 9);
    EXPECT_EQ(f.look(kPlayBar), "cd 9 04 : 59");
    EXPECT_TRUE(f.bar(kPlayBar).countdownRunning());
    // Restarting a counter replaces its countdown rather than adding one.
    const std::size_t routines = f.e().routines().count();
    f.bar(kPlayBar).Restart();
    f.bar(kPlayBar).Restart();
    EXPECT_EQ(f.e().routines().count(), routines);
}

// A daily puzzle skips the ordinary check: it pays only its own clock's entry heart.
TEST(HeartCheck, FreeWithHeartsOffOrASubscriptionAndADailyPuzzlePaysOnlyItsClock) {
    struct Case {
        bool useHeart, subscribed, daily;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.useHeart << c.subscribed << c.daily);
        HeartsGame f;
        Bridge::instance->isUseHeart = c.useHeart;
        if (c.subscribed) f.g.prefs().setInt(GVD::IS_SUBSCRIPTION, 1);
        // Three hearts come before none, so a panel opened by the empty pass can't still be open
        // when the pass with hearts expects it closed.
        for (int h : {3, 0}) {
            f.setHearts(h);
            if (c.daily) {
                GameObject* tmpl = f.e().resources().loadTemplate("Prefabs/samples/cup");
                // The daily mark is set on a copy, which leaves the loaded template as it was. The
                // copy is held by tree, which stays in scope until the level has been created from
                // it and a frame has run.
                auto tree = Scene::cloneTree(*tmpl);
                tree->getComponent<LevelScript>()->isDailyLV = true;
                f.flow().DestroyCurrentLevel();
                GameObject* t = tree.get();
                f.flow().CreateLvObject(t, 12, 1);
                f.g.frames(1);
            } else {
                f.level(2, 1);
            }
            // Only the daily case pays: 3 becomes 2, and 0 stays 0 but opens the panel. The other
            // two cases keep their hearts and start a level even with none.
            EXPECT_EQ(f.hearts(), c.daily ? std::max(0, h - 1) : h);
            EXPECT_EQ(f.shown(kPanel), c.daily && h == 0);
        }
    }
}

TEST(HeartRewards, ThePanelsAdLeavesFourInsideTheLevelFiveWhenSubscribed) {
    for (bool subscribed : {false, true}) {
        SCOPED_TRACE(subscribed);
        HeartsGame f;
        Bridge::instance->isUseHeart = true;
        f.setHearts(0);
        f.level(2, 1);
        ASSERT_TRUE(f.shown(kPanel));
        // Subscribed after the panel is open, since a subscriber's level start is free and would
        // not have opened it.
        if (subscribed) f.g.prefs().setInt(GVD::IS_SUBSCRIPTION, 1);
        f.setStart(f.secondsAgo(40));
        f.click(kPanel + "/Card/BtnAd");
        ASSERT_EQ(f.g.ads().waiting(), 1u);
        EXPECT_EQ(f.g.ads().records().back().name, "free_3heart");
        f.g.frames(3);
        EXPECT_EQ(f.hearts(), 0) << "nothing before the ad is watched";
        f.g.ads().answer(AdOutcome::Completed);
        f.g.frames(2);
        // The ad gives five hearts, whatever the 3 in its name suggests. The level behind the
        // panel then takes its entry heart, 0 + 5 - 1 = 4, which a subscriber does not pay.
        EXPECT_EQ(f.hearts(), subscribed ? 5 : 4);
        EXPECT_EQ(f.start(), f.now());
        EXPECT_TRUE(f.flow().lifeTimePuzzle->isCD) << "the daily heart timer restarted";
        f.g.seconds(0.5);
        EXPECT_FALSE(f.shown(kPanel)) << "the panel faded out";
        EXPECT_EQ(f.events("watched_free3heart"), 1);
    }
}

TEST(HeartRewards, AnAdNotWatchedToTheEndGrantsNothing) {
    for (AdOutcome o : {AdOutcome::Skipped, AdOutcome::Failed}) {
        HeartsGame f;
        Bridge::instance->isUseHeart = true;
        f.setHearts(0);
        f.level(2, 1);
        f.click(kPanel + "/Card/BtnAd");
        f.g.ads().answer(o);
        f.g.frames(3);
        EXPECT_EQ(f.hearts(), 0);
        EXPECT_TRUE(f.shown(kPanel));
    }
}

TEST(HeartRewards, OutsideALevelThePanelsAdGivesFive) {
    HeartsGame f;
    f.setHearts(1);
    f.at(kPanel)->setActive(true);
    f.g.frames(1);
    // With no level loaded there is no entry heart to pay, so all five are kept: 1 + 5 = 6.
    Hearts::instance->WatchAdsFreeHeart(f.at(kPanel));
    ASSERT_EQ(f.text(kPanel + "/Card/Hearts/HeartCD/Badge/TextHeartCD"), "1");
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(2);
    EXPECT_EQ(f.hearts(), 6);
    EXPECT_EQ(f.text(kPanel + "/Card/Hearts/HeartCD/Badge/TextHeartCD"), "6") << "refreshed at once";
}

TEST(HeartRewards, ThreeFromTheCounterAndOneAtATimeRefreshEveryCounterAlsoAboveTen) {
    HeartsGame f;
    f.setHearts(7);
    f.setStart(f.now());
    f.showSelection();
    f.at(kPanel)->setActive(true);
    f.g.frames(1);
    ASSERT_EQ(f.look(kSelectBar), "cd 7 04 : 59");
    f.click(kSelectBar + "/BtnPlus");
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    EXPECT_EQ(f.g.ads().records().back().name, "free_heart");
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(2);
    EXPECT_EQ(f.hearts(), 10);
    EXPECT_EQ(f.look(kSelectBar), "full 10") << "ten is full";
    EXPECT_EQ(f.look(kPanel + "/Card/Hearts"), "full 10");
    EXPECT_TRUE(f.at(kSelectBar + "/EffectIncrease")->activeSelf());
    EXPECT_EQ(f.events("watched_freeheart"), 1);
    EXPECT_EQ(f.rewardSounds(), 1);

    // The spin's three-heart prize: three single steps on the controller's queue.
    for (int i = 0; i < 3; ++i) Hearts::instance->IncreaseHeart();
    EXPECT_EQ(f.hearts(), 10) << "queued, not yet run";
    f.g.frames(1);
    EXPECT_EQ(f.hearts(), 13);
    EXPECT_EQ(f.look(kSelectBar), "full 13");
    EXPECT_EQ(f.look(kPanel + "/Card/Hearts"), "full 13");
    EXPECT_TRUE(f.shown("Canvas/EffectSpinHeart"));
    EXPECT_EQ(f.rewardSounds(), 4);
}

TEST(HeartPanel, HomeLeavesTheLevelForTheSelectionAndDoesNothingWithoutALevel) {
    HeartsGame f;
    Bridge::instance->isUseHeart = true;
    f.setHearts(0);
    // No level on screen: the panel's way out leaves nothing.
    Hearts::instance->ClosePnOverHeart(nullptr);
    f.g.seconds(1);
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));

    f.level(2, 1);
    ASSERT_TRUE(f.shown(kPanel));
    f.click(kPanel + "/Card/BtnHome");
    f.g.seconds(1.2);
    EXPECT_FALSE(f.shown(kPanel));
    EXPECT_TRUE(f.shown("Canvas/LevelSelect"));
    EXPECT_FALSE(f.shown("PlayScreen"));
    EXPECT_EQ(f.levelCount(), 0);
    EXPECT_EQ(f.hearts(), 0);
}

TEST(HeartRestart, HeartsAndThePeriodSurviveARestartAndTheClosedTimeIsCredited) {
    TempDir dir;
    LocalDateTime spent;
    {
        HeartsGame f(GameOptions{dir.str()});
        Bridge::instance->isUseHeart = true;
        f.setHearts(3);
        f.level(2, 1);
        ASSERT_EQ(f.hearts(), 2);
        spent = f.now();
        // Written out before the scope ends this game, because the second one starts from the same
        // data directory and has to find 2 hearts and the start there.
        f.g.prefs().save();
    }
    HeartsGame f(GameOptions{dir.str()});
    EXPECT_EQ(f.hearts(), 2) << "a start that is not the first keeps the count";
    EXPECT_EQ(f.start(), spent);
    // Closed for two periods and 100 s.
    f.clock().set(fromEpochSeconds(toEpochSeconds(spent) + 2 * 299 + 100));
    f.showSelection();
    EXPECT_EQ(f.hearts(), 4);
    EXPECT_EQ(f.look(kSelectBar), "cd 4 03 : 19");
}

}  // namespace
}  // namespace velmora::test
