// The daily-puzzle, trial and carousel scripts of content/scripts/, played by velmora-sim against
// a real content server: the daily chapter's bundle is packed by the real packer from copies of a
// shipped level (the daily pictures are drawn elsewhere), the vehicles pack's from the build.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "downloads/server_fixture.h"
#include "flow/daily_levels.h"
#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A bundle tree with the daily chapter's folder ("chapter7"): each of its 46 levels a copy of
// chapter 1's first level.
void packDailyBundle(const std::string& out, const std::string& work) {
    const fs::path src = fs::path(work) / "Prefabs";
    // Creates the parent Prefabs folder too, and does it first because copy_file does not make
    // missing directories.
    fs::create_directories(src / "chapter7");
    const fs::path level = fs::path(VELMORA_CONTENT_DIR) / "Prefabs" / "chapter1" / "lv1.json";
    // File names count from 1, lv1.json up to the last one, while the level numbers the tests read
    // from the prefs count from 0.
    for (int i = 1; i <= kDailyLevelCount; ++i)
        fs::copy_file(level, src / "chapter7" / ("lv" + std::to_string(i) + ".json"));
    ASSERT_EQ(runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--src", src.string(), "--content",
                          VELMORA_CONTENT_DIR, "--folder", "chapter7", "--out", out}),
              0);
}

// What one simulator run leaves behind: its exit status and output, and the prefs it dumped,
// parsed.
struct ScriptRun {
    SimRun sim;
    json prefs;
};

// Runs one script on a data directory of its own, so no saved state carries over between calls.
// The prefs file lies inside dir, which is why it is parsed before the function returns.
ScriptRun play(const std::string& script, const std::string& extra) {
    TempDir dir;
    const std::string prefs = dir.str() + "/prefs.json";
    ScriptRun r;
    r.sim = runSim("--data-dir " + dir.str() + "/data --script " + VELMORA_CONTENT_DIR + "/scripts/" +
                   script + " --dump-prefs " + prefs + " " + extra);
    // With exceptions off, a missing or malformed dump gives a discarded value rather than a
    // throw, so is_object() is false for it.
    r.prefs = json::parse(std::ifstream(prefs), nullptr, false);
    return r;
}

class DailyServer : public ::testing::Test {
protected:
    // Runs once for the suite, so the bundle is packed a single time and the tests share one
    // server. Packing comes first because the server is given the finished folder.
    static void SetUpTestSuite() {
        work_ = new TempDir;
        packDailyBundle(work_->str() + "/bundles", work_->str());
        server_ = new ContentServer(work_->str() + "/bundles");
    }
    // The server goes before the directory it serves from.
    static void TearDownTestSuite() {
        delete server_;
        delete work_;
    }
    static std::string url() { return server_->httpBase(); }
    static TempDir* work_;
    static ContentServer* server_;
};
TempDir* DailyServer::work_ = nullptr;
ContentServer* DailyServer::server_ = nullptr;

TEST_F(DailyServer, ThreeDailyPuzzlesAreWonAndPastMidnightTheNextSetIsDrawn) {
    // Starts twenty minutes before midnight, so the script can cross into the next day. The quotes
    // keep date and time together as one argument.
    ScriptRun r = play("daily_puzzles.txt", "--clock \"2026-12-25 23:40:00\" --content-server " + url());
    ASSERT_EQ(r.sim.status, 0) << r.sim.output;
    ASSERT_TRUE(r.prefs.is_object());
    // The day's set (position order) is out of the not-drawn list; the next day's too.
    const auto notDrawn = ReadNotDrawn(r.prefs["DAILY_PUZZLE_UNPASS"].get<std::string>());
    // 46 levels less three for the first day and three for the next leaves 40.
    EXPECT_EQ(notDrawn.size(), 40u);
    std::set<int> today;
    for (const char* k : {"DAILY_PUZZLE_LV1", "DAILY_PUZZLE_LV2", "DAILY_PUZZLE_LV3"}) {
        const int lv = r.prefs[k].get<int>();
        today.insert(lv);
        EXPECT_EQ(std::count(notDrawn.begin(), notDrawn.end(), lv), 0);
        // State 1 is open and 2 is solved, the value counted below.
        EXPECT_EQ(r.prefs["lv_state_secret6_" + std::to_string(lv)], 1) << "drawn again: open";
    }
    EXPECT_EQ(today.size(), 3u);
    int passed = 0;
    // rfind with position 0 matches only at the start of the key, so it works as a prefix test.
    for (auto& [key, value] : r.prefs.items())
        if (key.rfind("lv_state_secret6_", 0) == 0 && value == 2) ++passed;
    EXPECT_EQ(passed, 3) << "yesterday's three stay solved";
    EXPECT_FALSE(r.prefs.contains("GIFT_READY")) << "the new day's gift can be earned again";
}

