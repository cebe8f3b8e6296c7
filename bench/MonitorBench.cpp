// The monitor's cost to the engine: a Sourcelet, Invert, Trail chain at 640x480, 32 bits,
// unpaced into a display that shows nothing, with the monitor off, on the output, on the middle
// stage, and on that stage load-balanced over 2 threads; the monitor is read as the user
// interface reads it (one frame every 40 ms on a thread of its own), or not at all (its queue
// stays full and every stage copy is dropped). Frames per second should stay within noise of
// the monitor off: a monitored stage writes one more queue per frame and copies no pixels.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "FrameCounter.h"
#include "control/ClipEngine.h"
#include "control/MonitorHook.h"
#include "engine/Renderer.h"

namespace {

constexpr int kFramesPerIteration = 200;
constexpr uint32_t kWaitMs = 60000;

std::string Plugin(const char* name)
{
    return std::string(VANTOR_PLUGIN_DIR) + "/" + name + ".so";
}

enum { OFF = -2, OUTPUT = -1 };  // else the monitored slot

struct CMonitoredChain {
    CCountingDisplay Display{kWaitMs};
    CRenderer Renderer;
    CMonitorHook<CClipEngine> Engine{&Renderer};
    std::atomic<bool> Stop{false};
    std::thread Reader;

    bool Start(int source, int threads, bool read)
    {
        Renderer.SetDisplay(&Display);
        if (!Engine.Create() || !Renderer.CreateRenderer() || !Renderer.SetLockFrameRate(false) ||
            !Engine.SetVideoFormat(640, 480, 32) || !Engine.SetFrameRate(25))
            return false;
        for (const char* p : {"Sourcelet", "Invert", "Trail"})
            if (!Engine.InsertPlugin(Engine.GetSlotCount(), Plugin(p))) return false;
        if (!Engine.GetStage(1)->SetThreadCount(threads) || !Engine.Run(true)) return false;
        Engine.ShowMonitor(source != OFF);
        if (source >= 0 && !Engine.SetMonitorSlot(source)) return false;
        if (read)
            Reader = std::thread([this] {
                while (!Stop) {
                    tagFRAME* f;
                    if (Renderer.GetMonitorQueue().Read(f) == QR_SUCCESS) Engine.DropFrame(f);
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
            });
        return Engine.IsRunning();
    }
    ~CMonitoredChain()
    {
        Stop = true;
        if (Reader.joinable()) Reader.join();
        Engine.Run(false);
    }
};

void BM_Monitor(benchmark::State& state)
{
    CMonitoredChain chain;
    if (!chain.Start(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0)) {
        state.SkipWithError("the chain did not start");
        return;
    }
    chain.Display.WaitFrames(kFramesPerIteration);  // warm up
    for (auto _ : state)
        if (!chain.Display.WaitFrames(kFramesPerIteration)) state.SkipWithError("no frames");
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFramesPerIteration, benchmark::Counter::kIsRate);
}

// source (-2 off, -1 output, slot), threads of the monitored invert, monitor read.
BENCHMARK(BM_Monitor)
    ->ArgNames({"source", "threads", "read"})
    ->Args({OFF, 1, 0})
    ->Args({OUTPUT, 1, 1})
    ->Args({1, 1, 1})
    ->Args({1, 1, 0})
    ->Args({OFF, 2, 0})
    ->Args({1, 2, 1})
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
