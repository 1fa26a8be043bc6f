// The desktop app in a real X11 window on a virtual screen (Xvfb), played with the X server's
// input-faking extension: Play on the title, then the back key (Escape, or the mouse's back
// button) on the chapter screen ends the game with status 0; the window's close button does too,
// and the progress is in the preference file afterwards.
//
// The test binary does not link X11: libX11 and libXtst are loaded at run time.
#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/prefs.h"
#include "support/game_fixture.h"
#include "support/run_app.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velmora::test {
namespace {

// The few Xlib and XTest calls the test makes.
struct X11 {
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    void* tst = dlopen("libXtst.so.6", RTLD_NOW);
    template <class F>
    F sym(void* from, const char* name) {
        return from ? reinterpret_cast<F>(dlsym(from, name)) : nullptr;
    }
    decltype(&XOpenDisplay) open = sym<decltype(&XOpenDisplay)>(lib, "XOpenDisplay");
    decltype(&XCloseDisplay) close = sym<decltype(&XCloseDisplay)>(lib, "XCloseDisplay");
    decltype(&XSync) sync = sym<decltype(&XSync)>(lib, "XSync");
    decltype(&XDefaultRootWindow) root = sym<decltype(&XDefaultRootWindow)>(lib, "XDefaultRootWindow");
    decltype(&XQueryTree) tree = sym<decltype(&XQueryTree)>(lib, "XQueryTree");
    decltype(&XFetchName) name = sym<decltype(&XFetchName)>(lib, "XFetchName");
    decltype(&XFree) free = sym<decltype(&XFree)>(lib, "XFree");
    decltype(&XTranslateCoordinates) translate =
        sym<decltype(&XTranslateCoordinates)>(lib, "XTranslateCoordinates");
    decltype(&XKeysymToKeycode) keycode = sym<decltype(&XKeysymToKeycode)>(lib, "XKeysymToKeycode");
    decltype(&XInternAtom) atom = sym<decltype(&XInternAtom)>(lib, "XInternAtom");
    decltype(&XSendEvent) send = sym<decltype(&XSendEvent)>(lib, "XSendEvent");
    int (*fakeMotion)(Display*, int, int, int, unsigned long) =
        sym<int (*)(Display*, int, int, int, unsigned long)>(tst, "XTestFakeMotionEvent");
    int (*fakeButton)(Display*, unsigned, Bool, unsigned long) =
        sym<int (*)(Display*, unsigned, Bool, unsigned long)>(tst, "XTestFakeButtonEvent");
    int (*fakeKey)(Display*, unsigned, Bool, unsigned long) =
        sym<int (*)(Display*, unsigned, Bool, unsigned long)>(tst, "XTestFakeKeyEvent");
    bool ok() const {
        return open && close && sync && root && tree && name && free && translate && keycode && atom &&
               send && fakeMotion && fakeButton && fakeKey;
    }
};

// A virtual X screen for the length of a test.
class VirtualScreen {
public:
    VirtualScreen() {
        // Xvfb picks a free display and writes its number on the descriptor given, as a line of
        // its own among its other messages. Servers started at once may race for a number: the
        // loser ends, and another is started.
        for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
            server_ = std::make_unique<RunningApp>(
                "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "2", "-screen", "0", "1280x800x24",
                                                          "-nolisten", "tcp"});
            for (std::size_t from = 0; display_.empty();) {
                std::size_t end = server_->err.find('\n', from);
                if (end == std::string::npos) {
                    if (!server_->readMore()) break;
                    continue;
                }
                const std::string line = server_->err.substr(from, end - from);
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    display_ = ":" + line;
                from = end + 1;
            }
        }
    }
    ~VirtualScreen() {
        if (!server_) return;
        server_->signal(SIGTERM);  // let it clear its lock file
        server_->finish(std::chrono::seconds(5));
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<RunningApp> server_;
    std::string display_;
};

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb (scripts/setup-debian.sh)";
        ASSERT_TRUE(x.ok()) << "libX11 and libXtst (scripts/setup-debian.sh)";
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        // A player who has won the tutorial: Play opens the chapter screen.
        AppRun r = runApp(VELMORA_SIM_PATH,
                          {"--data-dir", data, "--script",
                           std::string(VELMORA_CONTENT_DIR) + "/scripts/first_start_and_quit.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // The desktop app on the virtual screen, with its window found; null display when not.
    std::unique_ptr<RunningApp> start() {
        // A sanitized build checks everything but leaks: the X11 driver SDL loads leaks from a
        // module the suppressions cannot name (tests/lsan.supp).
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        auto app = std::make_unique<RunningApp>(
            VELMORA_DESKTOP_PATH, std::vector<std::string>{"--data-dir", data},
            std::vector<std::pair<std::string, std::string>>{{"DISPLAY", screen.display()},
                                                             {"SDL_RENDER_DRIVER", "software"},
                                                             {"SDL_AUDIODRIVER", "dummy"},
                                                             {"ASAN_OPTIONS", asanOptions}});
        EXPECT_TRUE(app->waitForErr("first frame of the title")) << app->err;
        dpy = x.open(screen.display().c_str());
        EXPECT_NE(dpy, nullptr);
        if (dpy) window = find(x.root(dpy));
        EXPECT_NE(window, 0u) << "no window named Velmora";
        return app;
    }
    void TearDown() override {
        if (dpy) x.close(dpy);
    }
    Window find(Window w) {
        char* n = nullptr;
        if (x.name(dpy, w, &n) && n) {
            bool mine = std::strcmp(n, "Velmora") == 0;
            x.free(n);
            if (mine) return w;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (x.tree(dpy, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) found = find(children[i]);
            if (children) x.free(children);
        }
        return found;
    }
    // The pointer to (px, py) of the window, and a press and release of an X button there.
    void click(int px, int py, unsigned button = 1) {
        int rx = 0, ry = 0;
        Window child = 0;
        x.translate(dpy, window, x.root(dpy), px, py, &rx, &ry, &child);
        x.fakeMotion(dpy, -1, rx, ry, 0);
        x.sync(dpy, False);
        pause();
        x.fakeButton(dpy, button, True, 0);
        x.sync(dpy, False);
        pause();
        x.fakeButton(dpy, button, False, 0);
        x.sync(dpy, False);
        pause();
    }
    void key(KeySym k) {
        x.fakeKey(dpy, x.keycode(dpy, k), True, 0);
        x.sync(dpy, False);
        pause();
        x.fakeKey(dpy, x.keycode(dpy, k), False, 0);
        x.sync(dpy, False);
        pause();
    }
    // A few frames of the game.
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }
    // Play on the title screen (the button's centre, in window pixels of the 1280 x 720 window).
    void play() {
        click(640, 470);
        pause();
    }

    X11 x;
    VirtualScreen screen;
    TempDir dir;
    std::string data = dir.str() + "/data";
    Display* dpy = nullptr;
    Window window = 0;
};

TEST_F(DesktopWindow, EscapeOnTheChapterScreenEndsTheGame) {
    auto app = start();
    ASSERT_NE(window, 0u);
    play();
    key(XK_Escape);
    AppRun r = app->finish(std::chrono::seconds(10));
    ASSERT_FALSE(r.hung) << "the back key did not end the game: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(DesktopWindow, TheMousesBackButtonIsTheBackKey) {
    auto app = start();
    ASSERT_NE(window, 0u);
    play();
    click(640, 700, 8);  // X11's button 8: the mouse's first side button, "back"
    AppRun r = app->finish(std::chrono::seconds(10));
    ASSERT_FALSE(r.hung) << "the back button did not end the game: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(DesktopWindow, TheWindowsCloseButtonEndsTheGameWithItsProgressSaved) {
    auto app = start();
    ASSERT_NE(window, 0u);
    play();
    // What a window manager sends when the close button is pressed.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = x.atom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(x.atom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    x.send(dpy, window, False, NoEventMask, &ev);
    x.sync(dpy, False);
    AppRun r = app->finish(std::chrono::seconds(10));
    ASSERT_FALSE(r.hung) << "the close did not end the game: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;

    PrefStore store(data + "/prefs.sqlite");
    EXPECT_EQ(store.getInt("lv_state_secret0_0"), 2) << "the tutorial stays won";
    EXPECT_EQ(store.getInt("lv_state_secret0_1"), 1);
    EXPECT_EQ(store.getInt("HEART_AMOUNT", -1), 10);
}

}  // namespace
}  // namespace velmora::test
