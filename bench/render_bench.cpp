// What a frame costs to draw, on SDL's software renderer at 1280 x 720 with level 1-1 loaded
// through the game's own path: the same frame drawn whole each time (the baseline in the same
// run) against it redrawn only where the dragged piece moved, and a still level's frame with the
// presenter in PresentMode::OnChange (nothing drawn) against one drawing every frame. Time per
// iteration is one frame; `redrawn` is the share of the picture a frame redrew.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "backend/sdl/offscreen.h"
#include "flow/level_flow.h"
#include "flow/level_loader.h"
#include "game/game.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/time.h"
#include "state/global_var.h"

namespace velmora {
namespace {

struct Level {
    std::unique_ptr<Engine> engine;
    GameObject* piece = nullptr;
    Level() {
        GlobalVar::Reset();
        engine = std::make_unique<Engine>(EngineConfig{VELMORA_CONTENT_DIR});
        engine->setClock(std::make_unique<ManualClock>(LocalDateTime{2026, 3, 10, 9, 0, 0}));
        if (!startGame(*engine) || !LevelFlow::instance || !CreateLevel(*engine, *LevelFlow::instance, 0, 0))
            return;
        engine->advance(2);  // the opening settles
        piece = engine->scene().findByName("cupBody");
    }
};

void drawWhileDragging(benchmark::State& state, bool changedOnly) {
    Level level;
    if (!level.piece) return state.SkipWithError("level 1-1 did not load");
    sdl::RenderOptions options;
    options.redrawChangedOnly = changedOnly;
    sdl::OffscreenRenderer r(1280, 720, options);
    if (!r.ok()) return state.SkipWithError(r.error().c_str());
    r.draw(*level.engine);
    const Vec3 at = level.piece->position();
    double redrawn = 0;
    int step = 0;
    for (auto _ : state) {
        // Small moves, as a drag makes them from frame to frame.
        level.piece->setPosition(
            at + Vec3(0.05f * static_cast<float>(step % 20), 0.03f * static_cast<float>(step % 7), 0));
        ++step;
        r.draw(*level.engine);
        redrawn += r.scene()->redrawnShare();
    }
    state.counters["redrawn"] = redrawn / static_cast<double>(state.iterations());
}

void BM_DragFrameDrawnWhole(benchmark::State& state) {
    drawWhileDragging(state, false);
}
BENCHMARK(BM_DragFrameDrawnWhole)->Unit(benchmark::kMillisecond);

void BM_DragFrameRedrawnWhereChanged(benchmark::State& state) {
    drawWhileDragging(state, true);
}
BENCHMARK(BM_DragFrameRedrawnWhereChanged)->Unit(benchmark::kMillisecond);

void stillFrames(benchmark::State& state, PresentMode mode) {
    Level level;
    if (!level.piece) return state.SkipWithError("level 1-1 did not load");
    // Every frame drawn whole is the baseline; on change, nothing is drawn while nothing moves.
    sdl::RenderOptions options;
    options.redrawChangedOnly = mode == PresentMode::OnChange;
    sdl::OffscreenRenderer r(1280, 720, options);
    if (!r.ok()) return state.SkipWithError(r.error().c_str());
    level.engine->setPresenter([&r](Engine& e) { r.draw(e); }, mode);
    level.engine->frame();
    const auto before = level.engine->presentStats();
    for (auto _ : state) level.engine->frame();
    const auto& after = level.engine->presentStats();
    state.counters["presented"] = static_cast<double>(after.presented - before.presented) /
                                  static_cast<double>(after.frames - before.frames);
}

void BM_StillFrameDrawnEveryFrame(benchmark::State& state) {
    stillFrames(state, PresentMode::EveryFrame);
}
BENCHMARK(BM_StillFrameDrawnEveryFrame)->Unit(benchmark::kMillisecond);

void BM_StillFramePresentedOnChange(benchmark::State& state) {
    stillFrames(state, PresentMode::OnChange);
}
BENCHMARK(BM_StillFramePresentedOnChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
