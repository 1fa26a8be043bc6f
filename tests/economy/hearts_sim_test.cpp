// The hearts' road in the real velmora-sim binary: the script plays levels until the hearts run
// out, meets the out-of-hearts panel, moves the clock two periods and a half on, checks the two
// hearts credited and the countdown, and plays on (its own `expect` lines fail the run).
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;

json readJson(const std::string& file) {
    std::ifstream in(file);
    return json::parse(in);
}

TEST(HeartsSim, TheHeartsRunOutComeBackWithTheClockAndPlayGoesOn) {
    TempDir dir;
    const std::string prefs = dir.str() + "/prefs.json", scene = dir.str() + "/scene.json";
    SimRun r = runSim("--use-heart 60 --data-dir " + dir.str() +
                      "/data --script " VELMORA_CONTENT_DIR "/scripts/hearts_run_out.txt --dump-prefs " +
                      prefs + " --dump-scene " + scene);
    ASSERT_EQ(r.status, 0) << r.output;
    json p = readJson(prefs);
    EXPECT_EQ(p["HEART_AMOUNT"], 1);
    json s = readJson(scene);
    bool winShown = false;
    for (const json& o : s["objects"])
        if (o["path"] == "Main/Canvas/PanelWin") winShown = o["activeInHierarchy"].get<bool>();
    EXPECT_TRUE(winShown) << "the level played on was won";

    // The same script without hearts switched on fails its first spent heart: levels are free.
    SimRun off = runSim("--script " VELMORA_CONTENT_DIR "/scripts/hearts_run_out.txt");
    EXPECT_EQ(off.status, 1);
    EXPECT_NE(off.output.find("HEART_AMOUNT is 10, not 9"), std::string::npos) << off.output;
}

TEST(HeartsSim, UseHeartAndScreenAreCheckedOnTheCommandLine) {
    for (const char* bad : {"--use-heart -1", "--use-heart 86401", "--use-heart x", "--screen 720",
                            "--screen 10 720", "--screen 720 5000"}) {
        SimRun r = runSim(std::string(bad) + " --frames 1");
        EXPECT_EQ(r.status, 2) << bad << ": " << r.output;
    }
    SimRun ok = runSim("--use-heart 0 --screen 720 1560 --level 1 3 --frames 2 --dump-prefs -");
    ASSERT_EQ(ok.status, 0) << ok.output;
    EXPECT_NE(ok.output.find("\"HEART_AMOUNT\": 9"), std::string::npos) << ok.output;
}

}  // namespace
}  // namespace velmora::test
