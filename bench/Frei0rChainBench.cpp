// The floors of a frei0r chain: the libraries loaded as FreeFrame plugins with no engine
// around them, called one after another in one thread on one frame, and then each stage alone
// in a thread of its own, all at once, each on frames of its own (what the stages of a
// pipeline can do at best on this machine when they share its memory bandwidth). Frames stay
// in R, G, B, A between neighbouring RGBA8888 plugins, as the engine keeps them. Prints the
// chain's frames per second, its CPU time and each stage's own rate both ways;
// bench/frei0r-vs-gstreamer.sh compares these with the engine's pipelined rate.
//
//   bench_Frei0rChainBench [--size WxH] [--frames N] LIBRARY...
//
// A LIBRARY is a path, or a file name looked for in the system's frei0r folders.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "document/PluginSearch.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"
#include "platform/ArrayEx.h"

namespace {

using CClock = std::chrono::steady_clock;

struct CStage {
    std::string Name;
    CFFPlugin Lib;
    CFFInstance Inst;
    bool Source = false;
    uint32_t Order = 0;  // the pixel orders of its calls, FF_ORDER_* bits
    double Seconds = 0;  // spent in this stage's calls
};

struct CFreeBlock {
    void operator()(void* p) const { std::free(p); }
};
using CBlock = std::unique_ptr<uint8_t, CFreeBlock>;

double Seconds(CClock::time_point since) { return std::chrono::duration<double>(CClock::now() - since).count(); }

// Two frames, ping-ponged from stage to stage; sources draw in place.
struct CFrames {
    CBlock Frame[2];
    int Cur = 0;
    explicit CFrames(size_t bytes)
        : Frame{CBlock(static_cast<uint8_t*>(std::aligned_alloc(64, bytes))),
                CBlock(static_cast<uint8_t*>(std::aligned_alloc(64, bytes)))}
    {
        for (size_t i = 0; i < bytes; i++) Frame[0].get()[i] = uint8_t(i * 7 + i / 4096);
        std::memset(Frame[1].get(), 0, bytes);
    }
};

// Frame n through one stage.
void Step(CStage& s, int n, CFrames& f)
{
    const auto start = CClock::now();
    if (s.Lib.IsAdapted()) s.Inst.SetFrameInfo(FrameInfoStruct{n / 25.0, s.Order, 0});
    if (s.Source) {
        s.Inst.ProcessFrame(f.Frame[f.Cur].get());
    } else {
        void* in[] = {f.Frame[f.Cur].get()};
        ProcessFrameCopyStruct copy{1, in, f.Frame[f.Cur ^ 1].get()};
        s.Inst.ProcessFrameCopy(copy);
        f.Cur ^= 1;
    }
    s.Seconds += Seconds(start);
}

void PrintStages(const CArrayEx<std::unique_ptr<CStage>>& stages, int frames, const char* how)
{
    const CStage* slowest = nullptr;
    for (const auto& s : stages) {
        std::printf("  stage %-16s %10.1f frames per second %s\n", s->Name.c_str(), frames / s->Seconds, how);
        if (!slowest || s->Seconds > slowest->Seconds) slowest = s.get();
    }
    std::printf("slowest stage %s: %s at %.1f frames per second\n", how, slowest->Name.c_str(),
                frames / slowest->Seconds);
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "Frei0rChainBench: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    uint32_t width = 640, height = 480;
    int frames = 200;
    CArrayEx<std::string> names;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || !width || !height) return Fail("bad --size");
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            if (frames <= 0) return Fail("bad --frames");
        } else {
            names.Add(a);
        }
    }
    if (names.IsEmpty()) return Fail("usage: [--size WxH] [--frames N] LIBRARY...");

    const CPluginSearch search("", {});
    CArrayEx<std::unique_ptr<CStage>> stages;
    const VideoInfoStruct video{width, height, FF_DEPTH_32, FF_ORIENTATION_TL};
    for (const std::string& name : names) {
        auto& s = *stages.emplace_back(std::make_unique<CStage>());
        s.Name = name;
        bool searched;
        const std::string path = search.Find(name, searched);
        if (path.empty()) return Fail("'" + name + "' not found");
        if (!s.Lib.Load(path)) return Fail("'" + path + "' does not load as a FreeFrame plugin");
        if (!s.Inst.Instantiate(&s.Lib, video)) return Fail("'" + path + "': no instance at this size");
        PlugInfoStruct info{};
        s.Source = s.Lib.GetInfo(info) && info.PluginType == FF_SOURCE;
    }

    // The first frame is B, G, R, A, and so is the last.
    for (size_t i = 0; i < stages.size(); i++) {
        CStage& s = *stages[i];
        const bool in = i > 0 && (stages[i - 1]->Order & FF_ORDER_OUTPUT);
        const bool out = s.Lib.IsRGBA() && i + 1 < stages.size() && stages[i + 1]->Lib.IsRGBA();
        s.Order = (in ? FF_ORDER_INPUT(0) : 0) | (out ? FF_ORDER_OUTPUT : 0);
    }

    const size_t bytes = (size_t(width) * height * 4 + 63) & ~size_t(63);
    const std::clock_t cpu0 = std::clock();
    const auto t0 = CClock::now();
    CFrames chain(bytes);
    for (int n = 0; n < frames; n++)
        for (auto& s : stages) Step(*s, n, chain);
    const double wall = Seconds(t0);
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("%ux%u, %d stages, %d frames in one thread: %.1f frames per second, CPU %.3f s\n", width, height,
                stages.GetSize(), frames, frames / wall, cpu);
    PrintStages(stages, frames, "alone");

    std::vector<std::thread> threads;
    for (auto& s : stages) {
        s->Seconds = 0;
        threads.emplace_back([&s, frames, bytes] {
            CFrames own(bytes);
            for (int n = 0; n < frames; n++) Step(*s, n, own);
        });
    }
    for (std::thread& t : threads) t.join();
    PrintStages(stages, frames, "side by side");
    return 0;
}
