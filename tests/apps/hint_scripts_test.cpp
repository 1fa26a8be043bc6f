// The hint scripts of content/scripts/, played by velmora-sim: the hint button in chapter 1
// level 4 opens the frame on that level's finished picture; in a level where no hint was asked
// the suggest-hint button is out at 30 s.

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_fixture.h"
#include "support/run_sim.h"

namespace velmora::test {
namespace {

using nlohmann::json;

struct Dump {
    json scene, prefs;

    const json* object(const std::string& path) const {
        for (const json& o : scene["objects"])
            if (o["path"] == path) return &o;
        ADD_FAILURE() << "no object " << path;
        return nullptr;
    }
    bool active(const std::string& path) const {
        const json* o = object(path);
        return o && (*o)["activeInHierarchy"].get<bool>();
    }
    // The field of the first component of that type on the object, or null.
    json field(const std::string& path, const std::string& type, const std::string& name) const {
        if (const json* o = object(path); o && o->contains("references"))
            for (const json& c : (*o)["references"])
                if (c["type"] == type && c["fields"].contains(name)) return c["fields"][name];
        return nullptr;
    }
};

Dump play(const std::string& script) {
    TempDir dir;
    const std::string scene = dir.str() + "/scene.json", prefs = dir.str() + "/prefs.json";
    SimRun run = runSim("--data-dir " + dir.str() + "/data --script " + VELMORA_CONTENT_DIR + "/scripts/" +
                        script + " --dump-scene " + scene + " --dump-prefs " + prefs);
    EXPECT_EQ(run.status, 0) << run.output;
    Dump d;
    d.scene = json::parse(std::ifstream(scene), nullptr, false);
    d.prefs = json::parse(std::ifstream(prefs), nullptr, false);
    return d;
}

TEST(HintScripts, TheHintButtonInChapterOneLevelFourShowsThatLevelsFinishedPicture) {
    Dump d = play("hint_c1_lv4.txt");
    ASSERT_TRUE(d.scene.is_object());
    EXPECT_TRUE(d.active("Main/Canvas/PlayUI/PanelHint"));
    EXPECT_TRUE(d.active("Main/Canvas/PlayUI/PanelHint/ImageHint"));
    EXPECT_EQ(d.field("Main/Canvas/PlayUI/PanelHint/ImageHint", "Image", "sprite"), "resultatlas/1_4");
    EXPECT_EQ(d.prefs["HINT_AMOUNT"], 0);
    EXPECT_TRUE(d.active("Main/Canvas/PlayUI/BtnHint/ImageVideoHint/VideoIcon"));
    EXPECT_FALSE(d.active("Main/Canvas/PlayUI/BtnHint/ImageVideoHint/HintBG"));
    // The play screen's counter found the controller and registered for refreshes.
    EXPECT_EQ(d.field("Main/Canvas/PlayUI/BtnHint/ImageVideoHint", "HintAmount", "playManager"),
              "Main/PlayManager");
    EXPECT_EQ(d.field("Main/PlayManager", "Hints", "listHintBtn"),
              json::array({"Main/Canvas/PlayUI/BtnHint/ImageVideoHint"}));
}

TEST(HintScripts, TheSuggestHintButtonIsOutAtThirtySecondsWithoutAHint) {
    Dump d = play("suggest_hint.txt");
    ASSERT_TRUE(d.scene.is_object());
    EXPECT_TRUE(d.active("Main/Canvas/PlayUI/SuggestHint"));
    EXPECT_FALSE(d.active("Main/Canvas/PlayUI/PanelHint"));
    EXPECT_EQ(d.prefs["HINT_AMOUNT"], 1);
}

}  // namespace
}  // namespace velmora::test
