// Cost of the end-of-frame commit and of a read, on a real file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;

struct TempDb {
    TempDb() {
        std::string pattern = (fs::temp_directory_path() / "velmora-prefs-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
        if (mkdtemp(pattern.data())) dir = pattern;
        path = (dir / "prefs.db").string();
    }
    ~TempDb() { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

// A frame that changes `range(0)` keys, then commits them.
void BM_PrefsFlushFrame(benchmark::State& state) {
    // Declared before the store, so destroyed after it: the folder is removed only once the store
    // is gone.
    TempDb tmp;
    velmora::PrefStore store(tmp.path);
    std::int32_t n = 0;
    for (auto _ : state) {
        // A new number each frame, so no key is set to the value it already holds.
        ++n;
        for (int i = 0; i < state.range(0); ++i) store.setInt("k" + std::to_string(i), n);
        store.flushFrame();
    }
    // Items are keys, not frames: with Arg(20), 1000 iterations count as 20000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrefsFlushFrame)->Arg(1)->Arg(20);

void BM_PrefsGetInt(benchmark::State& state) {
    velmora::PrefStore store;
    for (int i = 0; i < 200; ++i) store.setInt("LEVEL_STATE_KEY" + std::to_string(i), i);
    // Built outside the timed loop; 117 is among the 0 to 199 set above, so the key exists.
    const std::string key = "LEVEL_STATE_KEY117";
    for (auto _ : state) benchmark::DoNotOptimize(store.getInt(key));
}
BENCHMARK(BM_PrefsGetInt);

}  // namespace
