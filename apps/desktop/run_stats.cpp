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
double cpuSeconds() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}
}  // namespace

void RunStats::mark(std::string stage) {
    const auto now = Clock::now();
    stages_.emplace_back(std::move(stage), ms(now - last_));
    last_ = now;
}

double RunStats::sinceStart() const {
    return ms(Clock::now() - started_);
}

void RunStats::printStartup() const {
    std::fprintf(stderr, "velmora: start-up (ms):");
    for (const auto& [name, took] : stages_) std::fprintf(stderr, " %s %.1f,", name.c_str(), took);
    std::fprintf(stderr, " total %.1f\n", ms(last_ - started_));
}

void RunStats::printRun(const Engine& e, const sdl::SceneRenderer& r, double seconds) const {
    const Engine::PresentStats& p = e.presentStats();
    const auto& total = r.totalStats();
    const double drawn = r.framesDrawn() > 0 ? static_cast<double>(r.framesDrawn()) : 1;
    std::fprintf(stderr,
                 "velmora: %llu frames in %.2f s, %llu presented (%.1f %%); per drawn frame %.1f draw calls, "
                 "%.2f Mpx filled (last frame %llu calls, %.2f Mpx); process CPU %.2f s (%.0f %% of one core)\n",
                 static_cast<unsigned long long>(p.frames), seconds, static_cast<unsigned long long>(p.presented),
                 p.frames ? 100.0 * static_cast<double>(p.presented) / static_cast<double>(p.frames) : 0.0,
                 static_cast<double>(total.drawCalls) / drawn, total.pixels / drawn / 1e6,
                 static_cast<unsigned long long>(r.lastFrameStats().drawCalls), r.lastFrameStats().pixels / 1e6,
                 cpuSeconds(), seconds > 0 ? 100.0 * cpuSeconds() / seconds : 0.0);
}

}  // namespace velmora::desktop
