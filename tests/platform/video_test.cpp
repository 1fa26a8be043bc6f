// The video decoder and player on videos the promotion tool encodes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/video.h"
#include "platform/video_decoder.h"
#include "support/game_fixture.h"

// POSIX leaves the declaration of environ to the program. It is handed to the child so that the
// tool runs with the test's environment.
extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Runs a program and waits for it, returning its exit code, or -1 if it could not start or was
// ended by a signal. args[0] must be a path, since posix_spawn does not search PATH.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, taken by value, which stay alive and unmoved
    // until the child has been started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number directly instead of -1 with errno, so anything but 0 means there is
    // no child to wait for.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Videos of a known size, rate and length.
struct Encoded {
    // Held as a member so that the directory object lives as long as the Encoded. Keep that alive
    // while a decoder or player reads from it.
    TempDir dir;
    // Must match the names the tool gives its output files.
    std::string file(int id) const { return dir.str() + "/promo" + std::to_string(id) + ".mp4"; }
    // Encodes as part of construction. ASSERT cannot be used in a constructor, so a failed run is
    // recorded here and the test goes on until opening the file fails.
    Encoded(int w, int h, int fps, double seconds) {
        EXPECT_EQ(
            run({VELMORA_PROMO_PATH, "--out", dir.str(), "--width", std::to_string(w), "--height",
                 std::to_string(h), "--fps", std::to_string(fps), "--seconds", std::to_string(seconds)}),
            0);
    }
};

TEST(VideoDecoder, GivesEveryFrameAtTheVideosSizeInOrder) {
    struct Case {
        int w, h, fps;
        double seconds;
    };
    // Landscape and portrait sizes at different rates; the expected counts are 10, 30 and 12
    // pictures.
    for (Case c : {Case{64, 48, 10, 1.0}, Case{320, 180, 15, 2.0}, Case{96, 160, 24, 0.5}}) {
        Encoded v(c.w, c.h, c.fps, c.seconds);
        std::string err;
        auto d = VideoDecoder::open(v.file(1), {}, &err);
        ASSERT_TRUE(d) << err;
        EXPECT_EQ(d->info().width, c.w);
        EXPECT_EQ(d->info().height, c.h);
        EXPECT_NEAR(d->info().frameRate, c.fps, 0.01);
        int frames = 0;
        // Starts below zero so that the first picture, at time 0, passes the strictly rising
        // check.
        double last = -1;
        while (auto p = d->next()) {
            EXPECT_EQ(p->width, c.w);
            EXPECT_EQ(p->height, c.h);
            // Four bytes a pixel with no padding between rows: 64x48 gives 12288 bytes.
            ASSERT_EQ(p->rgba.size(), static_cast<std::size_t>(c.w * c.h * 4));
            EXPECT_GT(p->time, last);
            EXPECT_NEAR(p->time, frames / static_cast<double>(c.fps), 1e-3);
            last = p->time;
            ++frames;
        }
        // next() also gives nothing when decoding fails, so the error text tells a real end from a
        // broken stream.
        EXPECT_TRUE(d->error().empty()) << d->error();
        EXPECT_EQ(frames, static_cast<int>(std::lround(c.fps * c.seconds))) << c.w << "x" << c.h;
    }
}

TEST(VideoDecoder, PicturesShowWhatWasDrawn) {
    Encoded v(64, 48, 10, 1.0);
    auto d = VideoDecoder::open(v.file(1), {});
    ASSERT_TRUE(d);
    // The first game's sky (0xA9CBEA) fills the top-left corner; not a black or empty picture.
    auto p = d->next();
    ASSERT_TRUE(p);
    // Lossy compression and colour conversion shift the values a little, hence the margin: 0xA9 is
    // 169, so 157 to 181 passes. Alpha has to be exactly opaque.
    EXPECT_NEAR(p->rgba[0], 0xA9, 12);
    EXPECT_NEAR(p->rgba[1], 0xCB, 12);
    EXPECT_NEAR(p->rgba[2], 0xEA, 12);
    EXPECT_EQ(p->rgba[3], 255);
}

TEST(VideoDecoder, RefusesWhatIsNoVideo) {
    TempDir dir;
    const std::string junk = dir.str() + "/cache1.mp4";
    std::ofstream(junk) << "<html>404 Not Found</html>";
    // Three ways to fail: a file that is no video, a missing file, and a server address where no
    // connection is expected to succeed. Each has to leave an error text.
    for (const std::string& src :
         {junk, dir.str() + "/absent.mp4", std::string("http://127.0.0.1:1/none.mp4")}) {
        std::string err;
        EXPECT_FALSE(VideoDecoder::open(src, {}, &err)) << src;
        EXPECT_FALSE(err.empty()) << src;
    }
}

TEST(VideoStream, LoopsWithRisingTimesAndStopsMidStream) {
    Encoded v(32, 32, 10, 0.5);
    VideoStream s(v.file(1), /*loop=*/true, false, 2);
    std::vector<double> times;
    // Pictures may not be ready when asked for, so this polls for at least four seconds before
    // giving up. A pass has five pictures, so twelve need more than two passes.
    for (int i = 0; i < 4000 && times.size() < 12; ++i) {
        if (auto p = s.take(1e9)) times.push_back(p->time);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An ASSERT, because back() below must not run on an empty list.
    ASSERT_GE(times.size(), 12u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
    // Past the five pictures of one pass: the second pass goes on from where the first ended.
    EXPECT_GT(times.back(), 0.5);
    // Destroying a stream that waits for room must not hang (the test would time out).
}

TEST(VideoPlayer, PlaysAFileIntoItsFrameOnRealTime) {
    Encoded v(64, 48, 10, 1.0);
    EngineConfig cfg;
    cfg.contentDir = VELMORA_CONTENT_DIR;
    Engine e(cfg);
    GameObject* o = e.scene().create("TV");
    auto* frame = o->addComponent<VideoFrame>();
    auto* player = o->addComponent<VideoPlayer>();
    player->url = v.file(1);
    player->isLooping = false;
    player->play();
    EXPECT_TRUE(player->isPlaying());
    // The stream opens on its own thread; the clock starts with the first picture.
    for (int i = 0; i < 2000 && !player->isPrepared(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(player->isPrepared()) << player->error();
    // Taken before any engine frame runs, so a higher value later shows that playback put new
    // pictures into the frame.
    std::uint64_t serial = frame->serial();
    // Allows 30 seconds of engine time and at least 1.2 of real time, both longer than the
    // one-second video.
    for (int i = 0; i < 600 && player->isPlaying(); ++i) {
        e.frame(0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(player->isPlaying()) << "a video that does not loop ends";
    EXPECT_GT(frame->serial(), serial);
    ASSERT_TRUE(frame->picture());
    EXPECT_EQ(frame->picture()->width, 64);
    EXPECT_EQ(frame->picture()->height, 48);
    EXPECT_GE(player->framesShown(), 5u);
    // The file holds ten pictures. Some may be skipped when playback falls behind, but without
    // looping there cannot be more.
    EXPECT_LE(player->framesShown(), 10u);

    // No such file exists. The failure may come after play() has returned, so frames run until the
    // player stops by itself and the error can be read.
    player->url = o->name() + "/nothing.mp4";
    player->play();
    for (int i = 0; i < 200 && player->isPlaying(); ++i) {
        e.frame(0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->error().empty());
}

}  // namespace
}  // namespace velmora::test
