// Pictures of a simulator run, drawn by the SDL renderer offscreen (software renderer, no
// display): --screenshot FILE writes the final frame, --screenshot-at SECONDS FILE (repeatable)
// the first frame whose game time reaches SECONDS. Such a run also answers the game's screen
// captures with real pictures. --stats prints what drawing would cost: for each picture its draw
// calls, pixels filled and the share of it redrawn, and at the end how many frames
// changed what a window shows (the frames a window would present).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/options.h"
#include "platform/engine.h"

namespace velmora::sdl {
class OffscreenRenderer;
}

namespace velmora::sim {

class Screenshots {
public:
    Screenshots();
    ~Screenshots();

    // Adds --screenshot, --screenshot-at and --stats to the command line.
    void addOptions(cli::Parser& p);
    bool wanted() const { return !finalFile_.empty() || !at_.empty(); }
    // The --stats summary, to standard error.
    void printStats(const Engine& e) const;
    // Watches the engine's frames for the timed pictures (takes the engine's presenter).
    void attach(Engine& e);
    // Writes the final picture. False, with error(), when a picture could not be written or a
    // requested time was never reached.
    bool finish(Engine& e);
    const std::string& error() const { return error_; }

private:
    bool capture(Engine& e, const std::string& file);
    // The offscreen renderer at the engine's screen size; false when it cannot be made.
    bool ensureRenderer(Engine& e);

    bool stats_ = false;
    std::uint64_t changedFrames_ = 0, lastSignature_ = 0;
    std::string finalFile_;
    std::vector<std::pair<double, std::string>> at_;
    std::vector<bool> taken_;
    std::unique_ptr<sdl::OffscreenRenderer> renderer_;
    std::string error_;
};

}  // namespace velmora::sim
