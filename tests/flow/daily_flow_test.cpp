// The daily puzzle's heart clock and the trial levels through the real main scene: hearts spent
// at entry and every 90 s of wall clock (the test's clock), the out-of-hearts panel when they
// run out, subscribers exempt; a trial's rewarded ad, its real-time wait, Next through the pack's
// first three levels and the offer after the third.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "economy/hearts.h"
#include "flow/flow_fixture.h"
#include "flow/life_time_puzzle.h"
#include "services/bridge.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
constexpr int kDaily = 12;  // chapter number of the daily chapter
const std::string kOutOfHearts = "Canvas/PanelOutOfHearts";

// The flow fixture with short cuts to the heart clock and its stored state. Hearts are read from
// the preference store, not from the label, so the tests see what would be kept. setHearts and
// subscribe belong before level(), because entering the puzzle already spends or refills.
struct DailyGame : Flow {
    LifeTimePuzzle& clock() { return *flow().lifeTimePuzzle; }
    int hearts() { return g.prefs().getInt(GVD::HEART_AMOUNT); }
    void setHearts(int h) { g.prefs().setInt(GVD::HEART_AMOUNT, h); }
    void subscribe() { g.prefs().setInt(GVD::IS_SUBSCRIPTION, 1); }
    // The cast is unchecked and relies on the fixture running the game on a ManualClock.
    ManualClock& wall() { return static_cast<ManualClock&>(e().clock()); }
    float fill() { return clock().imgHeartCD->fillAmount(); }
};

// Traced from 2 hearts: entry leaves 1, the first 90 s leave 0, and at 180 s there is nothing to
// pay with, so the panel opens and the clock stops.
TEST(DailyHeartClock, ANonSubscriberPaysAtEntryAndEveryNinetySecondsUntilThePanelStopsTheClock) {
    DailyGame f;
    f.setHearts(2);
    f.level(kDaily, 5);
    EXPECT_TRUE(f.shown("Canvas/PlayUI/LifeTimePuzzle"));
    EXPECT_EQ(f.hearts(), 1);
    // The moment of the spending is stored along with the lower count.
    EXPECT_EQ(f.g.prefs().getString(GVD::DATETIME_CD), ToBinaryTimeText(f.e().clock().now()));
    EXPECT_EQ(f.clock().textHeartAmount->text, "1");
    f.g.seconds(45);
    // Half of a 90 s period; the tolerance of 0.03 allows about 2.7 s either way.
    EXPECT_NEAR(f.fill(), 0.5f, 0.03f);
    EXPECT_EQ(f.hearts(), 1);
    // The extra 0.1 s carries the total just past 90 s, so the result does not hang on the exact
    // frame of the boundary.
    f.g.seconds(45.1);
    EXPECT_EQ(f.hearts(), 0) << "90 s in the puzzle";
    EXPECT_EQ(f.clock().textHeartAmount->text, "0");
    EXPECT_LT(f.fill(), 0.05f) << "a new period";
    EXPECT_FALSE(f.shown(kOutOfHearts));
    f.g.seconds(90);
    EXPECT_TRUE(f.shown(kOutOfHearts)) << "180 s: none left";
    EXPECT_FALSE(f.clock().isCD);
    f.g.seconds(150);  // short of the ordinary heart's return
    EXPECT_EQ(f.hearts(), 0) << "never below none";
    EXPECT_TRUE(f.pm().levelScriptCur) << "the puzzle stays behind the panel";
}

TEST(DailyHeartClock, TheLastHeartPaysTheEntryAndMarksTheTime) {
    DailyGame f;
    f.setHearts(1);
    // An older time is stored first, so that finding the current time later proves the entry wrote
    // it.
    const std::string before = ToBinaryTimeText({2026, 3, 10, 8, 59, 50});
    f.g.prefs().setString(GVD::DATETIME_CD, before);
    f.level(kDaily, 5);
    EXPECT_EQ(f.hearts(), 0);
    EXPECT_FALSE(f.shown(kOutOfHearts));
    // Zero hearts after paying is a valid state with the clock running. Only entering with zero,
    // as in the next test, opens the panel.
    EXPECT_TRUE(f.clock().isCD);
    EXPECT_EQ(f.g.prefs().getString(GVD::DATETIME_CD), ToBinaryTimeText(f.e().clock().now()));
}

