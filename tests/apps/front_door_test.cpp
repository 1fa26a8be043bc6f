// The front door of the game, through the real binaries: the desktop app opens on the title
// screen and saves when its window is closed; a new player's first start, played by velmora-sim
// (content/scripts/first_start_and_quit.txt), ends with the back key on the chapter screen; the
// second start finds the progress kept.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/desktop_options.h"
#include "platform/ad_service.h"
#include "platform/callback_event.h"
#include "platform/prefs.h"
#include "platform/store_service.h"
#include "services/bridge.h"
#include "support/game_fixture.h"
#include "support/png.h"
#include "support/run_app.h"

namespace velmora::test {
namespace {

using nlohmann::json;

// The desktop app without a screen: SDL's dummy video driver with the software renderer (no GL
// driver, so a sanitized run stays clean) and no sound device.
const std::vector<std::pair<std::string, std::string>> kHeadlessDesktop = {
    {"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}, {"SDL_AUDIODRIVER", "dummy"}};

AppRun sim(const std::vector<std::string>& args) {
    return runApp(VELMORA_SIM_PATH, args);
}

// activeSelf of every object of a --dump-scene file, by path.
std::map<std::string, bool> activeSelf(const std::string& sceneFile) {
    std::map<std::string, bool> out;
    json s = json::parse(std::ifstream(sceneFile));
    for (auto& o : s["objects"]) out[o["path"].get<std::string>()] = o["activeSelf"].get<bool>();
    return out;
}

struct Rgb {
    int r, g, b;
};
// Whether the pixel is within `tolerance` of the colour on every channel.
bool near(std::uint32_t argb, Rgb c, int tolerance = 24) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance;
}

TEST(FrontDoor, TheDesktopAppOpensOnTheTitleScreenAndKeepsWhatItWroteOnAClose) {
    TempDir dir;
    const std::string data = dir.str() + "/data", shot = dir.str() + "/title.png";
    // A whole second of frames, then the window's close: SDL's quit event, which a terminating
    // signal raises as the window's close button does.
    RunningApp app(VELMORA_DESKTOP_PATH, {"--data-dir", data, "--screenshot", shot}, kHeadlessDesktop);
    ASSERT_TRUE(app.waitForErr("first frame of the title")) << app.err;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    app.signal(SIGTERM);
    AppRun r = app.finish();
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0) << r.err;

    // The title: the coral Play pill and logo ribbon on the cream paper, where a level would
    // show its frame and pieces.
    Pixels px = decodePng(shot);
    ASSERT_EQ(px.width, 1280) << r.err;
    const Rgb coral{238, 110, 94}, cream{246, 231, 210};
    for (auto [x, y] : {std::pair{515, 470}, std::pair{770, 470}, std::pair{420, 230}, std::pair{880, 290}})
        EXPECT_TRUE(near(pixelAt(px, x, y), coral)) << x << "," << y << ": " << std::hex << pixelAt(px, x, y);
    for (auto [x, y] : {std::pair{640, 600}, std::pair{640, 40}, std::pair{200, 380}})
        EXPECT_TRUE(near(pixelAt(px, x, y), cream)) << x << "," << y << ": " << std::hex << pixelAt(px, x, y);

    // The store on disk, read back by a store of its own: the first-start values are there.
    PrefStore store(data + "/prefs.sqlite");
    ASSERT_TRUE(store.isPersistent());
    EXPECT_EQ(store.getInt("HEART_AMOUNT", -1), 10);
    EXPECT_EQ(store.getInt("HINT_AMOUNT", -1), 1);
    EXPECT_FALSE(store.hasKey("is_save_chapter")) << "Play was never pressed";
}

TEST(FrontDoor, AFirstStartEndsWithBackOnTheChapterScreenAndTheSecondFindsItsProgress) {
    TempDir dir;
    const std::string data = dir.str() + "/data", scene = dir.str() + "/scene.json";
    // Title, Play, the tutorial won, Home, the back arrow, the back key: the run ends there with
    // status 0, and the press after the back key is not made.
    AppRun first =
        sim({"--data-dir", data, "--script",
             std::string(VELMORA_CONTENT_DIR) + "/scripts/first_start_and_quit.txt", "--dump-scene", scene});
    ASSERT_FALSE(first.hung);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("ended by the game's quit"), std::string::npos) << first.err;
    auto a = activeSelf(scene);
    EXPECT_TRUE(a["Main/Canvas/Chapters"]);
    EXPECT_FALSE(a["Main/Canvas/LevelSelect"]) << "the script went on after the quit";
    EXPECT_FALSE(a["Main/Canvas/Title"]);
    EXPECT_FALSE(a["Main/Canvas/PlayUI"]);

