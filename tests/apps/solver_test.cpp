// Every level of the catalogue that has a template in the content folder can be won by the bot
// through the input layer from its untouched start; none is won before it is touched, and every
// playable piece can be picked at the start (not hidden under another piece or the controls,
// not off the screen). The levels of the bundle folders are fetched from a real content server
// serving the bundles the build packed. Levels without a template yet (their pictures are still
// to be drawn) are left out; the first chapter must always be there.

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "downloads/server_fixture.h"
#include "state/catalogue.h"
#include "support/run_sim.h"

namespace {

struct CatalogueLevel {
    int chapter;  // numbers, 1-based, as velmora-sim takes them
    int lv;
    std::string path;
    bool bundled;  // built under Bundles/: the game fetches it
};

// The default level table's entries, by chapter and level, whose template is built.
std::vector<CatalogueLevel> levelsWithTemplates() {
    const auto table = nlohmann::json::parse(velmora::ChapterScript::JSON_LEVEL_DEFAULT);
    velmora::ChapterScript chapters;
    std::vector<CatalogueLevel> out;
    std::size_t at = 0;
    for (std::size_t c = 0; c < chapters.ChapterLoad.size(); ++c)
        for (int i = 0; i < chapters.ChapterLoad[c].lvAmount; ++i, ++at) {
            if (at >= table.size()) return out;
            const std::string path = table[at]["id"];
            const std::filesystem::path content(VELMORA_CONTENT_DIR);
            if (std::filesystem::exists(content / "Prefabs" / (path + ".json")))
                out.push_back({static_cast<int>(c) + 1, i + 1, path, false});
            else if (std::filesystem::exists(content / "Bundles" / (path + ".json")))
                out.push_back({static_cast<int>(c) + 1, i + 1, path, true});
        }
    return out;
}

void PrintTo(const CatalogueLevel& l, std::ostream* os) {
    *os << l.path << " (" << l.chapter << " " << l.lv << ")";
}

class EveryLevel : public ::testing::TestWithParam<CatalogueLevel> {};

// One server for the whole run, over the packed bundles.
velmora::test::ContentServer& bundleServer() {
    static velmora::test::ContentServer server(VELMORA_BUNDLES_DIR);
    return server;
}

TEST_P(EveryLevel, BotWinsFromAnUnwonStartWithEveryPiecePickable) {
    const CatalogueLevel& l = GetParam();
    std::string fetch;
    velmora::test::TempDir data;
    if (l.bundled) fetch = " --content-server " + bundleServer().httpBase() + " --data-dir " + data.str();
    velmora::test::SimRun o =
        velmora::test::runSim("--solve " + std::to_string(l.chapter) + " " + std::to_string(l.lv) + fetch);
    EXPECT_EQ(o.status, 0) << o.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(o.output, m, std::regex("start progress ([0-9.]+)"))) << o.output;
    EXPECT_LT(std::stof(m[1].str()), 0.99f) << l.path << " is won before it is played";
    EXPECT_NE(o.output.find("unpickable at start: none"), std::string::npos) << o.output;
    // The level played is the one asked for, also when it came with its chapter's bundle.
    const std::string played = ", level " + std::to_string(l.chapter) + "-" + std::to_string(l.lv) + ",";
    EXPECT_NE(o.output.find(played), std::string::npos) << o.output;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryLevel, ::testing::ValuesIn(levelsWithTemplates()),
                         [](const ::testing::TestParamInfo<CatalogueLevel>& i) {
                             std::string name = i.param.path;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A level of a chapter bundle (not a pack) that the server does not have is not played: the sim
// says so and fails.
TEST(EveryLevel, ALevelWhoseChapterCannotBeFetchedIsRefused) {
    const auto& table = velmora::DefaultChapterTable();
    for (const CatalogueLevel& l : levelsWithTemplates()) {
        const velmora::TYPE type = table[static_cast<std::size_t>(l.chapter - 1)].type;
        if (!l.bundled || (type != velmora::TYPE::NORAML && type != velmora::TYPE::DAILY)) continue;
        velmora::test::TempDir empty, data;
        velmora::test::ContentServer server(empty.str());
        const std::string level = std::to_string(l.chapter) + " " + std::to_string(l.lv);
        velmora::test::SimRun o = velmora::test::runSim("--level " + level + " --content-server " +
                                                        server.httpBase() + " --data-dir " + data.str());
        EXPECT_EQ(o.status, 1) << o.output;
        EXPECT_NE(o.output.find("no level " + level), std::string::npos) << o.output;
        return;
    }
    GTEST_SKIP() << "no chapter bundle level has a template yet";
}

TEST(EveryLevel, TheFirstChapterIsThere) {
    std::size_t first = 0;
    for (const CatalogueLevel& l : levelsWithTemplates()) first += l.chapter == 1;
    EXPECT_EQ(first, 22u);
}

}  // namespace
