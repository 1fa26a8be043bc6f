// The lucky spin through the real main scene: the win popup's reward buttons, the spin offer
// (free once, else a rewarded ad), the wheel on the fixed step and the prizes it pays out.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "flow/flow_fixture.h"

#include "core/level_script.h"
#include "platform/prefs.h"
#include "rewards/lucky_spin.h"
#include "services/bridge.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;

constexpr const char* kWheel = "Canvas/PanelSpin/Card/Wheel";

struct SpinGame : Flow {
    LuckySpin& spin() { return *LuckySpin::instance; }
    void heartsOn() { Bridge::instance->UseHeartInGame(0); }
    bool rewardShown(std::size_t i) {
        GameObject* b = ui().btnReward.at(i).get();
        return b && b->activeSelf();
    }
    std::vector<int> rewardsShown() {
        std::vector<int> out;
        for (std::size_t i = 0; i < ui().btnReward.size(); ++i)
            if (rewardShown(i)) out.push_back(static_cast<int>(i));
        return out;
    }
    // Wins (chapter, lv) as far as the popup goes: the win popup shows with its buttons.
    void winPopup(int chapter, int lv) {
        level(chapter, lv);
        flow().ShowWinPopup();
        g.seconds(0.5);
    }
    // Runs frames until the spin under way ends; false when it is still turning after a minute.
    bool spinToTheEnd() {
        for (int i = 0; i < 60 * 60 && spin().spin(); ++i) g.frames(1);
        return !spin().spin();
    }
    // The prize picture nearest to the pointer on screen.
    std::string prizeUnderPointer() {
        Vec2 pointer = e().ui().screenRect(*at("Canvas/PanelSpin/Card/Pointer")).center();
        std::string best;
        float bestD = 1e9f;
        for (int r = 1; r <= 6; ++r) {
            std::string name = "Prize" + std::to_string(r);
            Vec2 p = e().ui().screenRect(*at(std::string(kWheel) + "/Prizes/" + name + "/Icon")).center();
            float d = (p - pointer).length();
            if (d < bestD) bestD = d, best = name;
        }
        return best;
    }
    int hearts() { return g.prefs().getInt(GVD::HEART_AMOUNT); }
    int hints() { return g.prefs().getInt(GVD::HINT_AMOUNT); }
};

// A seed whose first spin draws `result`, found with the same draws the spin makes.
std::uint64_t seedFor(int result) {
    for (std::uint64_t s = 1;; ++s) {
        Random r(s);
        if (LuckySpin::DrawSpin(r).result == result) return s;
    }
}

