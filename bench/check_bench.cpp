// One placement check (CheckDraggedToFrame) on levels of 10, 30 and 60 pieces with the whole
// picture assembled in the frame: the worst case, where every piece anchors an alignment and
// every alignment covers every marker. Time per iteration is one check.
//
// The levels are built in code: torn-paper-like pieces (7-point outlines) on a grid, overlapping
// their neighbours a little, so a marker's overlap list holds its piece, its neighbours and the
// frame. Pieces carry no picking child shapes here: those would fill half of the frame's list of
// 50 and hide pieces from the check, which makes it cheaper, not dearer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/level_script.h"
#include "core/play_manager.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/sprite_renderer.h"

namespace velmora {
namespace {

PolygonCollider2D::Path pieceOutline(float radius) {
    PolygonCollider2D::Path p;
    for (int i = 0; i < 7; ++i) {
        float t = static_cast<float>(i) * 2 * 3.14159265f / 7;
        float r = radius * (0.85f + 0.15f * static_cast<float>(i % 2));
        p.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return p;
}

struct Level {
    Engine engine{EngineConfig{}};
    PlayManagerScript* pm = nullptr;
    std::vector<GameObject*> pieces;

    // n markers on a grid of 1-unit cells, each with its piece; `turn` and `shift` move the
    // assembled picture rigidly inside the frame.
    Level(int n, float turn, Vec2 shift) {
        Scene& scene = engine.scene();
        GameObject* frame = scene.create("Frame");
        frame->addComponent<BoxCollider2D>()->setSize({24, 24});
        GameObject* pmObj = scene.create("PlayManager");
        pmObj->setTag("play_manager");
        pm = pmObj->addComponent<PlayManagerScript>();
        pm->frameCollider = frame->getComponent<Collider2D>();
        GameObject* gamePlay = scene.create("GamePlay");

        auto tree = std::make_unique<GameObject>("level");
        auto* ls = tree->addComponent<LevelScript>();
        ls->chapter = 2;
        ls->lv = 5;
        GameObject* group = tree->addChild("Solution");
        group->setActive(false);
        const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
        std::vector<Vec2> designed;
        std::vector<float> angles;
        for (int k = 0; k < n; ++k) {
            const std::string name = fmt::format("piece{:03}", k);
            Vec2 at{static_cast<float>(k % cols) - cols / 2.0f, static_cast<float>(k / cols) - cols / 2.0f};
            float angle = static_cast<float>((k * 37) % 360);
            GameObject* m = group->addChild(name);
            m->setLocalPosition({at, 0});
            m->setLocalAngle(angle);
            m->addComponent<SolutionObj>();
            m->addComponent<CircleCollider2D>()->setRadius(0.25f);
            m->addComponent<SpriteRenderer>()->setSortingOrder(k % 5);
            ls->goSolution.push_back(m);
            designed.push_back(at);
            angles.push_back(angle);
        }
        for (int k = 0; k < n; ++k) {
            GameObject* p = tree->addChild(fmt::format("piece{:03}", k));
            p->setTag("Moveable");
            p->setLocalPosition({rotate(designed[k], turn) + shift, 0});
            p->setLocalAngle(angles[k] + turn);
            p->addComponent<SpriteRenderer>();
            p->addComponent<MoveableObj>();
            p->addComponent<PolygonCollider2D>()->setPath(pieceOutline(0.8f));
            pieces.push_back(p);
        }
        scene.adopt(std::move(tree), gamePlay);
    }
};

void runCheck(benchmark::State& state, float turn, Vec2 shift) {
    Level level(static_cast<int>(state.range(0)), turn, shift);
    PlayManagerScript& pm = *level.pm;
    GameObject* obj = level.pieces.front();
    pm.CheckDraggedToFrame(obj, false);  // first activation of the markers, shapes built
    const float progress = pm.lastProgress;
    const Physics2D::Stats before = level.engine.physics().stats();
    for (auto _ : state) {
        pm.CheckDraggedToFrame(obj, false);
        benchmark::DoNotOptimize(pm.lastProgress);
    }
    const Physics2D::Stats& after = level.engine.physics().stats();
    const double iters = static_cast<double>(state.iterations());
    if (pm.lastProgress != progress) state.SkipWithError("the score changed between checks");
    state.counters["progress"] = progress;
    state.counters["queries"] = static_cast<double>(after.queries - before.queries) / iters;
    state.counters["proxyUpdates"] = static_cast<double>(after.proxyUpdates - before.proxyUpdates) / iters;
    state.counters["reinserts"] = static_cast<double>(after.proxyReinserts - before.proxyReinserts) / iters;
    state.counters["shapeBuilds"] = static_cast<double>(after.shapeBuilds - before.shapeBuilds) / iters;
}

// The picture at its designed place.
void BM_CheckAssembled(benchmark::State& state) {
    runCheck(state, 0, {0, 0});
}
BENCHMARK(BM_CheckAssembled)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

// The same picture turned by 40 degrees and shifted: every alignment turns the solution group.
void BM_CheckAssembledTurned(benchmark::State& state) {
    runCheck(state, 40, {1.5f, -0.7f});
}
BENCHMARK(BM_CheckAssembledTurned)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
