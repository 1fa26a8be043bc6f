// A level whose template file is broken is, to the game, a level without a template: the lookup
// finds nothing, the level is fetched like any level not shipped, no level appears and the game
// plays on. The broken file is the shipped first level with one member of the wrong type.
#include <filesystem>
#include <fstream>
#include <functional>

#include "flow/flow_fixture.h"

#include "core/level_script.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

bool logged(const std::string& line) {
    for (const std::string& l : log::lines())
        if (l == line) return true;
    return false;
}
bool mentioned(const std::string& part) {
    for (const std::string& l : log::lines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

struct Spoiled {
    const char* what;
    std::function<void(const fs::path& file)> spoil;
    std::string error;  // the error the load logs; empty for none
};

TEST(BrokenTemplate, ALevelWithABrokenTemplateIsALevelWithoutOne) {
    const std::vector<Spoiled> cases = {
        {"missing", [](const fs::path& file) { fs::remove(file); }, ""},
        {"wrong type",
         [](const fs::path& file) {
             nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
             j["components"][0]["keyWord"] = 7;
             std::ofstream(file) << j.dump();
         },
         "content: Prefabs/chapter1/lv1.json: /components/0/keyWord: expected text, found number (LevelScript)"},
        {"not JSON", [](const fs::path& file) { std::ofstream(file) << R"({"name": "lv1", "children": [)"; },
         "content: Prefabs/chapter1/lv1.json: /children/0: parse error at line 1, column 30: syntax error "
         "while "
         "parsing value - unexpected end of input; expected '[', '{', or a literal"},
    };
    for (const Spoiled& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir content;
        fs::copy(VELMORA_CONTENT_DIR, content.str(), fs::copy_options::recursive);
        const fs::path level = fs::path(content.str()) / "Prefabs/chapter1/lv1.json";
        c.spoil(level);
        GameOptions o;
        o.contentDir = content.str();
        Flow f(o);

        bool final = false;
        EXPECT_EQ(f.flow().FindLvTemplateNoDownload(1, 1, true, final), nullptr);
        EXPECT_FALSE(final) << "the lookup goes on to the download";
        f.flow().LoadLv(1, 1);
        f.g.frames(3);
        EXPECT_EQ(f.pm().levelScriptCur, nullptr);
        EXPECT_EQ(f.levelCount(), 0);
        EXPECT_EQ(f.downloads().curchapterdown, 1);
        EXPECT_EQ(f.downloads().curlvdown, 1);
        EXPECT_TRUE(logged("no level template for chapter 1 level 1"));
        if (c.error.empty()) {
            EXPECT_FALSE(mentioned("lv1.json")) << "a missing file is no error";
        } else {
            EXPECT_TRUE(logged(c.error)) << c.error;
        }

        // The game plays on: the next level loads.
        f.downloads().curchapterdown = 0;
        f.flow().LoadLv(1, 2);
        f.g.frames(3);
        ASSERT_NE(f.pm().levelScriptCur, nullptr);
        EXPECT_EQ(f.pm().levelScriptCur->chapter, 1);
        EXPECT_EQ(f.pm().levelScriptCur->lv, 2);
        EXPECT_EQ(f.levelCount(), 1);
    }
}

}  // namespace
}  // namespace velmora::test
