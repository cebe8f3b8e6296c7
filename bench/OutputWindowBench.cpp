// Frames per second of the output window's OpenGL path against the headless
// renderer, unpaced, at three frame sizes of 32 bits. The window is the size
// of the frame, so every frame is uploaded and drawn 1:1. Run under an X
// display with OpenGL (xvfb-run gives Mesa's software renderer):
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench_OutputWindowBench
// The window path's time per frame is the upload, the draw and the swap on
// the render thread; the headless figure is the engine alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "FrameCounter.h"
#include "app/OutputWindow.h"
#include "engine/Engine.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"

namespace {

constexpr int kFramesPerIteration = 30;
constexpr uint32_t kWaitMs = 20000;

// A source that leaves the frames as they are: a pattern drawn once per pool
// frame, so that the frame path costs nothing but the display.
class CPatternSource : public CPlugin {
public:
    CPatternSource()
    {
        m_Name = "Pattern";
        m_IsSource = true;
    }

protected:
    void ProcessFrame(uint8_t*, uint32_t) override {}
    void ProcessFrameCopy(uint8_t**, uint8_t*, uint32_t) override {}
};

class CCountingWindow : public COutputWindow {
public:
    using COutputWindow::COutputWindow;
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override
    {
        const bool drawn = COutputWindow::RenderFrame(pixels, order);
        if (drawn) m_Counter.Count();
        return drawn;
    }
    CFrameCounter m_Counter{kWaitMs};
};

struct COutputRig {
    CRenderer Renderer;
    CEngine Engine{&Renderer};

    COutputRig(int width, int height, int bits)
    {
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Renderer.SetVideoFormat(width, height, bits);
        Engine.SetFrameSize(width * height * bits / 8);
    }
    bool Start()
    {
        if (!Engine.Run(true)) return false;
        CEngine::CBatchScope batch(Engine);
        auto* src = new CPatternSource;
        if (!src->Create(&Engine, 1)) return false;
        return Engine.InsertSlot(0, src);
    }
    ~COutputRig() { Engine.Run(false); }
};

void Measure(benchmark::State& state, CFrameCounter& counter)
{
    if (!counter.WaitFrames(5)) {
        state.SkipWithError("no frames shown");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        if (!counter.WaitFrames(kFramesPerIteration)) {
            state.SkipWithError("frames stopped");
            return;
        }
        frames += kFramesPerIteration;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(frames) * static_cast<double>(state.range(0) * state.range(1) * state.range(2) / 8) / 1e6,
        benchmark::Counter::kIsRate);
}

void BM_Headless(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int bits = static_cast<int>(state.range(2));
    CCountingDisplay display{kWaitMs};
    COutputRig rig(w, h, bits);
    rig.Renderer.SetDisplay(&display);
    if (!rig.Start()) return state.SkipWithError("engine did not start");
    Measure(state, display);
}

void BM_Window(benchmark::State& state)
{
    if (QGuiApplication::platformName() != "xcb") return state.SkipWithError("needs an X display");
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const int bits = static_cast<int>(state.range(2));
    COutputRig rig(w, h, bits);
    auto window = std::make_unique<CCountingWindow>(rig.Renderer);
    if (!window->UsesOpenGL()) return state.SkipWithError("no OpenGL on this display");
    window->setGeometry(0, 0, w, h);
    window->show();
    QElapsedTimer wait;
    wait.start();
    while (!window->isExposed() && wait.elapsed() < kWaitMs) QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!window->isExposed()) return state.SkipWithError("window not exposed");
    if (!rig.Start()) return state.SkipWithError("engine did not start");
    Measure(state, window->m_Counter);
    rig.Engine.Run(false);
    window.reset();  // ends the render thread
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480, 32})->Args({1280, 720, 32})->Args({1920, 1080, 32});
    b->ArgNames({"w", "h", "bits"})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(6);
}

BENCHMARK(BM_Headless)->Apply(Sizes);
BENCHMARK(BM_Window)->Apply(Sizes);

// Which OpenGL the figures are for (Mesa's software renderer under Xvfb).
std::string GLRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return "none";
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string text = name ? name : "unknown";
    context.doneCurrent();
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    benchmark::AddCustomContext("gl_renderer", GLRenderer());
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
