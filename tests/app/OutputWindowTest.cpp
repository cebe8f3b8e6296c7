// The output window under a real X display (Xvfb): frames drawn by the render
// thread through OpenGL or by the raster fallback, read back from the screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include "views/AspectFit.h"
#include "app/OutputWindow.h"
#include "engine/TestStage.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"

namespace {
// Feeds the renderer a source whose picture depends just on whether its frame number is even or
// odd, then compares sampled screen pixels with the colours that picture must have. COutputRig
// ties engine, renderer and window together, and the fixtures choose the drawing path through an
// environment variable, which has to be set before the rig builds its window. Frames keep coming
// while a test looks, so tests wait for the renderer's frame counter to move and then poll the
// screen until a picture matches or ten seconds pass. When paused, the screen is compared with the
// renderer's still, which is read as packed blue, green, red bytes.
[[maybe_unused]] testing::Environment* const g_Env = testing::AddGlobalTestEnvironment(new CQtTestEnv(true));

// The window starts at 160 x 120, so each frame pixel covers a 20 x 20 block. Eight pixels fill
// 16, 24 or 32 bytes at the three depths, a multiple of four each time, so rows need no padding.
constexpr int W = 8, H = 6;  // frame size; the window stretches it 20 times

// The picture of frame n: four quadrants in colours that survive 5-6-5.
QRgb QuadrantColor(int x, int y, uint32_t n)
{
    // Picture 0 is green and white above, red and blue below; picture 1 is blue and red above,
    // white and green below. Each quadrant changes between the two, and an upside-down picture or
    // one with red and blue swapped matches neither. The values carry no alpha, so a pixel read
    // from an image is masked before it is compared.
    const bool right = x >= W / 2, bottom = y >= H / 2;
    if (n % 2) return !right ? (bottom ? 0xFFFFFF : 0x0000FF) : (bottom ? 0x00FF00 : 0xFF0000);
    return !right ? (bottom ? 0xFF0000 : 0x00FF00) : (bottom ? 0x0000FF : 0xFFFFFF);
}

// Writes bits / 8 bytes at p. The rgba flag matters at 24 and 32 bits; a 16-bit pixel has the one
// 5-6-5 layout.
void PutPixel(uint8_t* p, int bits, bool rgba, QRgb c)
{
    const uint8_t r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (bits == 16) {
        // Keeps the top 5, 6 and 5 bits: pure red gives 31 << 11 = 0xF800, white gives 0xFFFF.
        const uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        // Copied as bytes because p is a byte pointer, with no promise that a uint16_t may be
        // accessed through it.
        std::memcpy(p, &v, 2);
    } else {
        p[0] = rgba ? r : b;
        p[1] = g;
        p[2] = rgba ? b : r;
        if (bits == 32) p[3] = 0;  // the alpha byte is not shown
    }
}

// A renderer with the output window as display and an engine whose source
// paints the quadrant picture of its frame number, at 32 bits in either order.
struct COutputRig {
    // Declared before Engine, which is constructed with its address and is destroyed before it.
    CRenderer Renderer;
    CTestEngine Engine{&Renderer};
    std::unique_ptr<COutputWindow> Window;
    // Number of the next picture, counted by the source's callback. The renderer counts shown
    // frames separately, so a test can't tell from GetFrameCount which picture is up and accepts 0
    // or 1.
    uint32_t Made = 0;
    int Bits;