TEST(DailyHeartClock, EnteringWithNoHeartShowsThePanelAndRunsNoClock) {
    DailyGame f;
    f.setHearts(0);
    f.level(kDaily, 5);
    EXPECT_TRUE(f.shown(kOutOfHearts));
    EXPECT_FALSE(f.clock().isCD);
    EXPECT_EQ(f.hearts(), 0);
}

TEST(DailyHeartClock, ASubscriberWithNoHeartsGetsAFullSetAndTheClockCostsNothing) {
    DailyGame f;
    f.subscribe();
    f.setHearts(0);
    f.level(kDaily, 5);
    EXPECT_EQ(f.hearts(), GVD::HEART_FULL);
    EXPECT_FALSE(f.shown(kOutOfHearts));
    // Longer than two periods, in which a player without a subscription would have paid twice.
    f.g.seconds(200);
    EXPECT_EQ(f.hearts(), GVD::HEART_FULL);
    EXPECT_TRUE(f.clock().isCD);
    EXPECT_FLOAT_EQ(f.fill(), 1.0f) << "stays full";
    // With hearts left a subscriber's entry is free too.
    f.setHearts(4);
    // A charged entry would have left 3.
    f.level(kDaily, 6);
    EXPECT_EQ(f.hearts(), 4);
}

TEST(DailyHeartClock, AClockSetBackStartsThePeriodOverWithoutSpending) {
    DailyGame f;
    f.setHearts(5);
    f.level(kDaily, 5);
    ASSERT_EQ(f.hearts(), 4);
    f.g.seconds(60);
    LocalDateTime back = f.e().clock().now();
    // Only the hour is changed and the day stays, so the clock must read two o'clock or later at
    // this point.
    back.hour -= 2;
    f.wall().set(back);
    f.g.seconds(1);
    EXPECT_EQ(f.hearts(), 4);
    EXPECT_LT(f.fill(), 0.05f);
    // This makes 89 s since the clock was set back. Had the 60 s from before still counted, the
    // heart would have gone after 30 s.
    f.g.seconds(88);
    EXPECT_EQ(f.hearts(), 4) << "a whole period from the new time";
    // 91 s from the new time, just past one whole period.
    f.g.seconds(2);
    EXPECT_EQ(f.hearts(), 3);
}

TEST(DailyHeartClock, AnOrdinaryLevelHidesTheClock) {
    DailyGame f;
    f.level(kDaily, 5);
    ASSERT_TRUE(f.shown("Canvas/PlayUI/LifeTimePuzzle"));
    f.level(2, 1);
    EXPECT_FALSE(f.shown("Canvas/PlayUI/LifeTimePuzzle"));
}

TEST(DailyHeartClock, ClosingThePanelGoesBackToTheDailyScreen) {
    DailyGame f;
    f.setHearts(0);
    f.level(kDaily, 5);
    ASSERT_TRUE(f.shown(kOutOfHearts));
    f.clock().CloseOutOfHeartPanel();
    // The way back takes a moment, so the screens are checked only after it has run.
    f.g.seconds(0.6);
    EXPECT_TRUE(f.shown("Canvas/DailyLvScreen"));
    EXPECT_EQ(f.levelCount(), 0);
}

