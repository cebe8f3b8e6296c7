// Load balancing of a heavy FreeFrame plugin: the bundled Blur at 1280x720, 32 bits, in a
// one-stage chain that runs unpaced into a display that shows nothing, on 1, 2, 4 and 8
// threads. Reports frames per second, the speed-up over one thread (the 1-thread case runs
// first) and the share of what as many plain threads blurring side by side manage on this
// machine (of_direct), which tells the engine's overhead from the machine's limits. The CPU
// column is the whole process's processor time per 10 frames: what the engine adds to the
// plugin's own work.
//
// The stage thread clears a blank input frame and hands it to the next helper; each helper
// blurs into an output frame of its own and writes it when its turn comes, so the speed-up
// is bounded by the cores and by the stage thread's share of each frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FrameCounter.h"
#include "engine/Renderer.h"
#include "freeframe/FFEngine.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"
#include "freeframe/FFPluginEx.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kRadius = 0.25f;  // a window of 17 pixels each way
constexpr int kFramesPerIteration = 10;
constexpr uint32_t kWaitMs = 60000;

std::string BlurPath()
{
    return std::string(VANTOR_PLUGIN_DIR) + "/Blur.so";
}

// Member order: the engine stops its threads before the display goes.
struct CBlurChain {
    CCountingDisplay Display{kWaitMs};
    CRenderer Renderer;
    CFFEngine Engine{&Renderer};

    bool Start(int threads)
    {
        Renderer.SetDisplay(&Display);
        if (!Engine.Create() || !Renderer.CreateRenderer() || !Renderer.SetLockFrameRate(false) ||
            !Engine.SetVideoFormat(kWidth, kHeight, 32) || !Engine.SetFrameRate(25) || !Engine.Run(true) ||
            !Engine.InsertPlugin(0, BlurPath()))
            return false;
        CFFPluginEx* blur = Engine.GetStage(0);
        return blur->SetValue(0, kRadius) && blur->SetThreadCount(threads) && Engine.IsRunning();
    }
};

// Frames per second by thread count, measured times the runs below divide by.
std::map<int, double> g_DirectFps;
double g_OneThreadFps = 0;

// The reference: n plain threads, each blurring frames through an instance of its own as fast
// as it can, without the engine. What n of them manage together is what this machine gives
// n busy cores; the engine's load balancing is measured against it.
void BM_BlurDirect(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    CFFPlugin library;
    if (!library.Load(BlurPath())) {
        state.SkipWithError("Blur did not load");
        return;
    }
    CFrameCounter counter{kWaitMs};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; i++)
        workers.emplace_back([&] {
            CFFInstance instance;
            if (!instance.Instantiate(&library, {kWidth, kHeight, FF_DEPTH_32, FF_ORIENTATION_TL})) return;
            instance.SetParam(0, kRadius);
            std::vector<uint8_t> in(size_t(kWidth) * kHeight * 4), out(in.size());
            void* inputs[1] = {in.data()};
            ProcessFrameCopyStruct copy{1, inputs, out.data()};
            while (!stop.load(std::memory_order_relaxed)) {
                instance.ProcessFrameCopy(copy);
                counter.Count();
            }
        });
    bool ok = counter.WaitFrames(2 * threads);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (ok) ok = counter.WaitFrames(kFramesPerIteration);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    for (std::thread& t : workers) t.join();
    if (!ok) {
        state.SkipWithError("the threads stopped blurring");
        return;
    }
    const double fps = static_cast<double>(state.iterations()) * kFramesPerIteration / wall;
    g_DirectFps[threads] = fps;
    state.counters["fps"] = benchmark::Counter(fps);
    state.counters["speedup"] = benchmark::Counter(fps / g_DirectFps[1]);
    state.SetLabel(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x32");
}

// Arg: threads.
void BM_BlurThreads(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    CBlurChain chain;
    if (!chain.Start(threads)) {
        state.SkipWithError("engine did not start");
        return;
    }
    if (!chain.Display.WaitFrames(2 * threads)) {  // every helper has made its instance's first frame
        state.SkipWithError("no frames reached the display");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!chain.Display.WaitFrames(kFramesPerIteration)) {
            state.SkipWithError("frames stopped reaching the display");
            return;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fps = static_cast<double>(state.iterations()) * kFramesPerIteration / wall;
    if (threads == 1) g_OneThreadFps = fps;
    state.counters["fps"] = benchmark::Counter(fps);
    if (g_OneThreadFps > 0) state.counters["speedup"] = benchmark::Counter(fps / g_OneThreadFps);
    // Against n plain threads on the same machine at the same time of day.
    if (g_DirectFps.count(threads)) state.counters["of_direct"] = benchmark::Counter(fps / g_DirectFps[threads]);
    state.SetLabel(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x32");
}

BENCHMARK(BM_BlurDirect)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