    // Leaves the engine running with the source in slot 0 and the window exposed. A failed wait
    // for the window is recorded with EXPECT, since gtest's ASSERT macros can't be used in a
    // constructor.
    explicit COutputRig(int bits, bool locked = false, bool rgba = false) : Bits(bits)
    {
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(locked);
        Renderer.SetTimerPeriod(10);
        Renderer.SetVideoFormat(W, H, bits);
        // The size is in bytes: 8 * 6 * 24 / 8 = 144 for a 24-bit frame.
        Engine.SetFrameSize(W * H * bits / 8);
        Window = std::make_unique<COutputWindow>(Renderer);
        Window->setGeometry(50, 60, W * 20, H * 20);
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Engine.Run(true);
        CTestStage* src = CTestStage::Make(Engine, "Src", true);
        if (rgba) src->m_PixelOrder = PIXEL_RGBA;
        // The callback keeps plain pointers to the rig and the stage, so the rig must stay where
        // it was built while the engine runs.
        src->OnFrame = [this, src](uint8_t* p) {
            const uint32_t n = Made++;
            // The byte order is looked up anew for every frame: red first when the stage's last
            // order has ORDER_OUTPUT, blue first otherwise. The colours on screen have to come out
            // the same either way.
            const bool out = src->m_LastOrder & ORDER_OUTPUT;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) PutPixel(p + (y * W + x) * Bits / 8, Bits, out, QuadrantColor(x, y, n));
        };
        CEngine::CBatchScope batch(Engine);
        // Inserted after OnFrame is set, so that even the first frame from this slot carries a
        // picture the tests know.
        Engine.InsertSlot(0, src);
    }
    ~COutputRig()
    {
        // The engine stops before the window goes, so no new frames are being made for it while it
        // is torn down.
        Engine.Run(false);
        Window.reset();  // ends the render thread
    }
    // Waits until this many more frames were shown than at the time of the call, and gives up
    // after ten seconds. The wait processes events, so the window can still be exposed, resized
    // and painted.
    bool WaitShown(uint32_t frames)
    {
        const uint32_t target = Renderer.GetFrameCount() + frames;
        return QTest::qWaitFor([&] { return Renderer.GetFrameCount() >= target; }, 10000);
    }
    QImage Grab()
    {
        // Reads the window's area back from the screen, so a frame that was drawn but did not get
        // there fails the test. The conversion gives pixel() the same layout at any screen depth.
        return Window->screen()->grabWindow(Window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // True when the window shows picture n stretched over the whole grab,
    // checked in the middle of frame pixels inside each quadrant.
    bool Shows(const QImage& img, uint32_t n)
    {
        // The scale comes from the grab itself, so this works at any window size: at 160 x 120
        // frame pixel (6, 1) is sampled at (130, 30), at 280 x 150 at (227, 37).
        const int sx = img.width() / W, sy = img.height() / H;
        // Also turns away an empty grab, whose width of 0 would leave no pixel to read.
        if (sx < 4 || sy < 4) return false;
        for (int y : {1, 4})
            for (int x : {1, 6})
                if ((img.pixel(x * sx + sx / 2, y * sy + sy / 2) & 0xFFFFFF) != QuadrantColor(x, y, n)) return false;
        return true;
    }
    // Unlike Shows, this takes the expected colours from the renderer's still and assumes the
    // original scale of 20. It is meant for a window that was not resized.
    bool ShowsStill(const QImage& img)
    {
        const CArrayEx<uint8_t>& still = Renderer.GetStill();
        // A smaller grab would put the sample points outside the image.
        if (still.IsEmpty() || img.width() < W * 20 || img.height() < H * 20) return false;
        for (int y : {1, 4})
            for (int x : {1, 6}) {
                // Three bytes a pixel and no row padding: pixel (6, 4) starts at (4 * 8 + 6) * 3 =
                // 114.
                const uint8_t* p = still.GetData() + (y * W + x) * 3;
                if ((img.pixel(x * 20 + 10, y * 20 + 10) & 0xFFFFFF) != (qRgb(p[2], p[1], p[0]) & 0xFFFFFF)) return false;
            }
        return true;
    }
    // Takes one point from each quadrant of the 160 x 120 window. Neither picture contains black,
    // so a frame left on screen is noticed. The grab must be at least 151 x 101.
    bool ShowsBlack(const QImage& img)
    {
        for (int y : {10, 100})
            for (int x : {10, 150})
                if ((img.pixel(x, y) & 0xFFFFFF) != 0) return false;
        return true;
    }
};

// "xcb" is Qt's X11 platform. On others, such as "offscreen", there is no X screen to read back,
// so the tests are skipped.
bool HaveDisplay()
{
    return QGuiApplication::platformName() == "xcb";
}

struct DisplayCase {
    bool OpenGL;
    int Bits;
    bool Rgba = false;  // the last stage leaves R, G, B, A
};

class OutputWindowTest : public testing::TestWithParam<DisplayCase> {
protected:
    void SetUp() override
    {
        if (!HaveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ClearSettings();
        // The variable is removed explicitly for the OpenGL cases, because it may be set in the
        // environment the tests were started from.
        if (GetParam().OpenGL)
            qunsetenv("VANTOR_NO_OPENGL");
        else
            qputenv("VANTOR_NO_OPENGL", "1");
    }
    // The environment belongs to the whole process, so a value left behind would push later tests
    // onto the raster path.
    void TearDown() override { qunsetenv("VANTOR_NO_OPENGL"); }
};
}  // namespace

TEST_P(OutputWindowTest, ShowsEachFrameStretchedAndTheStillWhenPaused)
{
    COutputRig rig(GetParam().Bits, false, GetParam().Rgba);
    // Where OpenGL is missing the window falls back to raster, and the OpenGL case would then just
    // repeat the raster one under a wrong name.
    if (GetParam().OpenGL && !rig.Window->UsesOpenGL()) GTEST_SKIP() << "no OpenGL on this display";
    EXPECT_EQ(rig.Window->title(), "Output");
    ASSERT_TRUE(rig.WaitShown(3));
    // While running, the render thread's frames reach the screen.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // One grab serves both comparisons; with two, the picture could change in between and
        // match neither.
        const QImage img = rig.Grab();
        return rig.Shows(img, 0) || rig.Shows(img, 1);
    }, 10000));
    ASSERT_TRUE(rig.Engine.Pause(true));
    ASSERT_TRUE(rig.Renderer.HasStill());
    // Paused, the window is painted from the still, which is the last shown frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.ShowsStill(rig.Grab()); }, 10000));
    // Pixel (1, 1) of the still, at byte (8 + 1) * 3 = 27, tells which of the two pictures was the
    // last one. Shows then checks all four quadrants of the screen against that picture.
    const uint8_t* p = rig.Renderer.GetStill().GetData() + (W + 1) * 3;
    const bool odd = (qRgb(p[2], p[1], p[0]) & 0xFFFFFF) != QuadrantColor(1, 1, 0);
    EXPECT_TRUE(rig.Shows(rig.Grab(), odd ? 1 : 0)) << "the still is one of the source's pictures";
    ASSERT_TRUE(rig.Engine.Pause(false));
    ASSERT_TRUE(rig.WaitShown(2));
}

