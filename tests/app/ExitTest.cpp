// The program as a user ends it, under a window manager (openbox): the real
// build of vantor started on the demo, ended by File > Exit typed on the
// keyboard and by the main window's close box. The process must end at once
// with its settings written; closing the output window only hides it.
#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kDemo = QString(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";
const QString kMainTitle = "^demo.vtp - Vantor$";

// Runs an X tool to its end; its standard output, none when it failed.
std::optional<QString> RunTool(const QString& program, const QStringList& args, int timeoutMs = 20000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The visible windows whose name matches, once there is one (xdotool waits;
// a window that goes while it searches makes it fail, so it searches again).
QString WaitForWindow(const QString& nameRegex)
{
    QString found;
    QTest::qWaitFor([&] {
        found = RunTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", nameRegex})
                    .value_or(QString())
                    .section('\n', 0, 0);
        return !found.isEmpty();
    }, 20000);
    return found;
}

// Whether one of the program's windows on screen is a popup menu.
bool IsMenuOpen()
{
    const QString ids = RunTool("xdotool", {"search", "--onlyvisible", "--class", "vantor"}).value_or(QString());
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
        if (RunTool("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}).value_or(QString()).contains("POPUP_MENU")) return true;
    return false;
}

bool IsWindowVisible(const QString& nameRegex)
{
    return RunTool("xdotool", {"search", "--onlyvisible", "--name", nameRegex}).has_value();
}

class ExitTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display (xvfb-run)";
        for (const char* tool : {"openbox", "xdotool", "wmctrl", "xprop"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
                << tool << " missing; scripts/install-deps.sh installs it";
        ASSERT_TRUE(m_Dir.isValid());
        m_WM.start("openbox", {"--sm-disable"});
        ASSERT_TRUE(m_WM.waitForStarted());
        // wmctrl answers once a window manager has taken the screen.
        ASSERT_TRUE(QTest::qWaitFor([] { return RunTool("wmctrl", {"-m"}, 2000).has_value(); }, 20000));
    }
    void TearDown() override
    {
        if (m_App.state() != QProcess::NotRunning) {
            m_App.kill();
            m_App.waitForFinished();
        }
        if (m_WM.state() != QProcess::NotRunning) {
            m_WM.terminate();
            m_WM.waitForFinished();
        }
    }

    // Starts the program on the demo with settings of its own; the id of
    // its main window once shown.
    QString Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_Dir.path());
        env.insert("XDG_DATA_HOME", m_Dir.path());
        m_App.setProcessEnvironment(env);
        m_App.setProcessChannelMode(QProcess::ForwardedChannels);
        m_App.start(VANTOR_EXE, {kDemo});
        if (!m_App.waitForStarted()) return {};
        return WaitForWindow(kMainTitle);
    }
    // Ends within two seconds, by itself and without an error.
    ::testing::AssertionResult EndsByItself()
    {
        if (!m_App.waitForFinished(2000)) return ::testing::AssertionFailure() << "still running after 2 s";
        if (m_App.exitStatus() != QProcess::NormalExit || m_App.exitCode() != 0)
            return ::testing::AssertionFailure() << "ended with status " << m_App.exitCode();
        return ::testing::AssertionSuccess();
    }
    // File > Exit through the menu, as typed: the popup opens, then its item.
    static bool ChooseFileExit(const QString& main)
    {
        return RunTool("xdotool", {"windowactivate", "--sync", main, "key", "alt+f"}) &&
               QTest::qWaitFor(IsMenuOpen, 10000) && RunTool("xdotool", {"key", "x"});
    }
    QSettings Settings() { return QSettings(m_Dir.filePath("Zentrovia/Vantor2.conf"), QSettings::IniFormat); }

    QTemporaryDir m_Dir;
    QProcess m_WM;
    QProcess m_App;
};

// With the output window open, as a user leaves it, and with it closed.
TEST_F(ExitTest, FileExitAndTheCloseBoxEndTheProgramAndTheSettingsAreThereAtTheNextStart)
{
    QString main = Start();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_FALSE(WaitForWindow("^Output$").isEmpty());
    ASSERT_TRUE(ChooseFileExit(main));
    ASSERT_TRUE(EndsByItself()) << "File > Exit";
    {
        QSettings s = Settings();
        s.beginGroup("Settings");
        EXPECT_EQ(s.value("ShowOutput").toInt(), 1);
        EXPECT_TRUE(s.contains("MainFrameWP")) << "the window placement";
        EXPECT_TRUE(s.contains("BarState"));
        EXPECT_TRUE(s.contains("FrameRate")) << "the options";
    }

    main = Start();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_FALSE(WaitForWindow("^Output$").isEmpty());
    ASSERT_TRUE(RunTool("wmctrl", {"-c", "demo.vtp - Vantor"}).has_value());
    ASSERT_TRUE(EndsByItself()) << "the main window's close box";

    // The output window's close box only hides it; the program runs on, and
    // the hidden output is what the next start shows.
    main = Start();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(RunTool("wmctrl", {"-c", "Output"}).has_value());
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsWindowVisible("^Output$"); }, 5000));
    EXPECT_EQ(m_App.state(), QProcess::Running);
    ASSERT_TRUE(ChooseFileExit(main));
    ASSERT_TRUE(EndsByItself());
    main = Start();
    ASSERT_FALSE(main.isEmpty());
    EXPECT_FALSE(IsWindowVisible("^Output$"));
    ASSERT_TRUE(RunTool("wmctrl", {"-c", "demo.vtp - Vantor"}).has_value());
    ASSERT_TRUE(EndsByItself());
}

}  // namespace