TEST(LuckySpin, WinPopupButtonsForTheCasesThatMatter) {
    struct Case {
        const char* what;
        int chapter, lv;
        bool heartsOn;
        std::vector<const char*> keys;  // stored as 1 before the win
        std::vector<int> shown;         // reward buttons shown
        bool isShowWin;
        bool badge;  // the spin offer's ad badge
    };
    const Case cases[] = {
        {"spin removed: nothing before level 5", 1, 4, false, {}, {}, true, true},
        {"spin removed: remove-ads offer from level 5", 1, 5, false, {}, {3}, true, true},
        {"spin removed: ads already removed", 3, 9, false, {GVD::IS_REMOVEADS_PRESSED}, {}, true, true},
        {"hearts on: chapter 1 level 3, free and without a badge", 1, 3, true, {}, {0}, true, false},
        {"hearts on: chapter 1 level 3 after the free spin", 1, 3, true, {GVD::FREESPIN}, {0}, true, true},
        {"hearts on: chapter 1 level 7", 1, 7, true, {}, {0}, true, true},
        {"hearts on: chapter 1 level 8", 1, 8, true, {}, {}, true, true},
        {"hearts on: chapter 2 level 14", 2, 14, true, {}, {0}, true, true},
        {"hearts on: chapter 2 level 15", 2, 15, true, {}, {}, true, true},
        {"hearts on: chapter 3 level 10", 3, 10, true, {}, {0}, true, true},
        {"hearts on: chapter 5 level 9", 5, 9, true, {}, {0}, true, true},
        {"hearts on: chapter 6 never", 6, 6, true, {}, {}, true, true},
        {"hearts on: no remove-ads offer", 1, 5, true, {}, {}, true, true},
        {"last level of chapter 1", 1, 22, true, {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpinGame f;
        if (c.heartsOn) f.heartsOn();
        for (const char* k : c.keys) f.g.prefs().setInt(k, 1);
        f.level(c.chapter, c.lv);
        // The badge starts shown, so only a choice that hides it shows up.
        f.ui().videoSpin->setActive(true);
        f.ui().EnableButtonReward();
        EXPECT_EQ(f.rewardsShown(), c.shown);
        EXPECT_EQ(f.pm().levelScriptCur->isShowWin, c.isShowWin);
        EXPECT_EQ(f.ui().videoSpin->activeSelf(), c.badge);
    }
}

TEST(LuckySpin, DailySuggestionAndSecondCall) {
    SpinGame f;
    f.heartsOn();
    // Levels 1 and 2 of chapter 1 carry neither the suggestion nor the spin offer's place.
    f.level(1, 2);
    f.ui().EnableButtonReward();
    EXPECT_FALSE(f.ui().puzzleSuggest->activeSelf());
    EXPECT_FALSE(f.ui().btnReward[0]->parent()->activeSelf());

    f.winPopup(2, 14);  // shown through the win popup's own binding
    EXPECT_TRUE(f.shown("Canvas/PanelWin/DailySuggest/BtnDailyPuzzleWin"));
    EXPECT_TRUE(f.shown("Canvas/PanelWin/DailySuggest/PuzzleSuggest"));
    EXPECT_TRUE(f.rewardShown(0));
    // Shown again in the same level (back from the spin panel): no second offer.
    f.ui().EnableButtonReward();
    EXPECT_EQ(f.rewardsShown(), std::vector<int>{});

    // Neither the daily chapter nor a trial suggests the daily puzzles.
    f.level(12, 2);
    f.ui().EnableButtonReward();
    EXPECT_FALSE(f.ui().btnDailyPuzzleWin->activeSelf());
    EXPECT_FALSE(f.ui().puzzleSuggest->activeSelf());
    f.level(2, 3);
    f.pm().levelScriptCur->isTrial = true;
    f.ui().EnableButtonReward();
    EXPECT_FALSE(f.ui().btnDailyPuzzleWin->activeSelf());
}

TEST(LuckySpin, FirstSpinIsFreeAndLandsOnThePiece) {
    SpinGame f;
    f.heartsOn();
    f.winPopup(1, 3);
    ASSERT_TRUE(f.rewardShown(0));
    EXPECT_FALSE(f.shown("Canvas/PanelWin/SpinOffer/BtnSpinOffer/VideoSpin"));

    f.tap("Canvas/PanelWin/SpinOffer/BtnSpinOffer");
    f.g.seconds(0.6);
    EXPECT_EQ(f.g.ads().waiting(), 0u) << "the first spin costs no ad";
    EXPECT_FALSE(f.shown("Canvas/PanelWin"));
    ASSERT_TRUE(f.shown("Canvas/PanelSpin"));
    EXPECT_TRUE(f.shown("Canvas/PanelSpin/Card/BtnSpin"));
    EXPECT_FALSE(f.shown("Canvas/PanelSpin/Card/BtnSpinAgain"));

    // Whatever the random source would draw.
    f.e().random().seed(seedFor(2));
    f.tap("Canvas/PanelSpin/Card/BtnSpin");
    ASSERT_TRUE(f.spin().spin());
    EXPECT_EQ(f.spin().spin()->result, 5);
    EXPECT_EQ(f.g.prefs().getInt(GVD::FREESPIN), 1);
    EXPECT_FALSE(f.ui().isShowSpinBtn);
    const int hearts = f.hearts(), hints = f.hints();
    ASSERT_TRUE(f.spinToTheEnd());
    EXPECT_EQ(f.spin().lastResult(), 5);
    EXPECT_EQ(f.prizeUnderPointer(), "Prize5");

    // The piece panel comes over the spin panel, which waits in the queue for its close.
    f.g.seconds(0.4);
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
    EXPECT_FALSE(f.shown("Canvas/PanelSpin"));
    EXPECT_TRUE(f.ui().SearchObjInStack(f.at("Canvas/PanelSpin")));
    EXPECT_EQ(f.hearts(), hearts);
    EXPECT_EQ(f.hints(), hints);
    f.ui().PopPanel();
    f.g.seconds(0.4);
    EXPECT_TRUE(f.shown("Canvas/PanelSpin"));
    EXPECT_TRUE(f.shown("Canvas/PanelSpin/Card/BtnSpinAgain")) << "back with the spin-again button";
    EXPECT_FALSE(f.shown("Canvas/PanelSpin/Card/BtnSpin"));
}

TEST(LuckySpin, EachPrizeStopsInItsSectorAndPaysOut) {
    struct Case {
        int result, hearts, hints;
    };
    const Case cases[] = {{1, 0, 1}, {2, 5, 0}, {3, 0, 3}, {4, 3, 0}, {6, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("result " + std::to_string(c.result));
        SpinGame f;
        f.heartsOn();
        f.winPopup(2, 14);
        f.ui().PushPanel(f.at("Canvas/PanelSpin"));
        f.ui().PopPanel();
        f.e().random().seed(seedFor(c.result));
        f.spin().SpinEffect(f.at(kWheel));
        ASSERT_TRUE(f.spin().spin());
        ASSERT_EQ(f.spin().spin()->result, c.result);
        const float target = f.spin().spin()->targetAngle;
        EXPECT_GE(target, 60 * c.result - 55);
        EXPECT_LE(target, 60 * c.result - 6);
        const int hearts = f.hearts(), hints = f.hints();
        ASSERT_TRUE(f.spinToTheEnd());
        const float w = f.at(kWheel)->localAngle();
        EXPECT_GT(w, 60 * (c.result - 1));
        EXPECT_LT(w, 60 * c.result);
        EXPECT_NEAR(w, target, 2.0f) << "brakes onto the angle drawn in advance";
        EXPECT_EQ(f.prizeUnderPointer(), "Prize" + std::to_string(c.result));
        EXPECT_TRUE(f.shown("Canvas/PanelSpin/Card/BtnSpinAgain"));
        EXPECT_TRUE(f.spin().spinAgain->interactable);
        // The gains wait on the controller's queue for the next frame.
        f.g.frames(1);
        EXPECT_EQ(f.hearts() - hearts, c.hearts);
        EXPECT_EQ(f.hints() - hints, c.hints);
        // A piece would come a moment later, over the spin panel.
        f.g.seconds(0.5);
        EXPECT_FALSE(f.shown("Canvas/PanelPiece")) << "no piece for this prize";
    }
}

TEST(LuckySpin, PrizeFrequenciesFollowTheWeights) {
    // 100000 seeded spins' draws; every count within 4.5 standard deviations of its weight (a
    // shifted table edge moves a count by at least 1000, over 6 deviations of the widest bin).
    constexpr int kSpins = 100000;
    Random rnd(20261225);
    std::map<int, int> counts;
    for (int i = 0; i < kSpins; ++i) {
        LuckySpin::Draw d = LuckySpin::DrawSpin(rnd);
        ++counts[d.result];
        ASSERT_GE(d.a, 85);
        ASSERT_LE(d.a, 149);
        ASSERT_GE(d.targetAngle, 60 * d.result - 55);
        ASSERT_LE(d.targetAngle, 60 * d.result - 6);
    }
    const std::map<int, double> weight = {{1, .35}, {2, .10}, {3, .07}, {4, .35}, {5, .10}, {6, .03}};
    for (auto [result, p] : weight) {
        const double expected = kSpins * p, sd = std::sqrt(kSpins * p * (1 - p));
        EXPECT_NEAR(counts[result], expected, 4.5 * sd) << "result " << result;
    }
    EXPECT_EQ(counts.size(), 6u);
}

TEST(LuckySpin, SpinDrawsFromTheEnginesRandomSource) {
    SpinGame f;
    f.heartsOn();
    f.winPopup(2, 14);
    f.ui().PushPanel(f.at("Canvas/PanelSpin"));
    f.ui().PopPanel();
    for (std::uint64_t seed : {3u, 77u, 1234u}) {
        f.e().random().seed(seed);
        Random same(seed);
        const LuckySpin::Draw d = LuckySpin::DrawSpin(same);
        f.spin().SpinEffect(f.at(kWheel));
        ASSERT_TRUE(f.spin().spin());
        EXPECT_EQ(f.spin().spin()->result, d.result);
        EXPECT_EQ(f.spin().spin()->targetAngle, d.targetAngle);
        EXPECT_EQ(f.spin().spin()->accelerationSteps, 2 * d.a / 5);
        // A second press while it turns changes nothing.
        f.spin().SpinEffect(f.at(kWheel));
        EXPECT_EQ(f.spin().spin()->targetAngle, d.targetAngle);
        ASSERT_TRUE(f.spinToTheEnd());
    }
}

TEST(LuckySpin, AdPathSkippedAdGrantsNothing) {
    SpinGame f;
    f.heartsOn();
    f.winPopup(2, 14);
    ASSERT_TRUE(f.rewardShown(0));
    EXPECT_TRUE(f.shown("Canvas/PanelWin/SpinOffer/BtnSpinOffer/VideoSpin"));

    f.tap("Canvas/PanelWin/SpinOffer/BtnSpinOffer");
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    f.g.ads().answer(AdOutcome::Skipped);
    f.g.seconds(1);
    EXPECT_TRUE(f.shown("Canvas/PanelWin"));
    EXPECT_FALSE(f.shown("Canvas/PanelSpin"));

    f.tap("Canvas/PanelWin/SpinOffer/BtnSpinOffer");
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    f.g.ads().answer(AdOutcome::Completed);
    f.g.seconds(1);
    EXPECT_FALSE(f.shown("Canvas/PanelWin"));
    ASSERT_TRUE(f.shown("Canvas/PanelSpin"));
    EXPECT_TRUE(f.shown("Canvas/PanelSpin/Card/BtnSpin"));

    f.e().random().seed(seedFor(1));
    f.tap("Canvas/PanelSpin/Card/BtnSpin");
    ASSERT_TRUE(f.spinToTheEnd());
    f.g.seconds(0.5);
    ASSERT_TRUE(f.shown("Canvas/PanelSpin/Card/BtnSpinAgain"));
    EXPECT_FALSE(f.shown("Canvas/PanelSpin/Card/BtnSpin"));

    // Spinning again costs an ad too: a failed one starts nothing.
    const int hints = f.hints();
    f.tap("Canvas/PanelSpin/Card/BtnSpinAgain");
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    f.g.ads().answer(AdOutcome::Failed);
    f.g.seconds(1);
    EXPECT_FALSE(f.spin().spin());
    EXPECT_EQ(f.hints(), hints);
    f.tap("Canvas/PanelSpin/Card/BtnSpinAgain");
    f.g.ads().answer(AdOutcome::Completed);
    f.g.seconds(0.5);
    EXPECT_TRUE(f.spin().spin()) << "the spin-again button's press leads to a spin";
    EXPECT_FALSE(f.spin().spinAgain->interactable);
}

TEST(LuckySpin, AWheelWhosePanelIsHiddenDoesNotStart) {
    SpinGame f;
    f.heartsOn();
    f.winPopup(2, 14);
    ASSERT_FALSE(f.shown("Canvas/PanelSpin"));
    const int hearts = f.hearts(), hints = f.hints();
    f.spin().SpinEffect(f.at(kWheel));
    EXPECT_FALSE(f.spin().spin()) << "nothing turns behind a closed panel";
    f.g.seconds(1);
    EXPECT_EQ(f.hearts(), hearts);
    EXPECT_EQ(f.hints(), hints);
}

TEST(LuckySpin, ClosingThePanelMidSpinEndsItWithoutAPrize) {
    SpinGame f;
    f.heartsOn();
    f.winPopup(1, 3);
    f.tap("Canvas/PanelWin/SpinOffer/BtnSpinOffer");
    f.g.seconds(0.6);
    f.tap("Canvas/PanelSpin/Card/BtnSpin");
    ASSERT_TRUE(f.spin().spin());
    f.g.seconds(1);
    f.click("Canvas/PanelSpin/Card/BtnClose");
    f.g.seconds(1);
    EXPECT_FALSE(f.spin().spin());
    EXPECT_EQ(f.spin().lastResult(), 0);
    EXPECT_FALSE(f.shown("Canvas/PanelSpin"));
    EXPECT_FALSE(f.shown("Canvas/PanelPiece"));
    EXPECT_TRUE(f.shown("Canvas/PanelWin")) << "back to the win popup";
    EXPECT_EQ(f.rewardsShown(), std::vector<int>{}) << "no second offer in the same level";
    // The free spin was used as it started.
    EXPECT_EQ(f.g.prefs().getInt(GVD::FREESPIN), 1);
}

}  // namespace
}  // namespace velmora::test
