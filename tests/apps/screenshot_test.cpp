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

// The arguments are pasted into a shell command as they are, so callers put single quotes around
// paths. The two SDL variables apply to this one command, and its output is discarded.
int runSim(const std::string& args) {
    std::string cmd = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + std::string(VELMORA_SIM_PATH) +
                      "' " + args + " > /dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, whose exit code is meaningful only after a normal exit.
    // Otherwise -1 is returned, which matches no status expected here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty vector, which the caller's size check catches.
std::vector<unsigned char> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The caller must make sure that four bytes exist from `at` on. Bytes 00 00 05 00 give 5 * 256 =
// 1280. Widening before the shift keeps a high first byte out of signed overflow.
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
    // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk. Stopping here keeps the reads
    // at 16 and 20 in bounds.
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
    // The top byte of an ARGB value is alpha; the first and last pixels are opposite corners.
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
    // Five frames end long before 30 s, so the run must report status 1 and leave no file behind.
    EXPECT_EQ(runSim("--level 1 1 --frames 5 --screenshot-at 30 '" + never.string() + "'"), 1);
    EXPECT_FALSE(std::filesystem::exists(never));
}

}  // namespace
}  // namespace velmora::test
