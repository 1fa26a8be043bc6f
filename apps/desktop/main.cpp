// velmora: the game in a desktop window (SDL2).
//
// The engine's screen is the window's drawable area in device pixels, so on high-DPI screens
// the game lays out and draws at full resolution; mouse positions are scaled from window
// coordinates to match. The game pauses (no frames, preferences saved) while the window is
// minimised or out of focus. The run ends when the window is closed or the game asks to quit
// (the back key on the home screen): either way the preferences are saved and the status is 0.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop_options.h"
#include "run_stats.h"

#include "backend/sdl/capture.h"
#include "backend/sdl/input_bridge.h"
#include "backend/sdl/mixer_audio.h"
#include "backend/sdl/scene_renderer.h"
#include "core/play_manager.h"
#include "flow/level_flow.h"
#include "flow/level_loader.h"
#include "game/game.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "downloads/bundle_cache.h"
#include "platform/engine.h"
#include "platform/prefs.h"
#include "platform/push.h"
#include "platform/resources.h"
#include "platform/ui.h"
#include "platform/system_language.h"
#include "platform/desktop_notifications.h"
#include "services/house_ad_network.h"
#include "services/show_ads.h"
#include "services/collector.h"
#include "services/service_links.h"
#include "ui/main_camera_script.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitNoDisplay = 3;      // scripts/run.sh then lets the bot play offscreen (2: bad options)
constexpr float kLongestFrame = 0.1f;  // a stall (window drag, breakpoint) does not jump the game

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool vsync = false;
    int windowedW = 1280, windowedH = 720;
    ~Window() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
    bool fullscreen() const { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }
    // The window is first sized to the display and then made full screen: a GL back buffer can
    // otherwise keep the windowed size (Mesa on an X server without a window manager), and
    // the windowed size is restored on the way back.
    void setFullscreen(bool on) {
        if (on == fullscreen()) return;
        if (on) {
            SDL_GetWindowSize(window, &windowedW, &windowedH);
            SDL_DisplayMode dm{};
            int display = std::max(0, SDL_GetWindowDisplayIndex(window));
            if (SDL_GetDesktopDisplayMode(display, &dm) == 0) SDL_SetWindowSize(window, dm.w, dm.h);
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window, 0);
            SDL_SetWindowSize(window, windowedW, windowedH);
        }
    }
    void drawableSize(int& w, int& h) const {
        SDL_GetRendererOutputSize(renderer, &w, &h);
        w = std::max(1, w);
        h = std::max(1, h);
    }
};

