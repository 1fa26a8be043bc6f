// The daily draw and the daily screen through the real main scene: the three positions of a draw
// over the not-drawn list and its stored text form, the first day's ranges, the refill, the same
// set all day and a new one the next day (or after a clock set back), the countdown to midnight
// with its blinking separator and clock hand, the new set at midnight and after a rewarded ad.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow/daily_levels.h"
#include "flow/flow_fixture.h"
#include "home/chapter_screen.h"
#include "home/daily_screen.h"
#include "platform/animator.h"
#include "platform/prefs.h"
#include "platform/tween.h"
#include "state/date_forms.h"
#include "state/global_var_define.h"

namespace velmora::test {
namespace {

using GVD = GlobalVarDefine;
// The daily chapter's place in GlobalVar::chapters, also the chapter number its level state keys
// are built from.
constexpr int kDailyIndex = 11;

// The list 0 to n-1, in which each value starts out equal to its own position.
std::vector<int> range(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

// The positions the three values of a draw were taken at, each in the list as it was then.
std::array<int, 3> positions(std::vector<int> list, const std::array<int, 3>& drawn) {
    // Each value found is removed before the next is looked up, so later positions shift as they
    // do in a real draw. From 0..42 with 5, 20 and 30 drawn, the positions are 5, then 19, then
    // 28. The list is taken by value, so the caller's copy stays whole.
    std::array<int, 3> pos{};
    for (int i = 0; i < 3; ++i) {
        auto it = std::find(list.begin(), list.end(), drawn[static_cast<std::size_t>(i)]);
        EXPECT_NE(it, list.end());
        pos[static_cast<std::size_t>(i)] = static_cast<int>(it - list.begin());
        list.erase(it);
    }
    return pos;
}

TEST(DailyDraw, TheNotDrawnListsTextForm) {
    struct Case {
        const char* text;
        std::vector<int> list;
    };
    // Spaces after a comma are skipped, but an empty item, a letter, a trailing comma or a space
    // before a comma makes the whole list empty. No partial list comes back: "1, x" gives nothing,
    // not 1.
    for (const Case& c :
         {Case{"", {}}, Case{"7", {7}}, Case{"0, 1, 2", {0, 1, 2}}, Case{"3,4,  5", {3, 4, 5}},
          Case{"1,,2", {}}, Case{"1, x", {}}, Case{"4, ", {}}, Case{"2 , 3", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadNotDrawn(c.text), c.list);
    }
    // Written with a comma and one space, a form the reader above accepts.
    EXPECT_EQ(JoinNotDrawn({0, 12, 45}), "0, 12, 45");
    EXPECT_EQ(JoinNotDrawn({}), "");
}

TEST(DailyDraw, FromFortyThreeTheThreeDrawsTakeOneFromEachThird) {
    Game g;
    PrefStore& prefs = g.prefs();
    const auto u = range(43);
    // Start values outside the possible positions, so the first run replaces them all.
    std::array<int, 3> lo{100, 100, 100}, hi{-1, -1, -1};
    for (int run = 0; run < 300; ++run) {
        // A stored date means this is not the first day, so the list below is read. It is set
        // again in each run because the draw overwrites it with today's date.
        prefs.setString(GVD::DAILY_PUZZLE_TIME, "1/1/2026");
        prefs.setString(GVD::DAILY_PUZZLE_UNPASS, JoinNotDrawn(u));
        prefs.setInt(GVD::GIFT_READY, 1);
        // Marks all 46 levels as passed in both the prefs and the catalogue, so whichever three
        // are drawn, their reopening shows in both places.
        for (int lv = 0; lv < 46; ++lv) {
            prefs.setInt(levelStateKeyOf(kDailyIndex, lv), 2);
            GlobalVar::chapters[kDailyIndex].lv[static_cast<std::size_t>(lv)].state = STATE::PASSED;
        }
        DrawDailySet(g.e(), g.pm().cs.get());
        const auto set = GlobalVar::lvdaily;
        const auto pos = positions(u, set);
        for (int i = 0; i < 3; ++i) {
            lo[static_cast<std::size_t>(i)] =
                std::min(lo[static_cast<std::size_t>(i)], pos[static_cast<std::size_t>(i)]);
            hi[static_cast<std::size_t>(i)] =
                std::max(hi[static_cast<std::size_t>(i)], pos[static_cast<std::size_t>(i)]);
        }
        // What is stored: the list without the three, in its order; the set; today; no gift.
        std::vector<int> rest = u;
        // Removes by value and keeps the order of the others, since the stored text is compared
        // exactly.
        for (int v : set) rest.erase(std::find(rest.begin(), rest.end(), v));
        ASSERT_EQ(prefs.getString(GVD::DAILY_PUZZLE_UNPASS), JoinNotDrawn(rest));
        ASSERT_EQ(prefs.getInt(GVD::DAILY_PUZZLE_LV1), set[0]);
        ASSERT_EQ(prefs.getInt(GVD::DAILY_PUZZLE_LV2), set[1]);
        ASSERT_EQ(prefs.getInt(GVD::DAILY_PUZZLE_LV3), set[2]);
        ASSERT_EQ(prefs.getString(GVD::DAILY_PUZZLE_TIME), ShortDateText(g.e().clock().now()));
        ASSERT_FALSE(prefs.hasKey(GVD::GIFT_READY));
        // Drawn again after being passed: open again, in the store and the catalogue.
        for (int v : set) {
            ASSERT_EQ(prefs.getInt(levelStateKeyOf(kDailyIndex, v)), 1);
            ASSERT_EQ(GlobalVar::chapters[kDailyIndex].lv[static_cast<std::size_t>(v)].state, STATE::UNLOCK);
        }
    }
    // n = 43, then 42, then 41: positions 0..13, 14..27, 27..40, every end reached.
    EXPECT_EQ(lo, (std::array<int, 3>{0, 14, 27}));
    // The third range ends at the last position of a list of 41, which is 40. Position 27 is in
    // both the second and third ranges because the list is one shorter by then. If the fourteen
    // positions of a range are equally likely, 300 runs miss a given end with a chance of
    // (13/14)^300, about 2 in ten billion.
    EXPECT_EQ(hi, (std::array<int, 3>{13, 27, 40}));
}

TEST(DailyDraw, TheFirstDrawUsesFixedRangesAndWritesNoLevelStates) {
    Game g;
    PrefStore& prefs = g.prefs();
    std::array<int, 3> lo{100, 100, 100}, hi{-1, -1, -1};
    for (int run = 0; run < 300; ++run) {
        // The missing date is what makes this the first day.
        prefs.deleteKey(GVD::DAILY_PUZZLE_TIME);
        prefs.setString(GVD::DAILY_PUZZLE_UNPASS, "5, 6, 7");  // not read on the first day
        // With the keys gone before the draw, the hasKey check below catches a state written for
        // any level, drawn or not.
        for (int lv = 0; lv < 46; ++lv) prefs.deleteKey(levelStateKeyOf(kDailyIndex, lv));
        DrawDailySet(g.e(), g.pm().cs.get());
        // Measured against all 46 levels, because the first day draws from the full list and not
        // from the stored one.
        const auto pos = positions(range(46), GlobalVar::lvdaily);
        for (int i = 0; i < 3; ++i) {
            lo[static_cast<std::size_t>(i)] =
                std::min(lo[static_cast<std::size_t>(i)], pos[static_cast<std::size_t>(i)]);
            hi[static_cast<std::size_t>(i)] =
                std::max(hi[static_cast<std::size_t>(i)], pos[static_cast<std::size_t>(i)]);
        }
        for (int lv = 0; lv < 46; ++lv) ASSERT_FALSE(prefs.hasKey(levelStateKeyOf(kDailyIndex, lv)));
        // The stored "5, 6, 7" is replaced by the full list less the three drawn.
        ASSERT_EQ(ReadNotDrawn(prefs.getString(GVD::DAILY_PUZZLE_UNPASS)).size(), 43u);
    }
    EXPECT_EQ(lo, (std::array<int, 3>{0, 15, 30}));
    // The lists have 46, 45 and 44 entries at the three draws, so the last range, 30 to 43, again
    // reaches the final position.
    EXPECT_EQ(hi, (std::array<int, 3>{14, 29, 43}));
}

TEST(DailyDraw, AListOfTwoOrFewerOrUnreadableIsRefilled) {
    Game g;
    PrefStore& prefs = g.prefs();
    // Besides short and unreadable lists, one with repeats, a number past 45 or a negative number
    // is thrown away whole. Each case must end at 43, a refill to 46 less three; "3, 3, 3, 4"
    // drawn as it stands would leave a single entry.
    for (const char* text : {"7, 9", "7", "", "a, b", "3, 3, 3, 4", "1, 2, 99, 4", "-1, 2, 3"}) {
        SCOPED_TRACE(text);
        prefs.setString(GVD::DAILY_PUZZLE_TIME, "1/1/2026");
        prefs.setString(GVD::DAILY_PUZZLE_UNPASS, text);
        DrawDailySet(g.e(), g.pm().cs.get());
        EXPECT_EQ(ReadNotDrawn(prefs.getString(GVD::DAILY_PUZZLE_UNPASS)).size(), 43u);
    }
    // Three left are drawn as they are.
    prefs.setString(GVD::DAILY_PUZZLE_UNPASS, "10, 20, 30");
    // The date stored by the last draw of the loop is still there, so this is not taken for a
    // first day.
    DrawDailySet(g.e(), g.pm().cs.get());
    // With three entries each draw has one choice: 10 is at position 0, then 20 and 30 are each
    // first in what remains.
    EXPECT_EQ(GlobalVar::lvdaily, (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(prefs.getString(GVD::DAILY_PUZZLE_UNPASS), "");
}

// ---------------------------------------------------------------- the daily screen

GameOptions at(LocalDateTime t) {
    // Options that start the game at the given wall-clock time. Inside DailyScreen the name at
    // means the inherited lookup by scene path instead.
    GameOptions o;
    o.clock = t;
    return o;
}

// The game flow with shortcuts to the daily screen, its countdown and the wall clock. Objects are
// looked up again on each call, so nothing is held while the screen rebuilds its buttons.
struct DailyScreen : Flow {
    // Needed because the constructor below suppresses the implicit default one.
    DailyScreen() = default;
    explicit DailyScreen(GameOptions o) : Flow(std::move(o)) {}
    GameObject* screen() { return at("Canvas/DailyLvScreen"); }
    LevelScreen& levels() { return *screen()->getComponent<LevelScreen>(); }
    TimeNextDaily& countdown() {
        return *at("Canvas/DailyLvScreen/Countdown")->getComponent<TimeNextDaily>();
    }
    ManualClock& wall() { return static_cast<ManualClock&>(e().clock()); }
    // Opens the daily screen the way a player does, from the chapter screen. That screen is made
    // active and given a frame before its handler is called, and a second frame lets the result
    // take effect. Tests hide the daily screen before pressing again, so each press is a fresh
    // opening.
    void press() {
        at("Canvas/Chapters")->setActive(true);
        g.frames(1);
        ChapterScreen::find(e())->DailyPressed();
        g.frames(1);
    }
    // The number shown on each button, in button order.
    std::vector<std::string> tiles() {
        std::vector<std::string> out;
        for (const ObjectHandle& b : levels().listBtn)
            out.push_back(b->getComponent<ButtonLevel>()->textLv->text);
        return out;
    }
    std::string timeLeft() { return countdown().txtTimeLeft->text; }
    // Brings the angle into 0 to 360, as a clockwise turn may read as negative: -174 becomes 186.
    float hand() { return std::fmod(countdown().finger->localAngle() + 360.0f, 360.0f); }
};

TEST(DailyScreenTest, TheDailyButtonShowsTodaysThreeInOneRowAndTheSameAllDay) {
    DailyScreen f;
    f.press();
    EXPECT_TRUE(f.shown("Canvas/DailyLvScreen"));
    EXPECT_FALSE(f.shown("Canvas/Chapters"));
    const auto set = GlobalVar::lvdaily;
    ASSERT_EQ(f.levels().listBtn.size(), 3u);
    // Levels are stored from 0 and shown from 1, so level 7 reads "8".
    EXPECT_EQ(f.tiles(), (std::vector<std::string>{std::to_string(set[0] + 1), std::to_string(set[1] + 1),
                                                   std::to_string(set[2] + 1)}));
    const float x0 = f.levels().listBtn[0]->getComponent<RectTransform>()->anchoredPosition.x;
    for (int i = 1; i < 3; ++i) {
        auto* rt = f.levels().listBtn[static_cast<std::size_t>(i)]->getComponent<RectTransform>();
        // The buttons stand 420 units apart on one row: x0, x0 + 420 and x0 + 840.
        EXPECT_FLOAT_EQ(rt->anchoredPosition.x, x0 + 420.0f * static_cast<float>(i));
    }
    EXPECT_EQ(f.levels().currChapter, kDailyIndex);
    for (int i = 0; i < 3; ++i)  // scripts press them by name
        EXPECT_EQ(f.levels().listBtn[static_cast<std::size_t>(i)]->name(), "BtnLv" + std::to_string(i + 1));
    // Later the same day: the same set on the same three buttons.
    f.screen()->setActive(false);
    f.g.seconds(3600);
    f.press();
    EXPECT_EQ(GlobalVar::lvdaily, set);
    EXPECT_EQ(f.levels().listBtn.size(), 3u);
    int tiles = 0;
    // Destroyed children may still be in the list, so only live ones are counted.
    for (auto& c : f.at("Canvas/DailyLvScreen/Tiles")->children()) tiles += !c->isDestroyed();
    EXPECT_EQ(tiles, 3) << "rebuilding keeps three buttons";
}

TEST(DailyScreenTest, TheNextDayOrAClockSetBackDrawsANewSetAndTheGiftCanComeAgain) {
    DailyScreen f;
    f.press();
    const auto first = GlobalVar::lvdaily;
    // Set by hand so that its removal by the new day's draw can be seen.
    f.g.prefs().setInt(GVD::GIFT_READY, 1);
    f.screen()->setActive(false);
    f.wall().set({2026, 3, 11, 8, 0, 0});
    f.press();
    // The new set comes from a list that no longer holds the first three, so the two can't be
    // equal by chance.
    EXPECT_NE(GlobalVar::lvdaily, first);
    EXPECT_FALSE(f.g.prefs().hasKey(GVD::GIFT_READY));
    EXPECT_EQ(f.g.prefs().getString(GVD::DAILY_PUZZLE_TIME), "3/11/2026");
    // The first day left 43, and this draw takes three more.
    EXPECT_EQ(ReadNotDrawn(f.g.prefs().getString(GVD::DAILY_PUZZLE_UNPASS)).size(), 40u);
    // Back to a day before: another set, the list still sane.
    f.screen()->setActive(false);
    f.wall().set({2026, 3, 1, 8, 0, 0});
    f.press();
    EXPECT_EQ(f.g.prefs().getString(GVD::DAILY_PUZZLE_TIME), "3/1/2026");
    // A date earlier than the stored one also counts as a new day. The list is carried on and not
    // refilled, so it goes from 40 to 37.
    const auto list = ReadNotDrawn(f.g.prefs().getString(GVD::DAILY_PUZZLE_UNPASS));
    EXPECT_EQ(list.size(), 37u);
    for (int lv : GlobalVar::lvdaily) {
        EXPECT_GE(lv, 0);
        EXPECT_LT(lv, 46);
        EXPECT_EQ(std::count(list.begin(), list.end(), lv), 0);
    }
}

TEST(DailyScreenTest, AllThreeSolvedEarnTheDailyGiftOnce) {
    DailyScreen f;
    f.press();
    // Solving the levels is not enough here; the gift is looked for after the screen is closed and
    // opened again.
    for (int lv : GlobalVar::lvdaily) f.setState(kDailyIndex, lv, STATE::PASSED);
    f.screen()->setActive(false);
    f.press();
    EXPECT_TRUE(f.g.prefs().hasKey(GVD::GIFT_READY));
    EXPECT_TRUE(f.shown("Canvas/PanelPiece"));
    // Hidden by hand, so the last check sees only a panel opened by the next press.
    f.at("Canvas/PanelPiece")->setActive(false);
    f.screen()->setActive(false);
    f.press();
    EXPECT_FALSE(f.shown("Canvas/PanelPiece")) << "once a day";
}

TEST(DailyScreenTest, TheCountdownReadsHoursAndMinutesToMidnightWithABlinkingSeparator) {
    // 7 minutes 30 seconds before midnight, 450 seconds: the text drops the odd seconds and the
    // hand shows them.
    DailyScreen f(at({2026, 3, 10, 23, 52, 30}));
    f.press();
    const std::string first = f.timeLeft();
    // Either phase of the separator is accepted at first; the checks after it rely only on the
    // change from one second to the next.
    EXPECT_TRUE(first == "00:07" || first == "00 07") << first;
    EXPECT_FLOAT_EQ(f.hand(), 180.0f) << "-6 x 30 s";
    f.g.seconds(1);
    const std::string second = f.timeLeft();
    EXPECT_EQ(second, first == "00:07" ? "00 07" : "00:07");
    // 449 seconds are left, 29 past a whole minute, so the hand stands at -174 degrees, or 186.
    EXPECT_FLOAT_EQ(f.hand(), 360.0f - 6.0f * 29.0f);
    f.g.seconds(1);
    EXPECT_EQ(f.timeLeft(), first);
    // Shown again: one tick a second still, however often it was enabled.
    for (int i = 0; i < 2; ++i) {
        f.countdown().gameObject()->setActive(false);
        f.countdown().gameObject()->setActive(true);
    }
    const std::string shown = f.timeLeft();
    f.g.seconds(1);
    EXPECT_NE(f.timeLeft(), shown);
    f.g.seconds(1);
    EXPECT_EQ(f.timeLeft(), shown);
    // Midnight itself counts as a full day ahead, not as zero.
    EXPECT_EQ(SecondsToMidnight({2026, 3, 10, 0, 0, 0}), 86400);
    // Minutes are cut, not rounded: the extra 59 seconds don't make it 07:06.
    EXPECT_EQ(CountdownText(7 * 3600 + 5 * 60 + 59, ':'), "07:05");
    EXPECT_EQ(CountdownText(3600, ' '), "01 00");
    // The hours don't wrap, so a full day reads 24 and not 00.
    EXPECT_EQ(CountdownText(86400, ':'), "24:00");
}

TEST(DailyScreenTest, AtMidnightTheOpenScreenShowsTheNewDaysSet) {
    // Three seconds before midnight, so the four seconds below carry the open screen just past it
    // with no press in between.
    DailyScreen f(at({2026, 3, 10, 23, 59, 57}));
    f.press();
    const auto before = f.tiles();
    EXPECT_EQ(f.g.prefs().getString(GVD::DAILY_PUZZLE_TIME), "3/10/2026");
    f.g.seconds(4);
    EXPECT_EQ(f.g.prefs().getString(GVD::DAILY_PUZZLE_TIME), "3/11/2026");
    EXPECT_NE(f.tiles(), before);
    // Just after midnight a little under 24 hours remain. Only the hours are compared, which
    // leaves the blinking separator out.
    EXPECT_EQ(f.timeLeft().substr(0, 2), "23");
}

TEST(DailyScreenTest, TheNewSetButtonDrawsAfterARewardedAdByTheGeneralRule) {
    DailyScreen f;
    f.press();  // the first day: fixed ranges, 43 left
    // The button shows once today's three are solved (their gift given already).
    for (int lv : GlobalVar::lvdaily) f.g.prefs().setInt(levelStateKeyOf(kDailyIndex, lv), 2);
    // Without this key, reopening with all three solved would bring up the piece panel.
    f.g.prefs().setInt(GVD::GIFT_READY, 1);
    f.screen()->setActive(false);
    f.press();
    f.g.seconds(0.5);
    const auto first = GlobalVar::lvdaily;
    f.tap("Canvas/DailyLvScreen/Countdown/BtnNextDaily");
    // The tap only asks for an ad; the set changes when the ad is answered as completed.
    ASSERT_EQ(f.g.ads().waiting(), 1u);
    EXPECT_EQ(f.g.ads().records().back().name, "next_daily_challenge");
    f.g.ads().answer(AdOutcome::Skipped);
    f.g.frames(3);
    EXPECT_EQ(GlobalVar::lvdaily, first) << "no set without the whole ad";
    auto* anim = f.screen()->getComponent<Animator>();
    // Taken before the second tap, so the new set's entrance must be the one entry added.
    const std::size_t played = anim->history().size();
    f.tap("Canvas/DailyLvScreen/Countdown/BtnNextDaily");
    GameObject* button = f.at("Canvas/DailyLvScreen/Countdown/BtnNextDaily");
    TweenAnimation* bounce = nullptr;
    // The button's tweens are told apart by id, so the components are searched rather than taking
    // the first tween found.
    for (const auto& c : button->components())
        if (auto* t = dynamic_cast<TweenAnimation*>(c.get()); t && t->id == "disable") bounce = t;
    ASSERT_NE(bounce, nullptr);
    // Stopped before the ad is answered, so a bounce playing afterwards must have been started by
    // the new set.
    bounce->kill();
    f.g.ads().answer(AdOutcome::Completed);
    f.g.frames(3);
    EXPECT_TRUE(bounce->isPlaying()) << "the button bounces when the new set comes";
    EXPECT_NE(GlobalVar::lvdaily, first);
    // 40 shows the general rule was used: another first-day draw would start from all 46 and leave
    // 43 again.
    EXPECT_EQ(ReadNotDrawn(f.g.prefs().getString(GVD::DAILY_PUZZLE_UNPASS)).size(), 40u);
    EXPECT_EQ(f.tiles()[0], std::to_string(GlobalVar::lvdaily[0] + 1));
    ASSERT_EQ(anim->history().size(), played + 1) << "the screen plays its entrance again";
    EXPECT_EQ(anim->history().back(), "LevelScreenEnable2");
    int watched = 0;
    // Adds 1 for each matching event. Two ads were answered, and only the completed one may count.
    for (const auto& ev : f.e().analytics().events()) watched += ev.name == "watched_nextdailypuzzle";
    EXPECT_EQ(watched, 1);
    // Still today's: reopening keeps the set the ad drew.
    const auto drawn = GlobalVar::lvdaily;
    // The date stored with the ad's set is today's, so opening the screen again draws nothing.
    f.screen()->setActive(false);
    f.press();
    EXPECT_EQ(GlobalVar::lvdaily, drawn);
}

}  // namespace
}  // namespace velmora::test
