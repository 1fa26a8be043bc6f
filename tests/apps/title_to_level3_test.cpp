// The first session of a new player, played by velmora-sim from the title screen through the
// script content/scripts/title_to_level3.txt: Play, level 1 won, Next, level 2 won, Home, and
// level 3 open on chapter 1's selection screen.

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;

TEST(FirstSession, FromTheTitleScreenToLevelThreeOpen) {
    TempDir dir;
    const std::string scene = dir.str() + "/scene.json";
    const std::string prefs = dir.str() + "/prefs.json";
    SimRun run = runSim("--data-dir " + dir.str() + "/data --script " + VELMORA_CONTENT_DIR +
                        "/scripts/title_to_level3.txt --dump-scene " + scene + " --dump-prefs " + prefs);
    ASSERT_EQ(run.status, 0) << run.output;

    json s = json::parse(std::ifstream(scene));
    auto active = [&](const std::string& path) {
        for (auto& o : s["objects"])
            if (o["path"] == path) return o["activeInHierarchy"].get<bool>();
        ADD_FAILURE() << "no object " << path;
        return false;
    };
    const std::string buttons = "Main/Canvas/LevelSelect/ScrollView/Viewport/Content/";
    EXPECT_TRUE(active("Main/Canvas/LevelSelect"));
    EXPECT_FALSE(active("Main/Canvas/PlayUI"));
    EXPECT_FALSE(active("Main/Canvas/Title"));
    EXPECT_FALSE(active("Main/Canvas/PanelWin"));
    EXPECT_FALSE(active("Main/CanvasTransition/Curtain"));
    // Levels 1 and 2 passed (their pictures shown), level 3 open, level 4 locked.
    EXPECT_TRUE(active(buttons + "BtnLv1/ImgKey"));
    EXPECT_TRUE(active(buttons + "BtnLv2/ImgKey"));
    EXPECT_TRUE(active(buttons + "BtnLv3/ImgUnlocked"));
    EXPECT_FALSE(active(buttons + "BtnLv3/ImgLocked"));
    EXPECT_TRUE(active(buttons + "BtnLv4/ImgLocked"));

    json pr = json::parse(std::ifstream(prefs));
    EXPECT_EQ(pr["lv_state_secret0_0"], 2);
    EXPECT_EQ(pr["lv_state_secret0_1"], 2);
    EXPECT_EQ(pr["lv_state_secret0_2"], 1);
    EXPECT_EQ(pr["is_save_chapter"], 0);
    EXPECT_EQ(pr["MAX_LV"], 2);
}

}  // namespace
}  // namespace velmora::test
