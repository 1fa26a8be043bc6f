// The promotion video decoder's cost per frame: one iteration decodes one picture of a video the
// promotion tool made (320 x 180, MPEG-4) and converts it to RGBA, rewinding at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/video_decoder.h"

namespace {

void BM_VideoDecodeFrame(benchmark::State& state) {
    const std::string file = std::string(VELMORA_PROMO_DIR) + "/promo1.mp4";
    std::string err;
    auto d = velmora::VideoDecoder::open(file, {}, &err);
    if (!d) {
        state.SkipWithError(("cannot open " + file + ": " + err).c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto p = d->next();
        if (!p) {
            state.PauseTiming();
            d->rewind();
            state.ResumeTiming();
            p = d->next();
        }
        if (!p) {
            state.SkipWithError("no picture after a rewind");
            return;
        }
        bytes += p->rgba.size();
        benchmark::DoNotOptimize(p->rgba.data());
    }
    state.counters["width"] = d->info().width;
    state.counters["height"] = d->info().height;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_VideoDecodeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
