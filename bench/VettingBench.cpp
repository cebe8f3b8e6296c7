// The first load of a plugin library with and without vetting: the library loaded, queried,
// instantiated at 320x240x32 and freed in this process, against the same after a probe run
// in a child process (no cached verdict), and the second load that finds its verdict kept; and
// the load without vetting with its calls watched under the default frame time-out.
// Targets: vetting adds less than 100 ms per library, the watch well under 1 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"
#include "vetting/PluginVetting.h"

namespace {

constexpr CVetFormat kFormat{320, 240, FF_DEPTH_32};

const std::string& Library()
{
    static const std::string path = std::string(VANTOR_PLUGIN_DIR) + "/Invert.so";
    return path;
}

void LoadInProcess(uint32_t timeLimitMs = 0)
{
    CFFPlugin lib;
    lib.SetTimeLimit(timeLimitMs);
    lib.Load(Library());
    std::string name;
    lib.GetPluginName(name);
    for (int i = 0; i < lib.GetNumParameters(); i++) lib.GetParamName(i, name);
    CFFInstance instance;
    instance.Instantiate(&lib, {uint32_t(kFormat.Width), uint32_t(kFormat.Height), uint32_t(kFormat.DepthCode), 1});
}

std::string CacheFile()
{
    return (std::filesystem::temp_directory_path() / ("vetting-bench-" + std::to_string(getpid()) + ".txt")).string();
}

void BM_FirstLoadWithoutVetting(benchmark::State& state)
{
    for (auto _ : state) LoadInProcess();
}
BENCHMARK(BM_FirstLoadWithoutVetting)->Unit(benchmark::kMillisecond);

void BM_FirstLoadWatched(benchmark::State& state)
{
    for (auto _ : state) LoadInProcess(5000);  // the default frame time-out
}
BENCHMARK(BM_FirstLoadWatched)->Unit(benchmark::kMillisecond);

void BM_FirstLoadWithVetting(benchmark::State& state)
{
    for (auto _ : state) {
        CVetVerdict verdict;
        CPluginVetting::Probe(Library(), kFormat, CPluginVetting::TIME_LIMIT_MS, verdict);
        if (!verdict.Passed) state.SkipWithError(verdict.Reason.c_str());
        LoadInProcess();
    }
}
BENCHMARK(BM_FirstLoadWithVetting)->Unit(benchmark::kMillisecond);

void BM_SecondLoadWithKeptVerdict(benchmark::State& state)
{
    const std::string cache = CacheFile();
    CPluginVetting vetting(cache);
    vetting.Vet(Library(), kFormat);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vetting.Vet(Library(), kFormat));
        LoadInProcess();
    }
    std::filesystem::remove(cache);
}
BENCHMARK(BM_SecondLoadWithKeptVerdict)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
