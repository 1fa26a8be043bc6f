// Resolving references: a raw pointer, an ObjectHandle, a component handle and, for comparison,
// the id lookup the frame used before handles. Each iteration reads one field through every
// reference of a scene's worth of objects (shuffled, so the walk does not follow allocation
// order); the time per reference is the iteration time over the count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/engine.h"

namespace velmora {
namespace {

class Marker : public ComponentOf<Marker> {
public:
    static constexpr const char* kTypeName = "Marker";
    int value = 1;
};

struct Objects {
    Engine engine{EngineConfig{}};
    std::vector<GameObject*> raw;
    explicit Objects(int n) {
        for (int i = 0; i < n; ++i) {
            GameObject* o = engine.scene().create("o");
            o->addComponent<Marker>();
            raw.push_back(o);
        }
        std::shuffle(raw.begin(), raw.end(), std::mt19937(7));
    }
};

void BM_RawPointer(benchmark::State& state) {
    Objects objs(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int active = 0;
        for (GameObject* o : objs.raw) active += o->activeSelf();
        benchmark::DoNotOptimize(active);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawPointer)->Arg(500)->Arg(5000);

void BM_ObjectHandle(benchmark::State& state) {
    Objects objs(static_cast<int>(state.range(0)));
    std::vector<ObjectHandle> handles(objs.raw.begin(), objs.raw.end());
    for (auto _ : state) {
        int active = 0;
        for (const ObjectHandle& h : handles)
            if (GameObject* o = h.get()) active += o->activeSelf();
        benchmark::DoNotOptimize(active);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectHandle)->Arg(500)->Arg(5000);

void BM_ComponentHandle(benchmark::State& state) {
    Objects objs(static_cast<int>(state.range(0)));
    std::vector<Ref<Marker>> handles;
    for (GameObject* o : objs.raw) handles.emplace_back(o->getComponent<Marker>());
    for (auto _ : state) {
        int sum = 0;
        for (const Ref<Marker>& h : handles)
            if (Marker* m = h.get()) sum += m->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComponentHandle)->Arg(500)->Arg(5000);

void BM_IdLookup(benchmark::State& state) {
    Objects objs(static_cast<int>(state.range(0)));
    std::vector<ObjectId> ids;
    for (GameObject* o : objs.raw) ids.push_back(o->id());
    Scene& scene = objs.engine.scene();
    for (auto _ : state) {
        int active = 0;
        for (ObjectId id : ids)
            if (GameObject* o = scene.byId(id)) active += o->activeSelf();
        benchmark::DoNotOptimize(active);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdLookup)->Arg(500)->Arg(5000);

}  // namespace
}  // namespace velmora