TEST(DailyLevelButton, WithNoHeartTheButtonOpensThePanelAndNoLevel) {
    // A subscription makes no difference here: the refill seen when a level is entered directly
    // does not happen at this button, which stops before any level is loaded.
    for (bool subscribed : {false, true}) {
        SCOPED_TRACE(subscribed);
        DailyGame f;
        if (subscribed) f.subscribe();
        f.setHearts(0);
        LevelScreen* daily = f.at("Canvas/DailyLvScreen")->getComponent<LevelScreen>();
        f.at("Canvas/DailyLvScreen")->setActive(true);
        // The tiles are built by this call, so it has to come before the tap on one of them.
        daily->CreateDailyLV();
        f.g.frames(1);
        f.tap("Canvas/DailyLvScreen/Tiles/BtnLv1");
        // Gives a delayed level load time to show itself before the count is checked.
        f.g.seconds(1);
        EXPECT_TRUE(f.shown(kOutOfHearts));
        EXPECT_EQ(f.levelCount(), 0);
        EXPECT_TRUE(f.shown("Canvas/DailyLvScreen"));
    }
}

// ---------------------------------------------------------------- trials

constexpr int kVehicles = 14;  // chapter number of the vehicles pack

// The flow fixture set up with the vehicles pack unbought, its levels at hand and its offer open
// over the chapter screen, which is where a trial starts.
struct TrialGame : Flow {
    TrialGame() {
        // The pack not bought: its first levels come from the chapter bundle, as a download
        // would leave them.
        auto b = std::make_shared<AssetBundle>("trial");
        // Four levels although a trial has three: with a fourth available, stopping after the
        // third is shown to be the trial's rule and not a lack of templates.
        for (int lv = 1; lv <= 4; ++lv) b->Add("lv" + std::to_string(lv), cupTree());
        downloads().assetbundleList.push_back({b, kVehicles});
        at("Canvas/Chapters")->setActive(true);
        at("Canvas/PanelVehicle")->setActive(true);
        g.frames(1);
    }
    std::pair<int, int> current() {
        LevelScript* l = pm().levelScriptCur.get();
        // The pair 0, 0 stands for no level, so tests can compare without a null check.
        return l ? std::pair{l->chapter, l->lv} : std::pair{0, 0};
    }
    bool trial() { return pm().levelScriptCur && pm().levelScriptCur->isTrial; }
    int events(const std::string& name) {
        int n = 0;
        for (const auto& ev : e().analytics().events()) n += ev.name == name;
        return n;
    }
};

TEST(Trial, TheOffersTryButtonPlaysTheFirstLevelAfterTheAdAndTheWait) {
    TrialGame f;
    f.tap("Canvas/PanelVehicle/Card/BtnTry");
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    EXPECT_EQ(f.g.ads().records().back().name, "trial");
    f.g.seconds(1);
    EXPECT_EQ(f.current(), (std::pair{0, 0})) << "nothing before the ad is watched";
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(2);
    EXPECT_EQ(f.events("watched_freetrial"), 1);
    // The steps straddle both delays: about 0.4 s after the ad is short of 0.45 s, 0.5 s is past
    // it, and 0.3 s more passes the 0.25 s after which the level is marked as a trial.
    f.g.seconds(0.4);
    EXPECT_TRUE(f.shown("Canvas/Chapters")) << "the wait is 0.45 s";
    EXPECT_EQ(f.current(), (std::pair{0, 0}));
    f.g.seconds(0.1);
    EXPECT_FALSE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/PanelVehicle"));
    EXPECT_EQ(f.current(), (std::pair{kVehicles, 1}));
    EXPECT_FALSE(f.trial()) << "marked 0.25 s later";
    f.g.seconds(0.3);
    EXPECT_TRUE(f.trial());
}

TEST(Trial, AnAdNotWatchedToTheEndStartsNothing) {
    TrialGame f;
    f.tap("Canvas/PanelVehicle/Card/BtnTry");
    f.g.ads().answer(AdOutcome::Skipped);
    // Well beyond the 0.45 s wait, so a trial that was only delayed would have appeared.
    f.g.seconds(1);
    EXPECT_EQ(f.current(), (std::pair{0, 0}));
    EXPECT_TRUE(f.shown("Canvas/PanelVehicle"));
}

