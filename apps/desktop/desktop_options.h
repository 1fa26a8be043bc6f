// The command line of velmora, read and checked before SDL or a window is touched, so a bad
// value is reported (exit status 2, one line on standard error) even where there is no display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::desktop {

struct Options {
    std::string contentDir = VELMORA_CONTENT_DIR;
    std::string dataDir;           // the player's data folder unless given
    std::vector<int> level{1, 1};  // chapter and level, 1-based
    bool fullscreen = false;
    bool noPlaceholders = false;
    int quitAfter = 0;  // frames; 0: until the window closes
    std::string screenshot;
    bool stats = false;  // start-up breakdown and drawing figures on standard error
};

// nullopt: run; otherwise the status to exit with (0 after --help).
std::optional<int> readCommandLine(int argc, char** argv, Options& opt);

}  // namespace velmora::desktop