TEST_P(OutputWindowTest, FramesFollowAResizedWindow)
{
    COutputRig rig(GetParam().Bits, false, GetParam().Rgba);
    if (GetParam().OpenGL && !rig.Window->UsesOpenGL()) GTEST_SKIP() << "no OpenGL on this display";
    ASSERT_TRUE(rig.WaitShown(2));
    // 280 x 150 has another shape than the frame, so the two directions are stretched by different
    // factors, 35 and 25.
    rig.Window->resize(W * 35, H * 25);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.Window->size() == QSize(W * 35, H * 25); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage img = rig.Grab();
        // The size has to be checked too: Shows derives its scale from the grab and would accept a
        // picture at the old size.
        return img.size() == QSize(W * 35, H * 25) && (rig.Shows(img, 0) || rig.Shows(img, 1));
    }, 10000)) << "the frames are stretched to the new size";
}

TEST_P(OutputWindowTest, FullScreenShowsTheFramesOverTheWholeScreen)
{
    COutputRig rig(GetParam().Bits, false, GetParam().Rgba);
    if (GetParam().OpenGL && !rig.Window->UsesOpenGL()) GTEST_SKIP() << "no OpenGL on this display";
    ASSERT_TRUE(rig.Renderer.SetFullScreen(true));
    const QRect screen = rig.Window->screen()->geometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.Window->geometry() == screen; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Window 0 stands for the whole screen, so a full screen window that left a strip
        // uncovered would shift the sampled blocks.
        const QImage img = rig.Window->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        return rig.Shows(img, 0) || rig.Shows(img, 1);
    }, 10000));
    ASSERT_TRUE(rig.Renderer.SetFullScreen(false));
}

