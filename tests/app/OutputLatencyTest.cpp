// A busy user interface must not hold up the output: with OpenGL the render
// thread draws every frame itself, so frames keep reaching the window while
// the user-interface thread is blocked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>

#include <QGuiApplication>
#include <QTest>

#include "app/OutputWindow.h"
#include "engine/TestStage.h"
#include "platform/Event.h"
#include "settings/QtTestEnv.h"

namespace {
// Counts the frames the window drew, on the render thread (it stays exposed
// from before the count starts). Once the count has reached the target the
// next frame signals, as it comes: the renderer has counted every frame drawn
// so far by then.
class CCountingOutput : public COutputWindow {
public:
    using COutputWindow::COutputWindow;
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override
    {
        if (m_Drawn.load() >= m_Target.load()) m_Reached.Set();
        const bool drawn = COutputWindow::RenderFrame(pixels, order);
        if (drawn) m_Drawn.fetch_add(1);
        return drawn;
    }
    std::atomic<uint32_t> m_Drawn{0};
    std::atomic<uint32_t> m_Target{UINT_MAX};
    WEvent m_Reached{true, false};
};

constexpr int W = 64, H = 48;
}  // namespace

TEST(OutputLatencyTest, FramesKeepComingWhileTheInterfaceIsBlocked)
{
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ClearSettings();
    qunsetenv("VANTOR_NO_OPENGL");
    CRenderer renderer;
    CTestEngine engine(&renderer);
    ASSERT_TRUE(engine.Create());
    ASSERT_TRUE(renderer.CreateRenderer());
    renderer.SetLockFrameRate(true);
    renderer.SetTimerPeriod(10);
    renderer.SetVideoFormat(W, H, 32);
    engine.SetFrameSize(W * H * 4);
    auto window = std::make_unique<CCountingOutput>(renderer);
    if (!window->UsesOpenGL()) GTEST_SKIP() << "no OpenGL on this display: the raster path paints on the UI thread";
    window->setGeometry(50, 60, W * 4, H * 4);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(engine.Run(true));
    {
        CEngine::CBatchScope batch(engine);
        CTestStage* src = CTestStage::Make(engine, "Src", true);
        ASSERT_NE(src, nullptr);
        src->OnFrame = [](uint8_t* p) { std::memset(p, 0x80, W * H * 4); };
        engine.InsertSlot(0, src);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->m_Drawn.load() >= 5; }, 10000));

    // The test's own thread is the user-interface thread: it blocks, no
    // events handled meanwhile, until the render thread has drawn ten more
    // frames. 100 frames a second are due; a software renderer on a loaded
    // machine may miss many, but a stalled output would draw none or one and
    // the wait would run out.
    const uint32_t drawnBefore = window->m_Drawn.load();
    const uint32_t shownBefore = renderer.GetFrameCount();
    const auto start = std::chrono::steady_clock::now();
    window->m_Target = drawnBefore + 10;
    window->m_Reached.Wait(10000);
    const double blocked = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint32_t drawn = window->m_Drawn.load() - drawnBefore;
    const uint32_t shown = renderer.GetFrameCount() - shownBefore;

    EXPECT_GE(drawn, 10u) << "in " << blocked << " s the window drew " << drawn << " frames";
    EXPECT_GE(shown, drawn);
    engine.Run(false);
    window.reset();  // ends the render thread
}
