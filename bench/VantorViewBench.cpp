// What the parameter view costs the engine: frames per second of an unpaced
// engine running the demo source while the view is idle, and while its
// first slider is dragged across its range at the views' rate (a step every
// 40 ms, each recorded for undo and sent to the stage); and how long a value
// set in the view takes to reach the stage (the time column), with the
// unpaced frames shown meanwhile, most of them already queued when the value
// was set. Run under a display:
//   xvfb-run -a bench_VantorViewBench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include "control/MidiEngine.h"
#include "controls/NumEdit.h"
#include "engine/Renderer.h"
#include "freeframe/FFPluginEx.h"
#include "undo/UndoManager.h"
#include "views/FFPlugsRow.h"
#include "views/FFRowView.h"
#include "views/VantorView.h"
#include "views/ViewHost.h"

namespace {

constexpr int kViewPeriodMs = 40;
constexpr int kRunMs = 2000;

class CNoHost : public CViewHost {
public:
    bool PromptPlugin(int, QString&) override { return false; }
    void UpdateCommandUI() override {}
    int GetMonitorSlot() const override { return -1; }
    bool SetMonitorSlot(int) override { return false; }
    bool SetClip(int, const std::string&) override { return false; }
};

struct CViewRig {
    CRenderer Renderer;
    CMidiEngine Engine{&Renderer};
    CUndoManager Undo;
    CNoHost Host;
    CVantorView View{Engine, Undo, Host};

    CViewRig()
    {
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetVideoFormat(320, 240, 32);
        Engine.SetFrameRate(25);
        Undo.SetRoot(&View);
        Engine.InsertPlugin(0, std::string(VANTOR_PLUGIN_DIR) + "/Sourcelet.so");
        View.UpdateView();
        View.resize(700, 300);
        View.show();
        Engine.Run(true);
    }
    ~CViewRig() { Engine.Run(false); }
    CNumEdit* Value() const
    {
        return static_cast<CFFPlugsRow*>(View.GetRows()->GetRow(0))->GetEdit(CFFPlugsRow::IDC_VALUE);
    }
    // Frames per second over kRunMs, calling step every view period.
    template <class F>
    double Run(F step)
    {
        const uint32_t first = Renderer.GetFrameCount();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; clock.elapsed() < kRunMs; i++) {
            step(i);
            while (clock.elapsed() < (i + 1) * kViewPeriodMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return (Renderer.GetFrameCount() - first) * 1000.0 / clock.elapsed();
    }
};

void BM_SliderDrag(benchmark::State& state)
{
    CViewRig rig;
    double idle = 0, dragged = 0;
    for (auto _ : state) {
        idle = rig.Run([](int) {});
        dragged = rig.Run([&](int i) { rig.Value()->SetVal((i % 100) / 100.0, CNumEdit::NOTIFY_ALL); });
    }
    state.counters["idle_fps"] = idle;
    state.counters["drag_fps"] = dragged;
    state.counters["undo_states"] = rig.Undo.GetSize();
}
BENCHMARK(BM_SliderDrag)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ValueReachesTheStage(benchmark::State& state)
{
    CViewRig rig;
    const CFFPluginEx* stage = rig.Engine.GetStage(0);
    double frames = 0;
    int n = 0;
    for (auto _ : state) {
        const float v = (n++ % 2) ? 0.2f : 0.8f;
        const uint32_t sent = rig.Renderer.GetFrameCount();
        rig.Value()->SetVal(v, CNumEdit::NOTIFY_ALL);
        CFFPlugInfo::tagFFPARM_INFO info;
        while (stage->GetParmInfo(0, info) && info.Value != v) QApplication::processEvents();
        frames += rig.Renderer.GetFrameCount() - sent;
    }
    state.counters["frames_meanwhile"] = frames / n;
}
BENCHMARK(BM_ValueReachesTheStage)->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