TEST_P(OutputWindowTest, SingleStepShowsExactlyOneFrame)
{
    COutputRig rig(GetParam().Bits, true, GetParam().Rgba);
    if (GetParam().OpenGL && !rig.Window->UsesOpenGL()) GTEST_SKIP() << "no OpenGL on this display";
    ASSERT_TRUE(rig.WaitShown(2));
    ASSERT_TRUE(rig.Engine.Pause(true));
    // Two steps, so that both changes are seen, from an even picture to an odd one and back.
    for (int step = 0; step < 2; step++) {
        const uint32_t before = rig.Renderer.GetFrameCount();
        // The bytes are copied because GetStill returns the renderer's own buffer, which the step
        // overwrites.
        const std::vector<uint8_t> oldStill(rig.Renderer.GetStill().begin(), rig.Renderer.GetStill().end());
        ASSERT_TRUE(rig.Renderer.SingleStep());
        // Checked without waiting: the frame must have been counted by the time SingleStep
        // returns.
        EXPECT_EQ(rig.Renderer.GetFrameCount(), before + 1);
        const std::vector<uint8_t> newStill(rig.Renderer.GetStill().begin(), rig.Renderer.GetStill().end());
        EXPECT_NE(newStill, oldStill) << "frames alternate, so the still changes";
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.ShowsStill(rig.Grab()); }, 10000)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, OutputWindowTest,
                         testing::Values(DisplayCase{true, 16}, DisplayCase{true, 24}, DisplayCase{true, 32},
                                         DisplayCase{true, 32, true}, DisplayCase{false, 16}, DisplayCase{false, 24},
                                         DisplayCase{false, 32}, DisplayCase{false, 32, true}),
                         [](const testing::TestParamInfo<DisplayCase>& i) {
                             // Gives names such as "OpenGL32Rgba" or "Raster16". They must be
                             // unique within the suite, and the suffix keeps the two 32-bit cases
                             // of each path apart.
                             return std::string(i.param.OpenGL ? "OpenGL" : "Raster") + std::to_string(i.param.Bits) +
                                    (i.param.Rgba ? "Rgba" : "");
                         });

// For tests that take whichever path the display offers or choose one themselves.
class OutputWindowUseTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ClearSettings();
    }
};

TEST_F(OutputWindowUseTest, RasterPathIsChosenWhenOpenGLIsDisabledAndSaysSo)
{
    qputenv("VANTOR_NO_OPENGL", "1");
    CRenderer renderer;
    testing::internal::CaptureStderr();
    {
        // The inner scope ends the window before the captured text is read, so whatever it prints
        // while closing is counted as well.
        COutputWindow window(renderer);
        EXPECT_FALSE(window.UsesOpenGL());
        EXPECT_EQ(window.surfaceType(), QSurface::RasterSurface);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    qunsetenv("VANTOR_NO_OPENGL");
    // One newline means one line of output: the fallback is reported once.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("OpenGL"), std::string::npos) << err;
}

TEST_F(OutputWindowUseTest, StoppedOrEmptyPaintsBlack)
{
    COutputRig rig(32);
    ASSERT_TRUE(rig.WaitShown(2));
    rig.Engine.Run(false);
    // With the engine stopped no frame arrives to redraw the window, so the repaint is asked for.
    rig.Window->Repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.ShowsBlack(rig.Grab()); }, 10000));
}

TEST_F(OutputWindowUseTest, FullScreenCoversTheScreenAndCloseLeavesIt)
{
    COutputRig rig(32);
    COutputWindow& w = *rig.Window;
    const QRect normal = w.geometry();
    const QRect screen = w.screen()->geometry();
    ASSERT_TRUE(rig.Renderer.SetFullScreen(true));
    EXPECT_TRUE(rig.Renderer.IsFullScreen());
    EXPECT_TRUE(w.flags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.geometry() == screen; }, 10000)) << w.geometry().width();
    // Frames still come, drawn over the whole screen.
    ASSERT_TRUE(rig.WaitShown(2));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage img = w.screen()->grabWindow(0).toImage();
        // A quarter of the way in is the middle of the top left quadrant, which is green in
        // picture 0 and blue in picture 1.
        const QRgb c = img.pixel(screen.width() / 4, screen.height() / 4) & 0xFFFFFF;
        return c == (QuadrantColor(0, 0, 0) & 0xFFFFFF) || c == (QuadrantColor(0, 0, 1) & 0xFFFFFF);
    }, 10000));

    w.close();  // leaves full screen instead of hiding
    EXPECT_FALSE(rig.Renderer.IsFullScreen());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.flags() & Qt::FramelessWindowHint);
    EXPECT_NE(w.cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.geometry() == normal; }, 10000));
    // Out of full screen, the same call closes the window for real.
    w.close();
    EXPECT_FALSE(w.isVisible());

    // A display mode change while full screen leaves full screen.
    ASSERT_TRUE(rig.Renderer.SetFullScreen(true));
    EXPECT_TRUE(w.isVisible()) << "entering full screen shows the window";
    // The signal is emitted by hand in place of a real mode change. The checks follow without a
    // wait, so the window has to react within the emit.
    emit w.screen()->geometryChanged(screen);
    EXPECT_FALSE(rig.Renderer.IsFullScreen());
    EXPECT_FALSE(w.flags() & Qt::FramelessWindowHint);
}

