// The demo as a metaplugin in a host against the demo in Vantor's own
// engine, frames per second at 320x240 and 640x480 in 32-bit video.
//
// The host is the simplest there is: one thread calling processFrame of the
// exported Demo.so in a loop, as a FreeFrame host's render thread does. The
// engine runs the demo unpaced into a display that only counts frames. Both
// run the same four stages on their own threads; the metaplugin adds the
// hand-over to the host and one frame copy into the host's buffer. The ratio
// is metaplugin fps over engine fps (target: at least 0.9).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameCounter.h"
#include "control/MidiEngine.h"
#include "document/FFProject.h"
#include "document/PluginSearch.h"
#include "freeframe/FreeFrame.h"
#include "metaplugin/MetaplugExport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFramesPerIteration = 100;
constexpr uint32_t kWaitMs = 10000;

// The demo with its plugins found among the bundled ones.
CFFProject DemoProject()
{
    CFFProject project;
    if (!project.Read(std::string(VANTOR_SOURCE_DIR) + "/examples/demo.vtp")) std::abort();
    for (CFFPlugInfo& slot : project.m_PlugInfo)
        if (!slot.m_Path.empty()) slot.m_Path = std::string(VANTOR_PLUGIN_DIR) + "/" + slot.m_Path;
    return project;
}

// Exports the demo once into a folder of its own, with a cache there.
const std::string& DemoMetaplugin()
{
    static const std::string path = [] {
        const fs::path dir = fs::temp_directory_path() / ("vantor-mpbench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        CFFProject project = DemoProject();
        CMetaplugLibs libs;
        if (!libs.Load(project)) std::abort();
        project.m_MetaplugInfo.m_Name = "Demo";
        project.m_MetaplugInfo.m_UniqueID = "DEMO";
        project.m_MetaplugInfo.m_PluginType = 1;
        project.m_MetaplugInfo.m_Caps = libs.GetCaps();
        project.m_MetaplugInfo.m_EmbedPlugins = true;
        const std::string out = (dir / "Demo.so").string();
        if (!ExportMetaplugin(project, out, std::string(VANTOR_PLUGIN_DIR) + "/MetaVantor.so")) std::abort();
        return out;
    }();
    return path;
}

void BM_DemoInEngine(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    CCountingDisplay display(kWaitMs);
    CRenderer renderer;
    renderer.SetDisplay(&display);
    CMidiEngine engine(&renderer);
    CEngineOptions options;
    options.FrameWidth = w;
    options.FrameHeight = h;
    CEngineAppOptions app;
    app.LockFrameRate = false;
    if (!engine.Create() || !renderer.CreateRenderer() || !engine.ApplyOptions(options, app) ||
        !engine.SetProject(DemoProject()) || !engine.Run(true)) {
        state.SkipWithError("the demo does not run");
        return;
    }
    display.WaitFrames(kFramesPerIteration);  // warm up
    for (auto _ : state)
        if (!display.WaitFrames(kFramesPerIteration)) state.SkipWithError("the engine stopped");
    engine.Run(false);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()) * kFramesPerIteration, benchmark::Counter::kIsRate);
}

void BM_DemoMetapluginInHost(benchmark::State& state)
{
    const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    void* lib = dlopen(DemoMetaplugin().c_str(), RTLD_NOW | RTLD_LOCAL);
    auto main = lib ? reinterpret_cast<FF_Main_FuncPtr>(dlsym(lib, "plugMain")) : nullptr;
    if (!main || FF_ResultWord(main(FF_INITIALISE, 0, 0)) != FF_SUCCESS) {
        state.SkipWithError("the metaplugin does not load");
        return;
    }
    VideoInfoStruct video{w, h, FF_DEPTH_32, FF_ORIENTATION_TL};
    const uintptr_t instance = static_cast<uintptr_t>(main(FF_INSTANTIATE, reinterpret_cast<uintptr_t>(&video), 0).uvalue);
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    auto process = [&] {
        for (int i = 0; i < kFramesPerIteration; i++)
            if (FF_ResultWord(main(FF_PROCESSFRAME, reinterpret_cast<uintptr_t>(frame.data()), instance)) != FF_SUCCESS)
                return false;
        return true;
    };
    process();  // warm up
    for (auto _ : state)
        if (!process()) state.SkipWithError("processFrame failed");
    main(FF_DEINSTANTIATE, 0, instance);
    main(FF_DEINITIALISE, 0, 0);
    dlclose(lib);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()) * kFramesPerIteration, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DemoInEngine)->Args({320, 240})->Args({640, 480})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoMetapluginInHost)->Args({320, 240})->Args({640, 480})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
