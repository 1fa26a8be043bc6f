// velmora-sim as outside checks use it: the real binary, a data directory, scripts and dumps.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;

SimRun sim(const std::string& args) {
    return runSim(args);
}

json readJson(const std::string& file) {
    std::ifstream in(file);
    return json::parse(in);
}

std::string write(const TempDir& d, const std::string& name, const std::string& text) {
    std::string path = d.str() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(Sim, StartingALevelTwiceRecordsCurrentAndFurthestLevel) {
    TempDir dir;
    std::string data = dir.str() + "/data";
    std::string dump = dir.str() + "/prefs.json";
    for (int run = 0; run < 2; ++run) {
        SimRun r = sim("--data-dir " + data + " --level 1 1 --frames 5 --dump-prefs " + dump);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    json p = readJson(dump);
    EXPECT_EQ(p["CHAPTER_CURRENT_PLAYING"], 0);
    EXPECT_EQ(p["LV_CURRENT_PLAYING0"], 0);
    EXPECT_EQ(p["MAX_CHAPTER"], 1);
    EXPECT_EQ(p["MAX_LV"], 1);
    // Until Play has been pressed once the catalogue is built fresh at every start.
    int states = 0, unlocked = 0;
    for (auto& [k, v] : p.items()) {
        if (k.rfind("lv_state_secret", 0) != 0) continue;
        ++states;
        unlocked += v.get<int>() == 1;
    }
    EXPECT_EQ(states, 355);
    EXPECT_EQ(unlocked, 1 + 46 + 3);
    EXPECT_EQ(p["lv_state_secret0_0"], 1);
    EXPECT_EQ(p["lv_state_secret6_45"], 1);
    EXPECT_EQ(p["lv_state_secret5_0"], 1);
    EXPECT_EQ(p["HEART_AMOUNT"], 10);
    EXPECT_TRUE(p["HEART_AMOUNT"].is_number_integer());
}

TEST(Sim, ScriptedTouchesWinTheSampleLevel) {
    TempDir dir;
    std::string dump = dir.str() + "/prefs.json";
    std::string log = dir.str() + "/log.json";
    SimRun r = sim("--level 1 1 --script " VELMORA_CONTENT_DIR "/scripts/play_c1_lv1.txt --dump-prefs " +
                   dump + " --dump-log " + log);
    ASSERT_EQ(r.status, 0) << r.output;
    json p = readJson(dump);
    EXPECT_EQ(p["lv_state_secret0_0"], 2);  // PASSED
    EXPECT_EQ(p["lv_state_secret0_1"], 1);  // the next level unlocked
    EXPECT_TRUE(p.contains("TIME_LV_LOGGED1_1"));
    EXPECT_TRUE(readJson(log).is_array());
}

TEST(Sim, PointsByNameWorldAndPixelsAndClockCommands) {
    TempDir dir;
    std::string script = write(dir, "s.txt",
                               "# comment line\n"
                               "clock 2026-12-24 23:59:00\n"
                               "touch down 1 @cupBody   # trailing comment\n"
                               "frames 1\n"
                               "touch move 1 world -3 0\n"
                               "frames 40\n"
                               "touch up 1\n"
                               "mouse down 100 100\n"
                               "mouse up 100 100\n"
                               "key down space\n"
                               "key up space\n"
                               "advance 0.5\n");
    SimRun r = sim("--level 1 1 --script " + script);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Sim, HomeRightAfterAWinLeavesNoPopupOverTheSelectionScreen) {
    TempDir dir;
    const std::string scene = dir.str() + "/scene.json";
    std::string script = write(dir, "home.txt",
                               "level 1 1\n"
                               "frames 5\n"
                               "solve\n"
                               "frames 3\n"
                               "press Main/Canvas/PlayUI/BtnHome\n"
                               "advance 3\n"
                               "# the level just unlocked, on the selection screen\n"
                               "press Main/Canvas/LevelSelect/ScrollView/Viewport/Content/BtnLv2\n"
                               "advance 1.5\n");
    SimRun r = sim("--script " + script + " --dump-scene " + scene);
    ASSERT_EQ(r.status, 0) << r.output;
    json s = readJson(scene);
    auto active = [&](const std::string& path) {
        for (auto& o : s["objects"])
            if (o["path"] == path) return o["activeInHierarchy"].get<bool>();
        ADD_FAILURE() << "no object " << path;
        return false;
    };
    EXPECT_FALSE(active("Main/Canvas/PanelWin"));
    EXPECT_FALSE(active("Main/Canvas/LevelSelect"));
    EXPECT_TRUE(active("Main/Canvas/PlayUI"));
    bool level2 = false;
    for (auto& o : s["objects"]) level2 |= o["path"].get<std::string>().ends_with("/pill2");
    EXPECT_TRUE(level2) << "chapter 1 level 2 was not started";
}

// Lines that read well but that the game cannot do stop the run when they come (status 1); lines
// that cannot be read at all are options_test's.
TEST(Sim, ScriptLinesTheGameCannotDoFailWithTheirLineNumber) {
    TempDir dir;
    for (const char* line : {"touch down 1 @noSuchPiece", "touch move 1 @Main.marker",
                             "press Main/NoSuchButton", "level 40 1"}) {
        std::string script = write(dir, "bad.txt", std::string("frames 1\n") + line + "\n");
        SimRun r = sim("--level 1 1 --script " + script);
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;
    }
    EXPECT_EQ(sim("--level 40 1").status, 1);
}

// Progress that did not reach the store fails the run, with the reason on stderr.
TEST(Sim, ProgressThatCannotBeSavedFailsTheRun) {
    struct Case {
        const char* name;
        bool storeIsADirectory;
        std::string shellPrefix;
        const char* reason;
    };
    const Case cases[] = {
        {"the store's path is a directory", true, "", "cannot use"},
        // 64 blocks of 512 bytes: room for a new store's files (its -shm takes 32 KiB), none for
        // the run's progress. Ignoring SIGXFSZ turns the limit into failed writes, as a full disk.
        {"the disk fills up during the run", false, "trap '' XFSZ; ulimit -f 64;", "committing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string data = dir.str() + "/data";
        if (c.storeIsADirectory) std::filesystem::create_directories(data + "/prefs.sqlite");
        SimOptions o;
        o.shellPrefix = c.shellPrefix;
        o.separateErrors = true;
        SimRun r = runSim("--data-dir " + data + " --level 1 1 --frames 5", o);
        EXPECT_EQ(r.status, 4) << r.errors;
        EXPECT_NE(r.errors.find(std::string("velmora-sim: progress was not saved: ") + c.reason),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(r.output, "") << "nothing was asked to be printed";
    }
}

// A damaged store is kept beside a fresh one; the run says so on stderr and in its log, and
// its standard output holds only what it was asked to print.
TEST(Sim, DamagedStoreIsSetAsideAndTheRunSavesToAFreshOne) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    std::filesystem::create_directories(data);
    const std::string damaged(5000, '#');
    write(dir, "data/prefs.sqlite", damaged);
    const std::string log = dir.str() + "/log.json";
    SimOptions o;
    o.separateErrors = true;
    SimRun r = runSim("--data-dir " + data + " --level 1 1 --frames 5 --dump-prefs - --dump-log " + log, o);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(json::parse(r.output)["MAX_LV"], 1);
    EXPECT_NE(r.errors.find("moved it to"), std::string::npos) << r.errors;
    const std::string logged = readJson(log).dump();
    EXPECT_NE(logged.find("moved it to"), std::string::npos) << logged;
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (entry.path().filename().string().rfind("prefs.sqlite.damaged-", 0) != 0) continue;
        ++copies;
        std::ifstream in(entry.path(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged);
    }
    EXPECT_EQ(copies, 1);

    // The next run finds the progress of the first one and nothing to complain about.
    SimRun again = runSim("--data-dir " + data + " --frames 1 --dump-prefs -", o);
    ASSERT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(json::parse(again.output)["MAX_LV"], 1);
    EXPECT_EQ(again.errors.find("prefs:"), std::string::npos) << again.errors;
}

}  // namespace
}  // namespace velmora::test