TEST(Trial, NextPlaysLevelsTwoAndThreeThenTheOfferInsteadOfAFourth) {
    TrialGame f;
    // Started directly, without the offer's button; the ad still has to be answered before a level
    // comes.
    f.flow().LoadTrial(kVehicles);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.seconds(1.5);
    ASSERT_EQ(f.current(), (std::pair{kVehicles, 1}));
    for (int lv : {2, 3}) {
        f.flow().LoadNextLV();
        f.g.seconds(1);
        EXPECT_EQ(f.current(), (std::pair{kVehicles, lv}));
        EXPECT_TRUE(f.trial()) << lv;
    }
    // The current level is the third, so this Next closes the level and opens the offer, even
    // though the bundle holds a fourth.
    f.flow().LoadNextLV();
    f.g.seconds(1);
    EXPECT_TRUE(f.shown("Canvas/PanelVehicle"));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/PlayUI"));
    EXPECT_EQ(f.levelCount(), 0);
}

TEST(Trial, EachPacksTrialEndsOnItsOwnOffer) {
    for (auto [chapter, offer] : {std::pair{11, "Canvas/PanelChristmas"}, std::pair{13, "Canvas/PanelAnimal"},
                                  std::pair{kVehicles, "Canvas/PanelVehicle"}}) {
        SCOPED_TRACE(chapter);
        TrialGame f;
        auto b = std::make_shared<AssetBundle>("pack");
        b->Add("lv1", f.cupTree());
        f.downloads().assetbundleList.push_back({b, chapter});
        // The constructor opened this offer. It is closed so that any offer found at the end was
        // opened by going home.
        f.at("Canvas/PanelVehicle")->setActive(false);
        f.flow().LoadTrial(chapter);
        f.g.ads().answer(AdOutcome::Completed);
        f.g.seconds(1.5);
        ASSERT_EQ(f.current(), (std::pair{chapter, 1}));
        f.flow().GoHome(f.flow().lvPanelCanvas.get());
        f.g.seconds(1);
        // All three offers are checked each time, so a wrong one opening beside the right one
        // fails too.
        for (const char* o : {"Canvas/PanelChristmas", "Canvas/PanelAnimal", "Canvas/PanelVehicle"})
            EXPECT_EQ(f.shown(o), std::string(o) == offer) << o;
    }
}

TEST(Trial, FromALevelThePanelQueueIsClearedFromTheMenusItIsKept) {
    for (bool fromLevel : {false, true}) {
        SCOPED_TRACE(fromLevel);
        TrialGame f;
        if (fromLevel) f.level(2, 1);
        // The panel is only queued, not popped, so whether it is still in the queue shows if the
        // queue was cleared.
        f.ui().PushPanel(f.at("Canvas/PanelRate"));
        f.flow().LoadTrial(kVehicles);
        f.g.ads().answer(AdOutcome::Completed);
        // Two frames are far less than the 0.45 s wait, so the queue is looked at before the trial
        // level is loaded.
        f.g.frames(2);
        EXPECT_EQ(f.ui().SearchObjInStack(f.at("Canvas/PanelRate")), !fromLevel);
    }
}

TEST(Trial, HomeFromATrialLevelLeadsToTheOffer) {
    TrialGame f;
    f.flow().LoadTrial(kVehicles);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.seconds(1.5);
    ASSERT_TRUE(f.trial());
    // Home from the win popup or the pause panel takes the popup along.
    f.at("Canvas/PanelWin")->setActive(true);
    // Both popups are opened at once, so one call has to hide the two of them along with the
    // level.
    f.at("Canvas/PanelPause")->setActive(true);
    f.flow().GoHome(f.flow().lvPanelCanvas.get());
    f.g.seconds(1);
    EXPECT_TRUE(f.shown("Canvas/PanelVehicle"));
    EXPECT_TRUE(f.shown("Canvas/Chapters"));
    EXPECT_FALSE(f.shown("Canvas/LevelSelect"));
    EXPECT_FALSE(f.shown("Canvas/PanelWin"));
    EXPECT_FALSE(f.shown("Canvas/PanelPause"));
    EXPECT_EQ(f.levelCount(), 0);
}

}  // namespace
}  // namespace velmora::test
