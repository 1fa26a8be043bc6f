// Activity tracking at each start: every start is a new game process on the same SQLite store,
// with the wall clock set by the test; the milestones are read from the analytics of that run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/global_var_define.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

using K = GlobalVarDefine;

struct StartResult {
    int activeDays = 0, sessions = 0, consecutive = 0;
    std::string lastDay;
    std::vector<std::string> milestones;  // af_ events other than the played-time ones
    bool playedTimeStarted = false;
};

class Starts {
public:
    // One start of the game at `t`, run for a frame, then closed.
    StartResult start(LocalDateTime t) {
        GameOptions o;
        o.dataDir = dir_.str();
        o.clock = t;
        Game g(o);
        StartResult r;
        r.activeDays = g.prefs().getInt(K::ACTIVED_COUNT);
        r.sessions = g.prefs().getInt(K::SESSION_COUNT);
        r.consecutive = g.prefs().getInt(K::ACTIVED_COUNT_CONSECUTIVE);
        r.lastDay = g.prefs().getString(K::LAST_DAY_ONLINE);
        for (const auto& e : g.e().analytics().events())
            if (e.name.rfind("af_", 0) == 0 && e.name.find("min_played") == std::string::npos)
                r.milestones.push_back(e.name);
        // The played-time reports start after the count: five minutes of play report the first.
        g.seconds(5 * 60 + 1);
        for (const auto& e : g.e().analytics().events()) r.playedTimeStarted |= e.name == "af_5min_played";
        return r;
    }
    StartResult onDay(int day, int hour = 10) { return start({2026, 3, day, hour, 0, 0}); }

private:
    TempDir dir_;
};

using Names = std::vector<std::string>;

TEST(ActivityTracking, StartsOnDaysOneTwoAndFourCountDaysSessionsAndRuns) {
    Starts s;
    struct Step {
        int day, hour;
        int activeDays, sessions, consecutive;
        Names milestones;
    };
    const Step steps[] = {
        {1, 9, 1, 1, 1, {}},                      // first start after installation
        {1, 13, 1, 2, 1, {}},                     // a second process the same day
        {1, 20, 1, 3, 1, {"af_3times_per_day"}},  // the third start of a day, reported once
        {2, 8, 2, 1, 2, {}},                      // the next day begins its count again
        {2, 9, 2, 2, 2, {}},
        {2, 10, 2, 3, 2, {}},  // three starts again: already reported
        {4, 10, 3, 1, 1, {}},  // a day missed: a new run of days
    };
    for (const Step& st : steps) {
        SCOPED_TRACE("day " + std::to_string(st.day) + " " + std::to_string(st.hour) + ":00");
        StartResult r = s.onDay(st.day, st.hour);
        EXPECT_EQ(r.activeDays, st.activeDays);
        EXPECT_EQ(r.sessions, st.sessions);
        EXPECT_EQ(r.consecutive, st.consecutive);
        EXPECT_EQ(r.lastDay, "3/" + std::to_string(st.day) + "/2026");
        EXPECT_EQ(r.milestones, st.milestones);
        // Played time is reported once per installation: its first report comes in the first run.
        EXPECT_EQ(r.playedTimeStarted, &st == &steps[0]);
    }
}

TEST(ActivityTracking, SessionMilestonesComeOnceEachAtThreeFiveAndSevenStarts) {
    Starts s;
    Names all;
    for (int i = 0; i < 9; ++i) {
        StartResult r = s.onDay(5, 8 + i);
        EXPECT_EQ(r.sessions, i + 1);
        for (auto& m : r.milestones) all.push_back(std::to_string(i + 1) + " " + m);
    }
    EXPECT_EQ(all, (Names{"3 af_3times_per_day", "5 af_5times_per_day", "7 af_7times_per_day"}));
}

TEST(ActivityTracking, WeekMilestonesNeedTheirCountOnTheirDay) {
    struct Case {
        const char* name;
        std::vector<int> days;  // days of March with one start each
        Names lastStart;        // milestones of the last start
    };
    const Case cases[] = {
        {"5 days, the 7th calendar day", {1, 2, 3, 4, 7}, {"af_5d_per_week"}},
        {"5 days, reached on the 8th day", {1, 2, 3, 4, 8}, {}},
        {"4 days by the 7th day", {1, 2, 3, 7}, {}},
        {"7 days in the first week", {1, 2, 3, 4, 5, 6, 7}, {"af_5d_per_week", "af_7d_per_week"}},
        {"10 days by the 14th day", {1, 2, 4, 5, 7, 8, 10, 11, 13, 14}, {"af_10d_per_2week"}},
        {"10 days reached on the 15th day", {1, 2, 4, 5, 7, 8, 10, 11, 13, 15}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Starts s;
        StartResult r;
        for (int d : c.days) r = s.onDay(d);
        EXPECT_EQ(r.activeDays, static_cast<int>(c.days.size()));
        EXPECT_EQ(r.milestones, c.lastStart);
        // A second start on the same day reports nothing again.
        EXPECT_EQ(s.onDay(c.days.back(), 22).milestones, Names{});
    }
}

TEST(ActivityTracking, ConsecutiveDayMilestonesFollowTheLongestRunOnce) {
    Starts s;
    Names all;
    // Two days, a gap, then five days in a row (through a month end), a gap, three more.
    const LocalDateTime starts[] = {{2026, 3, 27, 9, 0, 0}, {2026, 3, 28, 9, 0, 0}, {2026, 3, 30, 9, 0, 0},
                                    {2026, 3, 31, 9, 0, 0}, {2026, 4, 1, 9, 0, 0},  {2026, 4, 2, 9, 0, 0},
                                    {2026, 4, 3, 9, 0, 0},  {2026, 4, 9, 9, 0, 0},  {2026, 4, 10, 9, 0, 0},
                                    {2026, 4, 11, 9, 0, 0}};
    std::vector<int> runs;
    for (const auto& t : starts) {
        StartResult r = s.start(t);
        runs.push_back(r.consecutive);
        for (auto& m : r.milestones)
            if (m.find("consecutive") != std::string::npos) all.push_back(std::to_string(t.day) + " " + m);
    }
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 1, 2, 3, 4, 5, 1, 2, 3}));
    EXPECT_EQ(all, (Names{"1 af_consecutive_3d", "3 af_consecutive_5d"}));
}

}  // namespace
}  // namespace velmora::test