// Draws the scene once more and reads it back before it is presented (a presented back
// buffer has no defined content).
bool writeWindowPicture(SDL_Renderer* r, velmora::sdl::SceneRenderer& scene, velmora::Engine& e,
                        const std::string& file) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return false;
    scene.draw(e);
    bool ok = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, s->pixels, s->pitch) == 0 &&
              IMG_SavePNG(s, file.c_str()) == 0;
    SDL_FreeSurface(s);
    SDL_RenderPresent(r);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = Clock::now();
    velmora::desktop::Options opt;
    if (auto status = velmora::desktop::readCommandLine(argc, argv, opt)) return *status;
    const std::string& contentDir = opt.contentDir;
    const std::string& dataDir = opt.dataDir;
    const std::vector<int>& level = opt.level;
    const bool fullscreen = opt.fullscreen, noPlaceholders = opt.noPlaceholders;
    const int quitAfter = opt.quitAfter;
    const std::string& screenshot = opt.screenshot;
    velmora::desktop::RunStats stats(started);

    SDL_SetMainReady();
    int status = 0;
    // An explicit SDL_VIDEODRIVER (offscreen, dummy, kmsdrm) is trusted to know where to draw.
    if (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY") && !envSet("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "velmora: no display (DISPLAY and WAYLAND_DISPLAY are unset)\n");
        return kExitNoDisplay;
    }
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velmora: no display: %s\n", SDL_GetError());
        return kExitNoDisplay;
    }
    stats.mark("video");

    {
        Window win;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        win.window =
            SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, flags);
        if (!win.window) {
            std::fprintf(stderr, "velmora: no display: cannot open a window: %s\n", SDL_GetError());
            SDL_Quit();
            return kExitNoDisplay;
        }
        SDL_SetWindowMinimumSize(win.window, 480, 270);
        win.renderer =
            SDL_CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
        if (!win.renderer) {
            std::fprintf(stderr, "velmora: cannot create a renderer: %s\n", SDL_GetError());
            SDL_Quit();
            return 1;
        }
        if (fullscreen) {
            win.setFullscreen(true);
            SDL_PumpEvents();
        }
        stats.mark("window");
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(win.renderer, &info) == 0)
            win.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

        int dw = 0, dh = 0;
        win.drawableSize(dw, dh);
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        if (ec)
            std::fprintf(stderr, "velmora: cannot create %s (%s); progress stays in memory\n",
                         dataDir.c_str(), ec.message().c_str());

        // Made before the game starts: its desk grain is computed meanwhile on another thread.
        velmora::sdl::RenderOptions ro;
        ro.placeholderArt = !noPlaceholders;
        velmora::sdl::SceneRenderer renderer(win.renderer, ro);
        velmora::EngineConfig cfg;
        cfg.contentDir = contentDir;
        cfg.dataDir = dataDir;  // even when missing: the store then reports that it cannot save
        cfg.screenWidth = dw;
        cfg.screenHeight = dh;
        cfg.systemLanguage = velmora::systemLanguageFromEnvironment();
        // Once per streak of failed saves the player is told, between frames (the log has details).
        // Declared before the engine, whose last save may still call the handler.
        std::string unsaved;
        velmora::Engine engine(cfg);  // the wall clock: hearts and daily puzzles follow real time
        engine.prefs().onSaveFailure([&unsaved](const std::string& reason) { unsaved = reason; });

        stats.mark("engine");
        std::string why;
        if (auto audio = velmora::sdl::MixerBackend::open(&why))
            engine.audio().setBackend(std::move(audio));
        else
            std::fprintf(stderr, "velmora: %s; playing silently\n", why.c_str());

        stats.mark("audio");
        // Levels outside the content folder come from the content server of the build settings.
        velmora::contentServerSettings().baseUrl = VELMORA_CONTENT_SERVER_DEFAULT;
        // Ads from the house-ad server with the maker's ad settings, when one is set.
        velmora::adSettings() = {opt.adServer,
                                 {},
                                 VELMORA_AD_APP_ID,
                                 VELMORA_AD_BACKUP_GAME_ID,
                                 (std::filesystem::path(dataDir) / "ads").string()};
        velmora::GlobalVariable::interstitialunit = VELMORA_AD_INTERSTITIAL_UNIT;
        velmora::GlobalVariable::rewardedvideo = VELMORA_AD_REWARDED_UNIT;
        velmora::collectorSettings().url = opt.collectorUrl;
        velmora::cloudSettings().remoteConfig.url =
            opt.remoteConfigServer.empty() ? std::string() : opt.remoteConfigServer + "remote-config";
        velmora::cloudSettings().push.server = opt.pushServer;
        velmora::cloudSettings().topic = VELMORA_PUSH_TOPIC;
        velmora::serviceLinks() = {VELMORA_FACEBOOK_URL, VELMORA_INSTAGRAM_URL, VELMORA_STORE_PAGE_URL,
                             VELMORA_PRIVACY_URL};
        engine.links().setHandler(velmora::systemLinkHandler());
        // Scheduled notifications go to per-user timers that run velmora-notify, built beside us.
        {
            std::error_code exeError;
            const auto exe = std::filesystem::read_symlink("/proc/self/exe", exeError);
            engine.setNotifications(velmora::makeDesktopNotifications(
                engine, exeError ? std::string(".") : exe.parent_path().string()));
        }
        if (std::string why; !velmora::startGame(engine, &why)) {
            std::fprintf(stderr, "velmora: %s\n", why.c_str());
            SDL_Quit();
            return 1;
        }
        velmora::desktop::answerStandIns(engine, opt);

        velmora::sdl::InputBridge input(engine.input());
        auto fitToWindow = [&] {
            int w = 0, h = 0, ww = 0, wh = 0;
            win.drawableSize(w, h);
            SDL_GetWindowSize(win.window, &ww, &wh);
            engine.camera().setScreenSize(w, h);
            engine.ui().setScreenSize({static_cast<float>(w), static_cast<float>(h)});
            input.setScreenSize(w, h);
            input.setPixelScale(ww > 0 ? static_cast<float>(w) / static_cast<float>(ww) : 1,
                                wh > 0 ? static_cast<float>(h) / static_cast<float>(wh) : 1);
        };
        fitToWindow();
        stats.mark("game");

        // Start-up (catalogue, result pictures) runs in the first frame; then --level opens its
        // level, or the title screen stays.
        engine.frame(engine.config().frameStep);
        stats.mark("first frame");
        auto* flow = velmora::LevelFlow::instance;
        if (!level.empty() && (!flow || !velmora::CreateLevel(engine, *flow, level[0] - 1, level[1] - 1))) {
            std::fprintf(stderr, "velmora: no level %d %d\n", level[0], level[1]);
            SDL_Quit();
            return 1;
        }
        stats.mark("level");
        bool presented = false;
        // Set once the level (or the title) is there: the start-up frame's screen is never seen. A
        // still screen is neither drawn nor presented again; the game's frames go on.
        engine.setPresenter(
            [&](velmora::Engine& e) {
                renderer.draw(e);
                velmora::sdl::deliverScreenCapture(e, win.renderer);  // read before presenting
                SDL_RenderPresent(win.renderer);
                presented = true;
            },
            velmora::PresentMode::OnChange);
        engine.frame(engine.config().frameStep);
        stats.mark("level frame");
        if (opt.stats) stats.printStartup();
        stats.startLoop(engine, renderer);
        const std::string opened = level.empty()
                                       ? "the title"
                                       : "level " + std::to_string(level[0]) + "-" + std::to_string(level[1]);
        if (presented)
            std::fprintf(stderr, "velmora: first frame of %s after %.0f ms (%dx%d%s)\n", opened.c_str(),
                         std::chrono::duration<double, std::milli>(Clock::now() - started).count(), dw, dh,
                         win.vsync ? ", vsync" : "");

        bool running = true, paused = false, redraw = false;
        std::uint64_t frames = 2;
        auto pause = [&](bool p) {
            if (p == paused) return;
            paused = p;
            if (p) input.releaseAll();
            // The game saves its progress going to the background and may show an ad coming back.
            engine.setApplicationPaused(p);
        };
        auto toggleFullscreen = [&] { win.setFullscreen(!win.fullscreen()); };
        auto handle = [&](const SDL_Event& ev) {
            switch (ev.type) {
                case SDL_QUIT:
                    running = false;
                    return;
                case SDL_WINDOWEVENT:
                    switch (ev.window.event) {
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_DISPLAY_CHANGED:  // another pixel density
                            fitToWindow();
                            redraw = true;
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN:
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            pause(true);
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            if (!(SDL_GetWindowFlags(win.window) & SDL_WINDOW_MINIMIZED)) pause(false);
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                            redraw = true;
                            break;
                        default:
                            break;
                    }
                    return;
                case SDL_RENDER_TARGETS_RESET:  // the kept picture is gone
                case SDL_RENDER_DEVICE_RESET:
                    renderer.clearCaches();
                    redraw = true;
                    return;
                case SDL_APP_WILLENTERBACKGROUND:
                case SDL_APP_DIDENTERBACKGROUND:
                    pause(true);
                    return;
                case SDL_APP_DIDENTERFOREGROUND:
                    pause(false);
                    return;
                case SDL_APP_TERMINATING:
                    engine.prefs().save();
                    running = false;
                    return;
                case SDL_KEYDOWN:
                    if (ev.key.keysym.sym == SDLK_F11 ||
                        ((ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) &&
                         (ev.key.keysym.mod & KMOD_ALT))) {
                        if (!ev.key.repeat) toggleFullscreen();
                        return;
                    }
                    break;
                default:
                    break;
            }
            input.handle(ev);
        };

        // The game asks for its frame rate; vsync alone would run faster on fast displays.
        auto frameStep = [] {
            int fps = velmora::MainCameraScript::instance &&
                              velmora::MainCameraScript::instance->targetFrameRate > 0
                          ? velmora::MainCameraScript::instance->targetFrameRate
                          : 60;
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        };
        auto last = Clock::now();
        while (running && (quitAfter <= 0 || frames < static_cast<std::uint64_t>(quitAfter))) {
            SDL_Event ev;
            if (paused && SDL_WaitEventTimeout(&ev, 250)) handle(ev);  // idle in the background
            while (SDL_PollEvent(&ev)) handle(ev);
            // Until the next step is due the loop sleeps in the event queue, waking for input.
            const auto step = frameStep();
            for (auto now = Clock::now(); running && !paused && now < last + step; now = Clock::now()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(last + step - now);
                if (wait.count() < 1) {
                    std::this_thread::sleep_for(last + step - now);
                    continue;
                }
                if (SDL_WaitEventTimeout(&ev, static_cast<int>(wait.count()))) {
                    handle(ev);
                    while (SDL_PollEvent(&ev)) handle(ev);
                }
            }
            if (!running) break;
            auto now = Clock::now();
            if (paused) {
                last = now;  // the pause does not count as game time
                if (redraw) {
                    renderer.draw(engine);
                    SDL_RenderPresent(win.renderer);
                    redraw = false;
                }
                continue;
            }
            // Game time moves in whole steps: the ones due since the last frame, at most kLongestFrame.
            const auto due = std::max<Clock::duration::rep>(1, (now - last) / step);
            const auto most = std::max<Clock::duration::rep>(
                1, static_cast<Clock::duration::rep>(kLongestFrame /
                                                     std::chrono::duration<float>(step).count()));
            last = due > most ? now : last + due * step;
            if (redraw) engine.requestRedraw();
            engine.frame(std::chrono::duration<float>(step * std::min(due, most)).count());
            redraw = false;
            ++frames;
            if (engine.quitRequested()) break;  // the back key on the home screen; saved below
            // The settings screen's full-screen switch; an even number of presses in one frame
            // leaves the window as it is.
            if (engine.takeFullscreenToggles() % 2 == 1) toggleFullscreen();
            if (!unsaved.empty()) {
                const std::string text =
                    "Your progress cannot be saved right now and will be lost when the game closes.\n\n" +
                    unsaved;
                SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Velmora", text.c_str(), win.window);
                unsaved.clear();
                last = Clock::now();  // the time the message was up is not game time
            }
        }
        if (opt.stats) stats.printLoop(engine, renderer);
        engine.prefs().save();
        engine.setPresenter(nullptr);
        if (!screenshot.empty() && !writeWindowPicture(win.renderer, renderer, engine, screenshot)) {
            std::fprintf(stderr, "velmora: cannot write %s: %s\n", screenshot.c_str(), SDL_GetError());
            status = 1;
        }
    }
    SDL_Quit();
    return status;
}
