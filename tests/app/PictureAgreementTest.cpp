// The desktop program and vantor-render make the same picture of one project:
// the desktop's exported still of frame n against the renderer's frame n, for
// frei0r sources, one of which reads memory its constructor never set.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainFrame.h"
#include "app/VantorApp.h"
#include "engine/Renderer.h"
#include "settings/QtTestEnv.h"

namespace {

// Late enough for the whole palette of a moving picture to have shown.
constexpr uint32_t kFrames = 60;

QString ProjectText(const QString& plugin)
{
    return "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t1\nFFCurSel\t0\nFFSpeed\t1\nFFPlug\t0\t0\t\"" + plugin +
           "\"\nMidiAssigns\t0\nRoutes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0\n";
}

class PictureAgreement : public testing::TestWithParam<const char*> {};

TEST_P(PictureAgreement, DesktopStillEqualsTheRenderersFrame)
{
    ClearSettings();
    QTemporaryDir dir;
    const QString project = dir.filePath("one.vtp"), desktop = dir.filePath("desktop.bmp"),
                  rendered = dir.filePath("rendered.bmp");
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ProjectText(GetParam()).toUtf8());
    file.close();

    auto app = std::make_unique<CVantorApp>();
    ASSERT_TRUE(app->InitInstance({project}));
    CMainFrame& frame = *app->GetMainFrame();
    CRenderer& renderer = frame.GetRenderer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.GetFrameCount() >= kFrames; }, 20000));
    ASSERT_TRUE(frame.PauseEngine(true));
    // The still is the last frame shown; frames are counted as they are shown.
    const uint32_t shown = renderer.GetFrameCount() - 1;
    ASSERT_TRUE(frame.ExportFrame(desktop));
    const QString size = QString("%1x%2").arg(renderer.GetFrameWidth()).arg(renderer.GetFrameHeight());
    const QString depth = QString::number(renderer.GetBitCount());
    app.reset();

    QProcess render;
    render.start(VANTOR_RENDER_EXE, {"-n", QString::number(shown + 1), "--size", size, "--depth", depth,
                                     "--export-frame", QString("%1=%2").arg(shown).arg(rendered), project});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();

    const QImage a = QImage(desktop).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(rendered).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    int differ = 0;
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++) differ += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differ, 0) << "of " << a.width() * a.height() << " pixels of frame " << shown;
}

INSTANTIATE_TEST_SUITE_P(Frei0r, PictureAgreement, testing::Values("plasma.so", "test_pat_B.so"),
                         [](const auto& info) { return QString(info.param).section('.', 0, 0).toStdString(); });

}  // namespace
