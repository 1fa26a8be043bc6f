// Pictures of simulator runs: the real binary, offscreen, read back as pixels.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/game_fixture.h"
#include "support/png.h"

namespace velmora::test {
namespace {

// Standard error goes to errFile when one is given.
int runSim(const std::string& args, const std::string& errFile = "") {
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + std::string(VELMORA_SIM_PATH) +
                      "' " + args + " > /dev/null " + (errFile.empty() ? "2>&1" : "2> '" + errFile + "'");
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<unsigned char> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t bigEndian(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}

TEST(Screenshot, FinalFrameOfALevelIsAFullPictureAndTheSameEachRun) {
    TempDir dir;
    auto first = std::filesystem::path(dir.str()) / "first.png",
         second = std::filesystem::path(dir.str()) / "second.png";
    ASSERT_EQ(runSim("--level 1 1 --frames 20 --screenshot '" + first.string() + "'"), 0);
    ASSERT_EQ(runSim("--level 1 1 --frames 20 --screenshot '" + second.string() + "'"), 0);

    auto bytes = readBytes(first);
    ASSERT_GT(bytes.size(), 33u);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
    EXPECT_EQ(bigEndian(bytes, 16), 1280u);  // IHDR width, then height
    EXPECT_EQ(bigEndian(bytes, 20), 720u);
    // The software renderer draws the same bytes for the same run.
    EXPECT_TRUE(bytes == readBytes(second));

    Pixels px = decodePng(first);
    ASSERT_EQ(px.width, 1280);
    ASSERT_EQ(px.height, 720);
    std::set<std::uint32_t> colours(px.argb.begin(), px.argb.end());
    // Desk gradient, frame, pieces and text: far more than a cleared screen.
    EXPECT_GT(colours.size(), 100u);
    for (std::uint32_t c : {px.argb.front(), px.argb.back()}) EXPECT_EQ(c >> 24, 0xFFu) << "opaque picture";
}

TEST(Screenshot, TimedPicturesAreTakenDuringTheRunAndUnreachedTimesFail) {
    TempDir dir;
    auto early = std::filesystem::path(dir.str()) / "early.png",
         late = std::filesystem::path(dir.str()) / "late.png";
    ASSERT_EQ(runSim("--level 1 1 --frames 30 --screenshot-at 0.1 '" + early.string() +
                     "' --screenshot-at 0.4 '" + late.string() + "'"),
              0);
    EXPECT_EQ(decodePng(early).width, 1280);
    EXPECT_EQ(decodePng(late).height, 720);

    auto never = std::filesystem::path(dir.str()) / "never.png";
    EXPECT_EQ(runSim("--level 1 1 --frames 5 --screenshot-at 30 '" + never.string() + "'"), 1);
    EXPECT_FALSE(std::filesystem::exists(never));
}

// One renderer drawing a run's pictures redraws only what changed since its last picture; each
// picture must equal the one drawn whole, in a run that takes it alone. The run drags a piece,
// then the bot wins the level: hints vanish, pieces glide, the win screen covers everything.
TEST(Screenshot, PicturesRedrawnWhereTheyChangedEqualPicturesDrawnWhole) {
    TempDir dir;
    const std::filesystem::path d(dir.str());
    {
        std::ofstream script(d / "drag.script");
        script << "level 1 1\nframes 30\nmouse down 950 290\n";
        for (int i = 1; i <= 40; ++i)
            script << "mouse move " << 950 - i * 10 << " " << 290 + i * 3 << "\nframes 2\n";
        script << "mouse up 550 410\nadvance 1\nsolve\nadvance 4\n";
    }
    const std::string script = "--script '" + (d / "drag.script").string() + "'";
    const std::vector<std::string> times = {"0.9", "1.3", "1.9", "2.5", "3.4", "3.9", "4.6", "6"};
    std::string together = script + " --stats";
    for (const std::string& t : times)
        together += " --screenshot-at " + t + " '" + (d / ("run-" + t + ".png")).string() + "'";
    ASSERT_EQ(runSim(together, (d / "stats.txt").string()), 0);
    std::vector<std::vector<unsigned char>> pictures;
    for (const std::string& t : times) {
        const auto alone = d / ("alone-" + t + ".png");
        ASSERT_EQ(runSim(script + " --screenshot-at " + t + " '" + alone.string() + "'"), 0);
        pictures.push_back(readBytes(d / ("run-" + t + ".png")));
        EXPECT_FALSE(pictures.back().empty());
        EXPECT_TRUE(pictures.back() == readBytes(alone)) << "the picture at " << t << " s";
    }
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_FALSE(pictures[i] == pictures[i - 1])
            << "nothing moved between pictures " << i - 1 << " and " << i;

    // The later pictures were in fact redrawn in part.
    std::ifstream stats(d / "stats.txt");
    int partial = 0;
    for (std::string line; std::getline(stats, line);)
        if (line.find(" picture ") != std::string::npos &&
            line.find("% of the picture redrawn") != std::string::npos &&
            line.find(" 100 % of the picture") == std::string::npos)
            ++partial;
    EXPECT_GE(partial, 3);
}

}  // namespace
}  // namespace velmora::test
