#include "desktop_options.h"

#include <cstdlib>

#include "common/options.h"

namespace velmora::desktop {

namespace {

constexpr int kMaxQuitAfter = 1000000;  // frames: over four hours at 60 frames a second

std::string defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/velmora";
    return ".velmora";
}

}  // namespace

std::optional<int> readCommandLine(int argc, char** argv, Options& opt) {
    opt.dataDir = defaultDataDir();
    cli::Parser p("velmora", "The game in a window.");
    p.option("--level", "CHAPTER LEVEL", "open on that level, 1-based (default: 1 1)",
             cli::wholeNumbers(opt.level, 1, cli::kMaxLevelNumber));
    p.option("--content", "DIR", "content folder (default: " + opt.contentDir + ")",
             cli::directory(opt.contentDir));
    p.option(
        "--data-dir", "DIR",
        "where the preference database and caches live, created when missing (default: " + opt.dataDir + ")",
        cli::creatableDirectory(opt.dataDir));
    p.flag("--fullscreen", "start full screen (F11 or Alt+Enter toggles)", opt.fullscreen);
    p.flag("--no-placeholder-art", "draw nothing for sprites whose image is missing", opt.noPlaceholders);
    p.option("--quit-after", "N",
             "frames to run before quitting, 0 to " + std::to_string(kMaxQuitAfter) +
                 " (default: 0, until the window closes)",
             cli::wholeNumber(opt.quitAfter, 0, kMaxQuitAfter));
    p.option("--screenshot", "FILE", "on exit, write a PNG of the window's last frame",
             cli::outputFile(opt.screenshot));
    p.flag("--stats", "print the start-up breakdown and drawing figures (draw calls, pixels, presents)",
           opt.stats);
    return p.parse(argc, argv);
}

}  // namespace velmora::desktop