TEST_F(OutputWindowUseTest, PlacementIsSavedAsRendererAndRestoredAtTheFirstShow)
{
    {
        CRenderer renderer;
        COutputWindow w(renderer);
        w.setGeometry(70, 80, 200, 150);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    // Reads the stored value directly through QSettings, which pins the key the placement is kept
    // under.
    QSettings probe("Zentrovia", "Vantor2");
    EXPECT_FALSE(probe.value("Settings/RendererWP").toByteArray().isEmpty());
    CRenderer renderer;
    COutputWindow w(renderer);
    // Shown without a setGeometry, so the rectangle checked below can come only from what the
    // first window saved.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.geometry(), QRect(70, 80, 200, 150));
}

TEST_F(OutputWindowUseTest, ExportedBitmapHoldsTheStillPixelForPixel)
{
    COutputRig rig(24);
    ASSERT_TRUE(rig.WaitShown(2));
    const QString path = CQtTestEnv::ConfigDir() + "/export.bmp";
    // Exporting while frames run just has to succeed. The second export, made when paused,
    // overwrites the file with a still that no longer changes and can be compared.
    ASSERT_TRUE(rig.Renderer.ExportFrame(path.toUtf8().constData()));
    ASSERT_TRUE(rig.Engine.Pause(true));
    ASSERT_TRUE(rig.Renderer.ExportFrame(path.toUtf8().constData()));
    QImage bmp(path, "BMP");
    ASSERT_FALSE(bmp.isNull());
    ASSERT_EQ(bmp.size(), QSize(W, H));
    const CArrayEx<uint8_t>& still = rig.Renderer.GetStill();
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t* p = still.GetData() + (y * W + x) * 3;
            ASSERT_EQ(bmp.pixel(x, y) & 0xFFFFFF, qRgb(p[2], p[1], p[0]) & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.ShowsStill(rig.Grab()); }, 10000));
}

// Without any OpenGL on the display the raster path is chosen by itself. The
// test runs again in a child process whose display has no OpenGL.
TEST_F(OutputWindowUseTest, FallsBackToRasterWhenTheDisplayHasNoOpenGL)
{
    // The variable also tells the two processes apart: the parent finds it unset and starts the
    // child, the child finds "none" and runs the test proper. Qt reads it while its platform
    // plugin starts, so setting it in this process would come too late.
    if (qEnvironmentVariable("QT_XCB_GL_INTEGRATION") != "none") {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=OutputWindowUseTest.FallsBackToRasterWhenTheDisplayHasNoOpenGL"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
        // An exit code of 0 is not enough, since a skipped test gives that as well; the summary
        // must say that one test passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        EXPECT_EQ(err.count("Vantor: OpenGL is not available"), 1) << err.toStdString();
        return;
    }
    COutputRig rig(32);
    EXPECT_FALSE(rig.Window->UsesOpenGL());
    ASSERT_TRUE(rig.WaitShown(3));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage img = rig.Grab();
        return rig.Shows(img, 0) || rig.Shows(img, 1);
    }, 10000));
}

TEST_F(OutputWindowUseTest, ANewRenderThreadDrawsWithAContextOfItsOwn)
{
    COutputRig rig(32);
    ASSERT_TRUE(rig.WaitShown(2));
    ASSERT_TRUE(rig.Engine.Run(false));
    // The renderer is created anew while the window stays the same, so the window must be able to
    // take frames again after its first render thread is gone.
    ASSERT_TRUE(rig.Renderer.CreateRenderer());
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.WaitShown(3));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QImage img = rig.Grab();
        return rig.Shows(img, 0) || rig.Shows(img, 1);
    }, 10000));
}

