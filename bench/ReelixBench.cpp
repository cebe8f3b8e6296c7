// The clip player's decode rate against FFmpeg's own: a 1080p H.264 clip played once through
// the plugin, unpaced (every call shows the next frame, each a full BGRA frame in the host's
// memory), next to `ffmpeg -threads N -i clip -f null -` decoding the same file, N being the
// decoder thread count the plugin uses. Reports both rates and their ratio (plugin / ffmpeg),
// the plugin's opening time and its rate of play after opening; the time shown is the
// plugin's per pass.
// BM_ReelixOnce opens and plays the clip once, nothing else, for timing the whole process next
// to `ffmpeg -threads N -i clip -f null -` from outside (with /usr/bin/time, say), in pairs.
//
// Run: build/bin/bench_ReelixBench  (REELIX_BENCH_CLIP=file plays that clip instead of the made one)
//      REELIX_BENCH_CLIP=file build/bin/bench_ReelixBench --benchmark_filter=ReelixOnce

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 600;

// The plugin's rule for decoder threads.
unsigned DecoderThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 16u); }

const std::string& Clip()
{
    static const std::string clip = [] {
        if (const char* given = std::getenv("REELIX_BENCH_CLIP")) return std::string(given);
        const auto path = std::filesystem::temp_directory_path() / ("reelix-bench-" + std::to_string(getpid()) + ".mp4");
        const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=60 -frames:v " +
                                std::to_string(kFrames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                                path.string() + "'";
        return std::system(cmd.c_str()) == 0 ? path.string() : std::string();
    }();
    return clip;
}

int FrameCount(const std::string& clip)
{
    const std::string cmd = "ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "
                            "-of csv=p=0 '" + clip + "'";
    FILE* out = popen(cmd.c_str(), "r");
    int n = 0;
    if (out && std::fscanf(out, "%d", &n) != 1) n = 0;
    if (out) pclose(out);
    return n;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The clip player in one-shot mode, with a 1080p frame of the host's to play into.
struct CPlayer {
    CFFPlugin Library;
    CFFInstance Instance;
    std::vector<uint8_t> Frame = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4 + 64);

    // Null, or why the player cannot be had.
    const char* Load()
    {
        if (!Library.Load(std::string(VANTOR_PLUGIN_DIR) + "/Reelix.so")) return "no Reelix.so";
        if (!Instance.Instantiate(&Library, VideoInfoStruct{kWidth, kHeight, FF_DEPTH_32, 0})) return "no instance";
        Instance.SetParam(2, 1.0f);  // once
        return nullptr;
    }
    bool Open(const std::string& clip) const
    {
        const SetParameterPathStruct open{666, 0, clip.c_str()};
        bool faulted = false;
        return CFFInstance::SetParam("Reelix.so", Instance.GetMain(), Instance.GetInstance(), &open, &faulted);
    }
    void Play() { Instance.ProcessFrame(Frame.data()); }
};

// The two decodes alternate, so that a machine shared with other work loads both alike.
void BM_ReelixAgainstFFmpeg(benchmark::State& state)
{
    const std::string& clip = Clip();
    if (clip.empty()) return state.SkipWithError("cannot make the clip");
    const int frames = FrameCount(clip);
    const std::string ffmpeg = "ffmpeg -v error -nostdin -threads " + std::to_string(DecoderThreads()) + " -i '" +
                               clip + "' -f null -";
    CPlayer player;
    if (const char* why = player.Load()) return state.SkipWithError(why);
    double reelix = 0, own = 0, opening = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(ffmpeg.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
        own += Seconds(start);
        start = std::chrono::steady_clock::now();
        // Opening (the index, the first frame) is part of the work, as it is for ffmpeg.
        if (!player.Open(clip)) return state.SkipWithError("the plugin cannot open the clip");
        opening += Seconds(start);
        for (int i = 0; i < frames; i++) player.Play();
        const double took = Seconds(start);
        reelix += took;
        state.SetIterationTime(took);
    }
    const double n = double(frames) * double(state.iterations());
    state.counters["reelix_fps"] = n / reelix;
    state.counters["ffmpeg_fps"] = n / own;
    state.counters["ratio"] = own / reelix;
    state.counters["open_ms"] = opening * 1000 / double(state.iterations());
    // Play alone, without the opening (probing, the index pass over the file, the first frame).
    state.counters["play_fps"] = n / (reelix - opening);
    state.counters["threads"] = DecoderThreads();
    benchmark::DoNotOptimize(player.Frame.data());
}

BENCHMARK(BM_ReelixAgainstFFmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Plays until the position reads the clip's end: every frame once, with no count asked beforehand.
void BM_ReelixOnce(benchmark::State& state)
{
    const std::string& clip = Clip();
    if (clip.empty()) return state.SkipWithError("cannot make the clip");
    CPlayer player;
    if (const char* why = player.Load()) return state.SkipWithError(why);
    int frames = 0;
    for (auto _ : state) {
        if (!player.Open(clip)) return state.SkipWithError("the plugin cannot open the clip");
        // The position moves on after each frame: it reads the end once the last is next.
        do {
            player.Play();
            frames++;
        } while (player.Instance.GetParam(0).fvalue < 1.0f);
        player.Play();
        frames++;
    }
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(player.Frame.data());
}

BENCHMARK(BM_ReelixOnce)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const char* given = std::getenv("REELIX_BENCH_CLIP"); !given && !Clip().empty()) std::filesystem::remove(Clip());
    return 0;
}
