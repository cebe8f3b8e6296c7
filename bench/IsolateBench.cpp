// The cost of a plugin call in a separate process: one pass-through
// processFrame a frame, in the program's own process and isolated, at a small
// and a full HD frame. The pixels are shared, so the isolated call's extra
// cost is the hand-off alone and does not grow with the frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Frame.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"

namespace {

// Args: isolated, width, height.
void BM_ProcessFrame(benchmark::State& state)
{
    const bool isolated = state.range(0) != 0;
    const auto width = static_cast<uint32_t>(state.range(1)), height = static_cast<uint32_t>(state.range(2));
    CFFPlugin lib;
    lib.SetIsolated(isolated);
    CFFInstance instance;
    tagFRAME* frame = tagFRAME::Alloc(size_t(width) * height * 4);
    if (!frame || !lib.Load(VANTOR_BENCH_PLUGIN_DIR "/PassThru.so") ||
        !instance.Instantiate(&lib, {width, height, FF_DEPTH_32, FF_ORIENTATION_TL})) {
        state.SkipWithError("PassThru did not load");
        tagFRAME::Free(frame);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(instance.ProcessFrame(frame->Buf));
    instance.Deinstantiate();
    lib.Free();
    tagFRAME::Free(frame);
    state.SetLabel(isolated ? "isolated" : "in-process");
}

BENCHMARK(BM_ProcessFrame)
    ->ArgsProduct({{0, 1}, {64}, {64}})
    ->ArgsProduct({{0, 1}, {1920}, {1080}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