// Keeping the aspect ratio: the frame (4:3) letterboxed in a window and a
// screen of other shapes, on both paths; the default stretches.
class OutputAspectTest : public OutputWindowTest {
protected:
    // True when img shows a picture of the source inside pic and black
    // outside it, checked a few pixels away from each edge of pic.
    static bool ShowsIn(const QImage& img, const QRect& pic)
    {
        const int sx = pic.width() / W, sy = pic.height() / H;
        if (sx < 4 || sy < 4) return false;
        // Tries picture 0, then picture 1. The first one that fits all four samples ends the loop,
        // and a mismatch with picture 1 means there is no picture in pic.
        for (const uint32_t n : {0u, 1u}) {
            bool all = true;
            for (int y : {1, 4})
                for (int x : {1, 6})
                    all = all && (img.pixel(pic.x() + x * sx + sx / 2, pic.y() + y * sy + sy / 2) & 0xFFFFFF) ==
                                     (QuadrantColor(x, y, n) & 0xFFFFFF);
            if (all) break;
            if (n == 1) return false;
        }
        const QRect all = img.rect();
        const int cx = pic.center().x(), cy = pic.center().y();
        // Three pixels out and two pixels in leave room for rounding at the edges. For pic (80, 0,
        // 160, 120) in a 320 x 120 grab, x = 77 and x = 242 must be black.
        const QPoint outside[] = {
            {pic.left() - 3, cy}, {pic.right() + 3, cy}, {cx, pic.top() - 3}, {cx, pic.bottom() + 3}};
        const QPoint inside[] = {
            {pic.left() + 2, cy}, {pic.right() - 2, cy}, {cx, pic.top() + 2}, {cx, pic.bottom() - 2}};
        for (int i = 0; i < 4; i++) {
            // Points beyond the grab are passed over. Where the picture touches the window's edge
            // there is no bar to check, and a picture filling the window has none at all.
            if (all.contains(outside[i]) && (img.pixel(outside[i]) & 0xFFFFFF) != 0) return false;
            if ((img.pixel(inside[i]) & 0xFFFFFF) == 0) return false;
        }
        return true;
    }
};

TEST_P(OutputAspectTest, KeptAspectLetterboxesTheWindowAndFullScreenAndAppliesLive)
{
    COutputRig rig(GetParam().Bits);
    COutputWindow& w = *rig.Window;
    if (GetParam().OpenGL && !w.UsesOpenGL()) GTEST_SKIP() << "no OpenGL on this display";
    EXPECT_FALSE(w.GetKeepAspect()) << "stretching is the default";
    const QSize wide(W * 40, H * 20);  // twice as wide as the frame's shape
    w.resize(wide);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == wide; }, 10000));
    ASSERT_TRUE(rig.WaitShown(2));
    // Kept at 4:3 and 120 high, the picture is 160 wide, which leaves bars of 80 on either side of
    // the 320.
    const QRect whole(QPoint(0, 0), wide), middle(W * 10, 0, W * 20, H * 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsIn(rig.Grab(), whole); }, 10000)) << "stretched";

    // Changed while the frames run: bars left and right.
    w.SetKeepAspect(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsIn(rig.Grab(), middle); }, 10000)) << "letterboxed";
    // The still of a paused output keeps it too.
    ASSERT_TRUE(rig.Engine.Pause(true));
    w.Repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsIn(rig.Grab(), middle); }, 10000)) << "paused";
    ASSERT_TRUE(rig.Engine.Pause(false));

    // Full screen on a screen of another shape: bars where the picture ends.
    ASSERT_TRUE(rig.Renderer.SetFullScreen(true));
    const QRect screen = w.screen()->geometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.geometry() == screen; }, 10000));
    const QRect fit = FitPicture(W, H, screen.width(), screen.height(), true);
    // On a 4:3 screen there would be no bars, and the check below would hold whether or not the
    // ratio is kept.
    ASSERT_NE(fit.size(), screen.size()) << "the test screen must differ from the frame's shape";
    auto grabScreen = [&] { return w.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsIn(grabScreen(), fit); }, 10000)) << "full screen";
    w.SetKeepAspect(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsIn(grabScreen(), QRect(QPoint(0, 0), screen.size())); }, 10000))
        << "stretched again";
    ASSERT_TRUE(rig.Renderer.SetFullScreen(false));
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputAspectTest,
                         testing::Values(DisplayCase{true, 32}, DisplayCase{true, 16}, DisplayCase{false, 32}),
                         [](const testing::TestParamInfo<DisplayCase>& i) {
                             // The name leaves out Rgba, so adding an Rgba case at a depth already
                             // listed would give two tests the same name, which gtest refuses.
                             return std::string(i.param.OpenGL ? "OpenGL" : "Raster") + std::to_string(i.param.Bits);
                         });
