/*
 * Measures start-up and the frame loop and prints both to standard error. Start-up is a chain of
 * marks in which the end of one stage is the start of the next. The loop's figures are differences
 * between two readings of running totals, one stored by startLoop and one taken in printLoop, so
 * startLoop has to come first.
 */
#include "run_stats.h"

#include <sys/resource.h>

#include <cstdio>

#include "backend/sdl/scene_renderer.h"
#include "platform/engine.h"

namespace velmora::desktop {

namespace {
double ms(RunStats::Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
// User and system time are added together. If the query fails the result is 0.
double cpuSeconds() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return s(u.ru_utime) + s(u.ru_stime);
}
}  // namespace

// With marks 30 ms and 50 ms after the start, the stages are stored as 30 and 20. The printed
// total reaches only to the last mark.
void RunStats::mark(std::string stage) {
    const auto now = Clock::now();
    stages_.emplace_back(std::move(stage), ms(now - last_));
    last_ = now;
}

void RunStats::printStartup() const {
    std::fprintf(stderr, "velmora: start-up (ms):");
    for (const auto& [name, took] : stages_) std::fprintf(stderr, " %s %.1f,", name.c_str(), took);
    std::fprintf(stderr, " total %.1f\n", ms(last_ - started_));
}

// The values fill Reading by position, so their order must match its fields.
RunStats::Reading RunStats::read(const Engine& e, const sdl::SceneRenderer& r) {
    return {Clock::now(),
            cpuSeconds(),
            e.presentStats().frames,
            e.presentStats().presented,
            r.framesDrawn(),
            r.totalStats().drawCalls,
            r.totalStats().pixels};
}

void RunStats::startLoop(const Engine& e, const sdl::SceneRenderer& r) {
    loop_ = read(e, r);
}

void RunStats::printLoop(const Engine& e, const sdl::SceneRenderer& r) const {
    const Reading now = read(e, r);
    const double seconds = std::chrono::duration<double>(now.at - loop_.at).count();
    const double cpu = now.cpu - loop_.cpu;
    const auto frames = now.frames - loop_.frames, presented = now.presented - loop_.presented;
    // A loop that drew nothing divides by 1 instead of 0.
    const double drawn = now.drawn > loop_.drawn ? static_cast<double>(now.drawn - loop_.drawn) : 1;
    std::fprintf(
        stderr,
        "velmora: loop %.2f s, %llu frames, %llu presented; per drawn frame %.1f draw calls, %.2f Mpx "
        "filled; CPU %.2f s, %.1f %% of one core, %.2f ms a frame\n",
        seconds, static_cast<unsigned long long>(frames), static_cast<unsigned long long>(presented),
        static_cast<double>(now.calls - loop_.calls) / drawn, (now.pixels - loop_.pixels) / drawn / 1e6, cpu,
        seconds > 0 ? 100 * cpu / seconds : 0.0, frames ? 1000 * cpu / static_cast<double>(frames) : 0.0);
}

}  // namespace velmora::desktop
