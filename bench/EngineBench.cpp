// Throughput and per-stage cost of the engine itself: an unpaced chain of
// pass-through stages into a display that shows nothing, next to the cost of
// copying and clearing one frame.
//
// A source's input is a blank frame the engine zero-fills, so every chain pays
// one memset of the frame per frame; the effect stages process in place and
// copy nothing. The stages run on their own threads as a pipeline, so wall
// time per frame is set by the slowest stage; the process CPU time per frame
// is what the stages cost together. The 16-stage chain minus the 1-stage chain,
// divided by 15, is the engine's cost for one more stage; the CPU time of the
// effect stages' own threads measures it without the source's memset.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "FrameCounter.h"
#include "engine/Engine.h"
#include "engine/Frame.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"
#include "platform/ArrayEx.h"

namespace {

constexpr int kFramesPerIteration = 100;
constexpr uint32_t kWaitMs = 10000;

// A source stamps each frame with one word; an effect does nothing.
class CPassStage : public CPlugin {
public:
    CPassStage(std::string name, bool source)
    {
        m_Name = std::move(name);
        m_IsSource = source;
    }

protected:
    void ProcessFrame(uint8_t* pixels, uint32_t) override
    {
        if (!m_IsSource) return;
        std::memcpy(pixels, &m_Made, sizeof m_Made);
        m_Made++;
    }
    void ProcessFrameCopy(uint8_t**, uint8_t*, uint32_t) override {}

private:
    uint32_t m_Made = 0;
};

// Member order: the engine stops its threads before the display goes.
struct CChain {
    CCountingDisplay Display{kWaitMs};
    CRenderer Renderer;
    CEngine Engine{&Renderer};

    bool Start(int stages, int width, int height)
    {
        Renderer.SetDisplay(&Display);
        if (!Engine.Create() || !Renderer.CreateRenderer() || !Renderer.SetLockFrameRate(false) ||
            !Renderer.SetVideoFormat(width, height, 32) || !Engine.SetFrameSize(width * height * 4) ||
            !Engine.Run(true))
            return false;
        CEngine::CBatchScope batch(Engine);
        for (int i = 0; i < stages; i++) {
            auto* stage = new CPassStage(i ? "Pass " + std::to_string(i) : "Source", i == 0);
            if (!stage->Create(&Engine, 1)) {
                delete stage;
                return false;
            }
            if (!Engine.InsertSlot(i, stage)) return false;
        }
        return true;
    }
    // CPU seconds of the stages [first, last) in run order since the last call.
    double StageCpuSeconds(int first, int last)
    {
        uint64_t total = 0;
        for (int i = first; i < last; i++) {
            uint64_t t = 0;
            if (Engine.GetPlugin(i)->GetCPUTime(t)) total += t;
        }
        return static_cast<double>(total) * 1e-7;
    }
};

double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Voluntary and forced, over every thread of the process.
double ContextSwitches()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_nvcsw + ru.ru_nivcsw);
}

std::string SizeLabel(int64_t width, int64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Args: stages, width, height.
void BM_Chain(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    CChain chain;
    if (!chain.Start(stages, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)))) {
        state.SkipWithError("engine did not start");
        return;
    }
    if (!chain.Display.WaitFrames(kFramesPerIteration)) {  // warm up the pool and the threads
        state.SkipWithError("no frames reached the display");
        return;
    }
    chain.StageCpuSeconds(0, stages);
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = ProcessCpuSeconds();
    const double switches0 = ContextSwitches();
    for (auto _ : state) {
        if (!chain.Display.WaitFrames(kFramesPerIteration)) {
            state.SkipWithError("frames stopped reaching the display");
            return;
        }
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double switches = ContextSwitches() - switches0;
    const double sourceCpu = chain.StageCpuSeconds(0, 1);
    const double passCpu = chain.StageCpuSeconds(1, stages);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double frames = static_cast<double>(state.iterations()) * kFramesPerIteration;
    const double usPerFrame = wall / frames * 1e6;
    const double cpuUsPerFrame = cpu / frames * 1e6;
    state.counters["fps"] = benchmark::Counter(frames / wall);
    state.counters["us_frame"] = benchmark::Counter(usPerFrame);
    state.counters["us_stage"] = benchmark::Counter(usPerFrame / stages);
    state.counters["cpu_us_frame"] = benchmark::Counter(cpuUsPerFrame);
    state.counters["cpu_us_stage"] = benchmark::Counter(cpuUsPerFrame / stages);
    state.counters["cpu_us_source"] = benchmark::Counter(sourceCpu / frames * 1e6);
    if (stages > 1) state.counters["cpu_us_pass"] = benchmark::Counter(passCpu / (stages - 1) / frames * 1e6);
    state.counters["csw_frame"] = benchmark::Counter(switches / frames);
    state.SetLabel(SizeLabel(state.range(1), state.range(2)));
}