    {
        PrefStore store(data + "/prefs.sqlite");
        EXPECT_EQ(store.getInt("lv_state_secret0_0"), 2) << "the tutorial level is passed";
        EXPECT_EQ(store.getInt("lv_state_secret0_1"), 1) << "level 2 is open";
        EXPECT_EQ(store.getInt("is_save_chapter", -1), 0);
    }

    // The second start opens on the title again; its Play leads straight to the chapter screen,
    // where chapter 1 shows level 1 passed and level 2 open; back, back and the run ends.
    const std::string script = dir.str() + "/second.txt";
    std::ofstream(script) << "frames 5\n"
                             "press Main/Canvas/Title/BtnPlay\n"
                             "frames 5\n"
                             "press Main/Canvas/Chapters/ChapterStrip/Content/Chapter1\n"
                             "frames 5\n"
                             "key down back\nframes 1\nkey up back\nframes 5\n"
                             "key down back\nframes 1\nkey up back\nframes 5\n";
    AppRun second = sim({"--data-dir", data, "--script", script, "--dump-scene", scene});
    ASSERT_FALSE(second.hung);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("ended by the game's quit"), std::string::npos) << second.err;
    a = activeSelf(scene);
    EXPECT_TRUE(a["Main/Canvas/Chapters"]);
    EXPECT_FALSE(a["Main/Canvas/LevelSelect"]);
    EXPECT_FALSE(a["Main/Canvas/PlayUI"]) << "no level was started";
    const std::string buttons = "Main/Canvas/LevelSelect/ScrollView/Viewport/Content/";
    EXPECT_TRUE(a[buttons + "BtnLv1/ImgKey"]) << "level 1 shows its finished picture";
    EXPECT_TRUE(a[buttons + "BtnLv2/ImgUnlocked"]);
    EXPECT_TRUE(a[buttons + "BtnLv3/ImgLocked"]);
}

TEST(FrontDoor, TheDesktopsStandInsSettleEveryRequestAsItsCommandLineSays) {
    struct Case {
        std::vector<std::string> args;
        AdOutcome ad;
        PurchaseOutcome purchase;
    };
    const Case cases[] = {
        {{}, AdOutcome::Completed, PurchaseOutcome::Purchased},
        {{"--stand-in-ads", "skip", "--stand-in-store", "cancel"},
         AdOutcome::Skipped,
         PurchaseOutcome::Cancelled},
        {{"--stand-in-ads", "fail", "--stand-in-store", "fail"}, AdOutcome::Failed, PurchaseOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "defaults" : c.args[1] + " " + c.args[3]);
        std::vector<std::string> words{"velmora"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        desktop::Options opt;
        ASSERT_EQ(desktop::readCommandLine(static_cast<int>(argv.size()), argv.data(), opt), std::nullopt);
        EXPECT_EQ(opt.standInDelayMs, 1000);
        opt.standInDelayMs = 40;  // the same path, sooner

        Game g;
        desktop::answerStandIns(g.e(), opt);
        bool rewarded = false, bought = false;
        Bridge::instance->FreeHeartPressed(CallbackEvent([&rewarded] { rewarded = true; }));
        Bridge::instance->BuyProduct(CallbackEvent([&bought] { bought = true; }), "velmora.test.pack");
        EXPECT_EQ(g.ads().waiting(), 0u) << "nobody has to answer";
        EXPECT_EQ(g.store().waiting(), 0u);
        // The answers come on their own threads; the rewards land through the main-thread queue.
        const bool success = c.ad == AdOutcome::Completed;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(success ? 5000 : 400);
        while (std::chrono::steady_clock::now() < until && !(rewarded && bought)) {
            g.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(rewarded, success);
        EXPECT_EQ(bought, c.purchase == PurchaseOutcome::Purchased);
        ASSERT_EQ(g.ads().records().size(), 1u);
        EXPECT_EQ(g.ads().records()[0].outcome, c.ad);
        ASSERT_EQ(g.store().records().size(), 1u);
        EXPECT_EQ(g.store().records()[0].outcome, c.purchase);
        // A request still out when the game ends (the window closed meanwhile) lands nowhere.
        Bridge::instance->FreeHeartPressed(CallbackEvent([] {}));
    }
}

}  // namespace
}  // namespace velmora::test