TEST_F(DailyServer, ASubscriberPlaysADailyPuzzleWithoutSpendingHearts) {
    ScriptRun r = play("daily_subscriber.txt", "--content-server " + url());
    ASSERT_EQ(r.sim.status, 0) << r.sim.output;
    EXPECT_EQ(r.prefs["HEART_AMOUNT"], 10);
}

TEST(TrialScript, AVehiclesTrialPlaysThreeLevelsAndEndsOnTheOffer) {
    // The pack's own levels, as the build packs them.
    TempDir dir;
    ASSERT_EQ(
        runProgram({VELMORA_BUNDLER_PATH, "--quiet", "--src", std::string(VELMORA_CONTENT_DIR) + "/Bundles",
                    "--content", VELMORA_CONTENT_DIR, "--folder", "chapter9", "--out", dir.str()}),
        0);
    // Declared after dir, so it is destroyed first, while its folder still exists.
    ContentServer server(dir.str());
    ScriptRun r = play("trial_vehicles.txt", "--content-server " + server.httpBase());
    ASSERT_EQ(r.sim.status, 0) << r.sim.output;
    EXPECT_FALSE(r.prefs.contains("IS_BUY_VEHICLEPACK")) << "a trial buys nothing";
}

TEST(CarouselScript, ADragSnapsTheChapterCarouselOntoACellAndTheLabelNamesIt) {
    // No content server is passed. The verdict is the run's exit status alone.
    ScriptRun r = play("chapter_carousel.txt", "");
    EXPECT_EQ(r.sim.status, 0) << r.sim.output;
}

TEST(RewardsScript, ANewPlayersSpinBonusDaysPictureRoomAndComebackNotifications) {
    // The notifications need a directory of their own, since the one inside play() is gone when it
    // returns.
    TempDir out;
    const std::string notes = out.str() + "/notifications.json";
    ScriptRun r = play("rewards_tour.txt", "--language en --use-heart 0 --dump-notifications " + notes);
    ASSERT_EQ(r.sim.status, 0) << r.sim.output;
    EXPECT_EQ(r.prefs.value("FREESPIN", 0), 1) << "the free first spin was used";
    EXPECT_EQ(r.prefs.value("DAILY_BONUS0", 0), 1);
    int owned = 0;
    // Adds 1 for each piece key that holds 1; a key never written reads as 0.
    for (int k = 0; k < 60; ++k) owned += r.prefs.value("IS_PIECE_ACTIVE_" + std::to_string(k), 0) == 1;
    EXPECT_EQ(owned, 1) << "the spin's piece";
    const json scheduled = json::parse(std::ifstream(notes), nullptr, false);
    ASSERT_TRUE(scheduled.is_array()) << r.sim.output;
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].value("id", 0), 1);
    EXPECT_EQ(scheduled[1].value("id", 0), 2);
    EXPECT_EQ(scheduled[0].value("channel", std::string()), "comeback_notification");
}

}  // namespace
}  // namespace velmora::test
