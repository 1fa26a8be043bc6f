// The figures `velmora --stats` prints: where start-up went (a mark after each stage, from process
// start), and at the end what the frame loop cost (frames run and presented, draw calls and
// pixels per drawn frame, CPU time of the process while the loop ran, all threads).
#pragma once

#include <chrono>
#include <cstdint>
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
    // The start-up stages, one line each, to standard error.
    void printStartup() const;
    // The frame loop starts: its figures count from here.
    void startLoop(const Engine& e, const sdl::SceneRenderer& r);
    // The loop's figures since startLoop, to standard error.
    void printLoop(const Engine& e, const sdl::SceneRenderer& r) const;

private:
    struct Reading {
        Clock::time_point at;
        double cpu = 0;
        std::uint64_t frames = 0, presented = 0, drawn = 0, calls = 0;
        double pixels = 0;
    };
    static Reading read(const Engine& e, const sdl::SceneRenderer& r);

    Clock::time_point started_, last_;
    std::vector<std::pair<std::string, double>> stages_;  // name, milliseconds it took
    Reading loop_;
};

}  // namespace velmora::desktop