// Args: 0 for memcpy, 1 for memset; ring, width, height. The buffers are
// engine frames, so a copy has their alignment. A ring of 1 frame stays in
// cache; a ring of 8 walks memory the way the engine's pool does, which at
// 1920x1080 is far larger than the cache.
void BM_Frame(benchmark::State& state)
{
    const bool clear = state.range(0) == 1;
    const int ring = static_cast<int>(state.range(1));
    const size_t size = static_cast<size_t>(state.range(2) * state.range(3) * 4);
    CArrayEx<tagFRAME*> src, dst;
    auto freeAll = [&] {
        for (tagFRAME* f : src) tagFRAME::Free(f);
        for (tagFRAME* f : dst) tagFRAME::Free(f);
    };
    bool allocated = true;
    for (int i = 0; i < ring && allocated; i++) {
        tagFRAME* from = src[static_cast<size_t>(src.Add(tagFRAME::Alloc(size)))];
        tagFRAME* to = dst[static_cast<size_t>(dst.Add(tagFRAME::Alloc(size)))];
        allocated = from && to;
        if (allocated) {
            std::memset(from->Buf, 1, size);
            std::memset(to->Buf, 2, size);
        }
    }
    if (!allocated) {
        freeAll();
        state.SkipWithError("out of memory");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        uint8_t* out = dst[i]->Buf;
        if (clear)
            std::memset(out, 0, size);
        else
            std::memcpy(out, src[i]->Buf, size);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        if (++i == static_cast<size_t>(ring)) i = 0;
    }
    freeAll();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.SetLabel(SizeLabel(state.range(2), state.range(3)));
}

const int kSizes[][2] = {{320, 240}, {1920, 1080}};

void ChainArgs(benchmark::internal::Benchmark* b)
{
    for (const auto& s : kSizes)
        for (int stages : {1, 4, 16}) b->Args({stages, s[0], s[1]});
}

void FrameArgs(benchmark::internal::Benchmark* b)
{
    for (const auto& s : kSizes)
        for (int op : {0, 1})
            for (int ring : {1, 8}) b->Args({op, ring, s[0], s[1]});
}

BENCHMARK(BM_Chain)->Apply(ChainArgs)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Apply(FrameArgs)->Unit(benchmark::kMicrosecond);

// The console table, then per frame size the cost of one more stage.
class CSummaryReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) {
            // With repetitions the median, reported after the runs, wins.
            if (r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")) continue;
            CSize& s = m_Size[r.report_label];
            int first = 0, ring = 0;
            std::sscanf(r.run_name.args.c_str(), "%d/%d", &first, &ring);
            if (r.run_name.function_name == "BM_Chain") {
                s.Wall[first] = r.counters.at("us_frame").value;
                s.Cpu[first] = r.counters.at("cpu_us_frame").value;
                if (first == 16) s.Pass = r.counters.at("cpu_us_pass").value;
            } else {
                s.Frame[first][ring > 1] = r.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        std::ostream& out = GetOutputStream();
        out << "\nEngine cost of one more pass-through stage, per frame: (16-stage - 1-stage) / 15\n";
        char line[320];
        std::snprintf(line, sizeof line, "%-10s %11s %11s %11s %11s %11s %11s %11s %11s %11s %11s %11s\n", "frame",
                      "wall 1", "wall 16", "wall/stage", "cpu 1", "cpu 16", "cpu/stage", "pass cpu", "copy hot",
                      "copy ring", "clear hot", "clear ring");
        out << line;
        for (const auto& [label, s] : m_Size) {
            if (!s.Wall.count(1) || !s.Wall.count(16)) continue;
            std::snprintf(line, sizeof line,
                          "%-10s %9.2fus %9.2fus %9.2fus %9.2fus %9.2fus %9.2fus %9.2fus %9.2fus %9.2fus %9.2fus "
                          "%9.2fus\n",
                          label.c_str(), s.Wall.at(1), s.Wall.at(16), (s.Wall.at(16) - s.Wall.at(1)) / 15,
                          s.Cpu.at(1), s.Cpu.at(16), (s.Cpu.at(16) - s.Cpu.at(1)) / 15, s.Pass, s.Frame[0][0],
                          s.Frame[0][1], s.Frame[1][0], s.Frame[1][1]);
            out << line;
        }
        out << "cpu: process CPU time; pass cpu: one effect stage's own thread in the 16-stage chain.\n"
               "Sources pay one memset of the frame (the engine blanks their input); effects copy nothing.\n";
    }

private:
    struct CSize {
        std::map<int, double> Wall, Cpu;  // us per frame by stage count
        double Pass = 0;                  // us per frame on one effect's thread, 16 stages
        double Frame[2][2] = {};          // us per memcpy/memset, in cache/ring
    };
    std::map<std::string, CSize> m_Size;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CSummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
