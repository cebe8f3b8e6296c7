// Milliseconds for a row view of parameter rows (seven columns, ten plain Qt
// controls a row) to appear, and for one step of a header divider drag: the
// section resized as the header does it while the mouse moves, every row
// laid out and the visible part painted. Offscreen platform unless told
// otherwise:
//   bench_RowViewBench --benchmark_filter=BM_
// The targets: 100 rows appear in under 50 ms, a resize step at 500 rows
// takes under 16 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>

#include "views/RowTestTemplate.h"

namespace {

constexpr QSize kViewSize(700, 600);

std::unique_ptr<CTestRowView> MakeView()
{
    auto view = std::make_unique<CTestRowView>("BenchRows");
    view->CreateCols(std::size(kParmCols), kParmCols, kParmRow);
    view->resize(kViewSize);
    return view;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// From nothing to the rows painted on the screen.
void BM_ViewAppears(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto view = MakeView();
        view->SetRowCount(rows);
        view->show();
        // What the event loop does before the first paint.
        QCoreApplication::sendPostedEvents();
        view->repaint();
        state.SetIterationTime(Seconds(start));
        view.reset();
        QCoreApplication::sendPostedEvents();
    }
}

// One step of a divider drag in a shown view: the column alternates between
// two widths, so that each step moves every row's controls.
void BM_ResizeColumn(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int col = static_cast<int>(state.range(1));
    auto view = MakeView();
    view->SetRowCount(rows);
    view->show();
    QCoreApplication::sendPostedEvents();
    view->repaint();
    QHeaderView* header = view->GetHeader();
    const int width = header->sectionSize(col);
    int step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        header->resizeSection(col, width + (++step % 2 ? 7 : 0));
        QCoreApplication::sendPostedEvents();
        view->repaint();
        state.SetIterationTime(Seconds(start));
    }
    state.counters["controls_moved"] =
        static_cast<double>(rows) * static_cast<double>(kParmRow.Ctrls.size() - kParmRow.Find(kParmCols[col].CtrlId));
}

BENCHMARK(BM_ViewAppears)->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
// Column 0 moves every control of a row, column 5 the last four.
BENCHMARK(BM_ResizeColumn)->Args({500, 0})->Args({500, 5})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The widths the views write go to a folder of their own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
