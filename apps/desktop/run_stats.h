// The figures `velmora --stats` prints: where start-up went (a mark after each stage, from process
// start), and at the end what drawing cost (frames run, frames presented, draw calls and pixels
// per drawn frame, CPU time of the process).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
class Engine;
namespace sdl {
class SceneRenderer;
}
}  // namespace velmora

namespace velmora::desktop {

class RunStats {
public:
    using Clock = std::chrono::steady_clock;
    explicit RunStats(Clock::time_point started) : started_(started), last_(started) {}

    // The stage that just ended.
    void mark(std::string stage);
    double sinceStart() const;
    // The start-up stages, one line each, to standard error.
    void printStartup() const;
    // Frame and drawing figures over the run, to standard error.
    void printRun(const Engine& e, const sdl::SceneRenderer& r, double seconds) const;

private:
    Clock::time_point started_, last_;
    std::vector<std::pair<std::string, double>> stages_;  // name, milliseconds it took
};

}  // namespace velmora::desktop
