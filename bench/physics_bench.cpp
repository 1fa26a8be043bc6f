// Collision queries at the sizes a level has: ~200 shapes, overlap lists of 50, and the placement
// check's pattern of moving markers between queries. Time per iteration is one query, except for
// BM_PlacementCheckPattern and BM_PlacementCheckPatternCircles (one whole check; perQuery gives
// its cost per overlap query).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace velmora {
namespace {

constexpr int kObjs = 50;

// A torn-paper-like convex outline of 7 points around the origin.
PolygonCollider2D::Path pieceOutline(float size) {
    PolygonCollider2D::Path p;
    for (int i = 0; i < 7; ++i) {
        float t = static_cast<float>(i) * 2 * 3.14159265f / 7;
        float r = size * (0.8f + 0.2f * static_cast<float>(i % 2));
        p.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return p;
}

struct Field {
    Engine engine{EngineConfig{}};
    std::vector<Collider2D*> shapes;
    Collider2D* query = nullptr;

    // n pieces of ~1.2 units scattered over a 16 × 9 play area, alternately polygons and boxes.
    explicit Field(int n) {
        Random rng(42);
        for (int i = 0; i < n; ++i) {
            GameObject* o = engine.scene().create("piece");
            o->setPosition({rng.range(-8.0f, 8.0f), rng.range(-4.5f, 4.5f), 0});
            o->setAngle(rng.range(0.0f, 360.0f));
            if (i % 2) {
                o->addComponent<PolygonCollider2D>()->setPath(pieceOutline(0.6f));
            } else {
                o->addComponent<BoxCollider2D>()->setSize({1.2f, 0.9f});
            }
            shapes.push_back(o->getComponent<Collider2D>());
        }
        GameObject* q = engine.scene().create("marker");
        q->addComponent<BoxCollider2D>()->setSize({0.3f, 0.3f});
        query = q->getComponent<Collider2D>();
    }
};

void BM_OverlapStill(benchmark::State& state) {
    Field f(static_cast<int>(state.range(0)));
    std::array<Collider2D*, kObjs> results{};
    long hits = 0;
    for (auto _ : state) {
        hits += f.engine.physics().overlapCollider(*f.query, results.data(), kObjs);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapStill)->Arg(200);

// The query shape jumps to a new place (and angle) before every query, as markers do in a check.
void BM_OverlapMoving(benchmark::State& state) {
    Field f(static_cast<int>(state.range(0)));
    std::array<Collider2D*, kObjs> results{};
    std::vector<Vec3> spots;
    Random rng(7);
    for (int i = 0; i < 256; ++i) spots.push_back({rng.range(-8.0f, 8.0f), rng.range(-4.5f, 4.5f), 0});
    GameObject* q = f.query->gameObject();
    std::size_t k = 0;
    long hits = 0;
    for (auto _ : state) {
        q->setPosition(spots[k++ & 255]);
        q->setAngle(static_cast<float>(k % 360));
        hits += f.engine.physics().overlapCollider(*f.query, results.data(), kObjs);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapMoving)->Arg(200);

void BM_CastAtPoint(benchmark::State& state) {
    Field f(static_cast<int>(state.range(0)));
    std::vector<Collider2D*> hits;
    hits.reserve(kObjs);
    Random rng(9);
    std::vector<Vec2> points;
    for (int i = 0; i < 256; ++i) points.push_back({rng.range(-8.0f, 8.0f), rng.range(-4.5f, 4.5f)});
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.engine.physics().castAtPoint(points[k++ & 255], hits));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CastAtPoint)->Arg(200);

// The placement check's shape work for a level of n pieces and n markers, the picture assembled
// but turned by 40 degrees and shifted, so every alignment really moves the markers: one frame
// query, then per piece one alignment (reset the group, lay the markers, turn the group) with one
// containment test and one overlap query per marker, each marker moved just before. Markers are
// small boxes or, as in the content, circles of radius 0.25.
void placementPattern(benchmark::State& state, bool circles) {
    const int n = static_cast<int>(state.range(0));
    Engine engine{EngineConfig{}};
    Physics2D& physics = engine.physics();
    Scene& scene = engine.scene();
    GameObject* frameObj = scene.create("frame");
    auto* frame = frameObj->addComponent<BoxCollider2D>();
    frame->setSize({12, 12});
    GameObject* group = scene.create("solution");
    int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    float cell = 8.0f / static_cast<float>(side);
    std::vector<GameObject*> pieces, markers;
    std::vector<Collider2D*> markerShapes;
    std::vector<Vec3> origins;
    for (int i = 0; i < n; ++i) {
        Vec3 at{-4 + cell * (0.5f + static_cast<float>(i % side)),
                -4 + cell * (0.5f + static_cast<float>(i / side)), 0};
        GameObject* p = scene.create("piece");
        p->setPosition(Vec3{rotate(at.xy(), 40), 0} + Vec3{0.3f, -0.2f, 0});
        p->setAngle(40);
        p->addComponent<PolygonCollider2D>()->setPath(pieceOutline(cell * 0.55f));
        pieces.push_back(p);
        GameObject* m = scene.create("marker", group);
        m->setLocalPosition(at);
        Collider2D* shape = nullptr;
        if (circles) {
            // Content markers carry the angles of their pieces.
            m->setLocalAngle(static_cast<float>((i * 37) % 360));
            auto* c = m->addComponent<CircleCollider2D>();
            c->setRadius(0.25f);
            shape = c;
        } else {
            auto* b = m->addComponent<BoxCollider2D>();
            b->setSize({0.1f, 0.1f});
            shape = b;
        }
        markers.push_back(m);
        markerShapes.push_back(shape);
        origins.push_back(at);
    }
    std::array<Collider2D*, kObjs> frameList{}, list{};
    long queries = 0, hits = 0;
    for (auto _ : state) {
        physics.overlapCollider(*frame, frameList.data(), kObjs);
        for (int i = 0; i < n; ++i) {
            group->setLocalAngle(0);
            for (int k = 0; k < n; ++k) markers[k]->setLocalPosition(origins[k]);
            group->setLocalAngle(pieces[i]->angle() - markers[i]->angle());
            Vec3 d = pieces[i]->position() - markers[i]->position();
            for (int k = 0; k < n; ++k) {
                markers[k]->setPosition(markers[k]->position() + Vec3{d.x, d.y, 0});
                if (!frame->OverlapPoint(markers[k]->position().xy())) continue;
                hits += physics.overlapCollider(*markerShapes[k], list.data(), kObjs);
                ++queries;
            }
            group->setLocalAngle(0);
        }
        benchmark::DoNotOptimize(list.data());
    }
    const double iters = static_cast<double>(state.iterations());
    state.counters["queries/check"] = static_cast<double>(queries) / iters;
    state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(std::max(1L, queries));
    // Seconds per overlap query, the moves and syncs before it included.
    state.counters["perQuery"] = benchmark::Counter(
        static_cast<double>(queries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlacementCheckPattern(benchmark::State& state) {
    placementPattern(state, false);
}
BENCHMARK(BM_PlacementCheckPattern)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_PlacementCheckPatternCircles(benchmark::State& state) {
    placementPattern(state, true);
}
BENCHMARK(BM_PlacementCheckPatternCircles)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora
