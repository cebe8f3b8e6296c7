// The application under a real X display (Xvfb): start-up on a project, the
// output moving, the status bar, pause and step, full screen, the document's
// messages for bad files, the saved state of the bars, keys typed in the
// bars, command prompts, display changes, the home page, batch mode, MIDI
// input, the shutdown after a batch, recording and the tool dialog slots. The
// program's QApplication comes from the environment that OutputWindowTest.cpp
// registers.
#include <RtMidi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtEndian>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "NextDialog.h"
#include "app/MainFrame.h"
#include "app/MissingFilesDlg.h"
#include "app/ReplaceFilesDlg.h"
#include "app/MySizingControlBar.h"
#include "app/OutputWindow.h"
#include "app/Resource.h"
#include "app/ShutdownDlg.h"
#include "app/VantorApp.h"
#include "control/JackServer.h"
#include "control/Metaparm.h"
#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/OptionsDlg.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"
#include "settings/ToolDlg.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The tests count on what this project holds: four plugins, with Blur.so in slot 1 and Trail.so in
// slot 2, and three routes. Several of them also edit its text, so they depend on how its lines
// are written.
const QString kDemo = QString(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";

// Messages the program shows, caught at the message hook from any thread.
class CMessageCatcher {
public:
    // The hook is called on whatever thread has something to say, while the test reads on its own,
    // hence the lock. The callback refers to this object, so the destructor must take it out
    // again.
    CMessageCatcher()
    {
        SetMessageHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Text.push_back(text);
        });
    }
    ~CMessageCatcher() { SetMessageHook({}); }
    // Returns a copy made under the lock, so a test can go through the messages while others still
    // arrive.
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text;
    }
    // Ends each message with a bar, so that one comparison checks the texts, their number and
    // their order: no message is "", and one is "Engine stalled.|".
    std::string All()
    {
        std::string s;
        for (const std::string& t : Get()) s += t + "|";
        return s;
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Text;
};

// Runs the program in the test's own process. SetUp clears the settings once per test, so a test
// that resets m_App and calls Start again sees a second run with the settings the first one left.
// Links go to m_Urls and not to a browser. m_Messages is declared before m_App and so outlives it,
// which lets it catch what the program says while it goes down.
class AppTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        CVantorApp::SetUrlOpener([this](const QUrl& url) {
            m_Urls.append(url);
            return m_BrowserWorks;
        });
    }
    // The program goes first, while the opener it may call still exists; the opener holds a
    // pointer to this fixture and must not stay behind for the next test.
    void TearDown() override
    {
        m_App.reset();
        CVantorApp::SetUrlOpener({});
    }

    // False when the program refuses to start as well as when its window does not become active.
    // Without the activation a test that sends keys would fail for reasons of focus.
    bool Start(const QStringList& params)
    {
        m_App = std::make_unique<CVantorApp>();
        if (!m_App->InitInstance(params)) return false;
        // Keys reach the window's commands only while it is the active one.
        Frame().activateWindow();
        return QTest::qWaitForWindowActive(&Frame());
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    // Waits for n more frames than are counted now: at frame 12, WaitFrames(5) returns true at 17
    // or later. Events are handled meanwhile, so timers and posted messages run. It gives up after
    // 20 seconds and returns false, which is also what happens while the engine is paused.
    bool WaitFrames(uint32_t n)
    {
        const uint32_t target = Frame().GetRenderer().GetFrameCount() + n;
        return QTest::qWaitFor([&] { return Frame().GetRenderer().GetFrameCount() >= target; }, 20000);
    }
    // Takes the picture from the screen and not from the renderer, so it proves that the frame was
    // really shown. The output window has to be exposed first.
    QImage GrabOutput()
    {
        COutputWindow* w = Frame().GetOutputWnd();
        return w->screen()->grabWindow(w->winId()).toImage();
    }
    // Written in binary mode, so the bytes on disk are those of the text, null bytes included. The
    // file goes with the test's temporary folder.
    QString WriteFile(const QString& name, const std::string& text)
    {
        const QString path = m_Dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }
    static std::string ReadDemo()
    {
        std::ifstream in(kDemo.toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    CMessageCatcher m_Messages;
    QTemporaryDir m_Dir;
    std::unique_ptr<CVantorApp> m_App;
    QList<QUrl> m_Urls;  // what the browser was asked to open
    bool m_BrowserWorks = true;
};

TEST_F(AppTest, DemoRunsInTheOutputWindowWithItsRatesInTheStatusBar)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame().GetOutputWnd()));
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    ASSERT_TRUE(WaitFrames(5));
    // Two pictures 25 frames apart have to differ; a window that shows one frame for ever would
    // pass a test that just counts frames.
    const QImage first = GrabOutput();
    ASSERT_TRUE(WaitFrames(25));
    EXPECT_NE(GrabOutput(), first) << "the ball moves";

    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_FRAME_SIZE), "320 x 240");
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_FRAME_RATE), "25.00");
    // The rate is measured between two ticks, so the timer's function is called by hand before and
    // after at least ten frames, instead of waiting for real ticks.
    Frame().OnFrameRateTimer();
    ASSERT_TRUE(WaitFrames(10));
    Frame().OnFrameRateTimer();
    EXPECT_GT(Frame().GetActualFrameRate(), 0);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_ACTUAL_FRAME_RATE),
              QString::asprintf("%.2f", Frame().GetActualFrameRate()));
    // The pane reads as a time and a frame count, like "0:00:01 (42)". Just the fixed parts are
    // checked, because the count depends on how long the steps above took.
    const QString status = Frame().GetPaneText(CMainFrame::SBP_MESSAGE);
    EXPECT_TRUE(status.startsWith("0:00:0")) << status.toStdString();
    EXPECT_TRUE(status.endsWith(")")) << status.toStdString();
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(AppTest, MeasuredRateStaysForATickInWhichTheFrameCounterWentBack)
{
    ASSERT_TRUE(Start({kDemo}));
    Frame().OnFrameRateTimer();
    ASSERT_TRUE(WaitFrames(5));
    Frame().OnFrameRateTimer();
    const QString rate = Frame().GetPaneText(CMainFrame::SBP_ACTUAL_FRAME_RATE);
    // Paused, so that no frame is counted between setting the counter to 0 and the tick. The tick
    // then sees a count lower than the last one, from which no rate follows: the rate pane must
    // keep its text while the time and count pane goes to the new value.
    ASSERT_TRUE(Frame().GetEngine().Pause(true));
    Frame().GetRenderer().SetFrameCount(0);  // as after a restart
    Frame().OnFrameRateTimer();
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_ACTUAL_FRAME_RATE), rate);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "0:00:00 (0)");
}

TEST_F(AppTest, StoredOptionsSetTheEngineAndTheStatusBar)
{
    // Stored before Start, since the program reads its options while it starts. The values differ
    // from the 320 x 240 at 25 that a run with cleared settings shows, so the panes prove where
    // the numbers came from.
    COptionsInfo options;
    options.FrameWidth = 160;
    options.FrameHeight = 120;
    options.FrameRate = 12.5f;
    options.WriteSettings();
    ASSERT_TRUE(Start({kDemo}));
    EXPECT_EQ(Frame().GetEngine().GetFrameWidth(), 160);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_FRAME_SIZE), "160 x 120");
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_FRAME_RATE), "12.50");
}

// Stalls come from engine threads: the first of a run is shown once, on the
// user-interface thread, and the engine runs again after it.
TEST_F(AppTest, StalledEngineIsStoppedToldAndRestarted)
{
    ASSERT_TRUE(Start({kDemo}));
    CMainEngine& engine = Frame().GetEngine();
    ASSERT_TRUE(WaitFrames(3));
    std::vector<std::thread> watchdogs;
    // Three threads report a stall at about the same time, as the threads of one stuck engine
    // would. The joins make sure that the three calls are over before anything is checked.
    for (int i = 0; i < 3; i++) watchdogs.emplace_back([&engine] { engine.OnStall(nullptr); });
    for (std::thread& t : watchdogs) t.join();
    // The test has not handled events since the threads started, so a message at this point could
    // have come from none but one of them.
    EXPECT_TRUE(m_Messages.Get().empty()) << "nothing is shown on the engine threads";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_Messages.Get().empty(); }, 5000));
    QCoreApplication::processEvents();  // any further stall event was posted before the joins
    EXPECT_EQ(m_Messages.All(), "Engine stalled.|");
    EXPECT_TRUE(engine.IsRunning());
    // The restart begins a new count, so a later stall would be the first of its run again and
    // would be shown.
    EXPECT_EQ(engine.GetStallCount(), 0) << "a new run";
    EXPECT_TRUE(WaitFrames(3));
}

TEST_F(AppTest, SpacePausesAndShiftSpaceStepsOneFrame)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(WaitFrames(3));
    // Step has a meaning just while the engine is paused and is off until then.
    EXPECT_FALSE(Frame().GetAction(ID_WINDOW_STEP)->isEnabled());
    QTest::keyClick(&Frame(), Qt::Key_Space);
    ASSERT_TRUE(Frame().GetEngine().IsPaused());
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_PAUSE), "PAUSE");
    EXPECT_TRUE(Frame().GetAction(ID_WINDOW_PAUSE)->isChecked());
    // Paused, the counter stands still, so the step must add exactly one. It is compared right
    // after the key, without waiting: the step has made its frame by the time the command returns.
    const uint32_t frames = Frame().GetRenderer().GetFrameCount();
    QTest::keyClick(&Frame(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(Frame().GetRenderer().GetFrameCount(), frames + 1);
    QTest::keyClick(&Frame(), Qt::Key_Space);
    EXPECT_FALSE(Frame().GetEngine().IsPaused());
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_PAUSE), "");
    EXPECT_TRUE(WaitFrames(3));
}

TEST_F(AppTest, CtrlF11EntersFullScreenAndEscOnTheOutputLeaves)
{
    ASSERT_TRUE(Start({kDemo}));
    QTest::keyClick(&Frame(), Qt::Key_F11, Qt::ControlModifier);
    ASSERT_TRUE(Frame().IsFullScreen());
    EXPECT_FALSE(Frame().GetAction(ID_FILE_NEW)->isEnabled()) << "only the full-screen keys work";
    EXPECT_TRUE(Frame().GetAction(ID_WINDOW_PAUSE)->isEnabled());
    // The keys go to the output window, which in full screen is what the user has in front, and
    // must still reach the main window's commands: Space to pause and Escape to leave.
    QTest::keyClick(Frame().GetOutputWnd(), Qt::Key_Space);
    EXPECT_TRUE(Frame().GetEngine().IsPaused()) << "Space reaches the commands from the output window";
    QTest::keyClick(Frame().GetOutputWnd(), Qt::Key_Escape);
    EXPECT_FALSE(Frame().IsFullScreen());
    EXPECT_TRUE(Frame().GetAction(ID_FILE_NEW)->isEnabled());
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(AppTest, FullScreenFlagInAnyFormEntersFullScreenAtStart)
{
    ASSERT_TRUE(Start({kDemo, "-FullScreen"}));
    EXPECT_TRUE(Frame().IsFullScreen());
    Frame().FullScreen(false);
}

// The flag is a slash or a dash and then exactly this word in any case. The last rows come near it
// without being it: two dashes, a shortened or lengthened word, no sign at all, and a path that
// happens to end in the word. The file name comes first in each row and must survive what follows
// it, flag or not.
TEST(CmdLineInfoTest, FullScreenFlagWithSlashOrDashInAnyCase)
{
    const struct {
        const char* Param;
        bool FullScreen;
    } cases[] = {
        {"/fullscreen", true}, {"-fullscreen", true}, {"/FullScreen", true}, {"-FULLSCREEN", true},
        {"-fullScreen", true}, {"--fullscreen", false}, {"/full", false}, {"fullscreen", false},
        {"-fullscreenx", false}, {"/tmp/fullscreen", false},
    };
    for (const auto& c : cases) {
        CVantorApp::CMyCmdLineInfo info;
        info.Parse({"a.vtp", c.Param});
        EXPECT_EQ(info.m_FullScreen, c.FullScreen) << c.Param;
        EXPECT_EQ(info.m_FileName, "a.vtp") << c.Param;
    }
    CVantorApp::CMyCmdLineInfo path;
    path.Parse({"/fullscreen", "/home/a.vtp"});
    EXPECT_TRUE(path.m_FullScreen);
    EXPECT_EQ(path.m_FileName, "/home/a.vtp") << "an absolute path is a file, not a flag";
    CVantorApp::CMyCmdLineInfo info;
    // An unknown flag after a known one must neither undo it nor be taken for a file.
    info.Parse({"-fullscreen", "-other"});
    EXPECT_TRUE(info.m_FullScreen) << "a later unknown flag keeps full screen";
    EXPECT_EQ(info.m_LastFlag, -1);
    EXPECT_TRUE(info.m_FileName.isEmpty());
}

// Three kinds of failure are kept apart. A file that cannot be read as a project, and one that is
// not there, are refused and the open project stays. A project that reads well but holds a plugin
// that fails is opened all the same, with the rest of its plugins.
TEST_F(AppTest, BadFilesGiveMessagesAndThePreviousStateStays)
{
    const std::string demo = ReadDemo();
    // The demo with its blur replaced by a plugin whose initialise fails.
    std::string initFails = demo;
    // Replaces the 9 characters of "Blur.so" and its quotes, so the project stays well formed and
    // just the plugin is at fault.
    initFails.replace(initFails.find("\"Blur.so\""), 9, "\"" VANTOR_TEST_PLUGIN_DIR "/InitFails.so\"");
    const QString truncated = WriteFile("truncated.vtp", demo.substr(0, demo.size() / 2));
    const QString garbage = WriteFile("garbage.vtp", "this is not a project\n");
    // The literal is split after \x7f because the E would be read as one more hex digit. The
    // length of 8 is given because the text holds null bytes, at which a plain C string would end.
    const QString binary = WriteFile("binary.vtp", std::string("\x7f" "ELF\0\0\1\2", 8));
    const QString failing = WriteFile("initfails.vtp", initFails);

    ASSERT_TRUE(Start({kDemo}));
    for (const QString& bad : {truncated, garbage, binary}) {
        // A catcher for each file, so that the texts checked below belong to this file alone.
        CMessageCatcher messages;
        EXPECT_FALSE(Frame().GetDoc().OnOpenDocument(bad)) << bad.toStdString();
        const std::string all = messages.All();
        EXPECT_NE(all.find("Error reading project"), std::string::npos) << all;
        EXPECT_NE(all.find(bad.toStdString() + " has a bad format."), std::string::npos) << all;
        EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4) << "the open project stays";
        EXPECT_EQ(Frame().GetDoc().GetPathName(), QFileInfo(kDemo).absoluteFilePath());
    }
    {
        CMessageCatcher messages;
        const QString missing = m_Dir.filePath("missing.vtp");
        EXPECT_FALSE(Frame().GetDoc().OnOpenDocument(missing));
        EXPECT_EQ(messages.All(), missing.toStdString() + " was not found.|");
    }
    {
        CMessageCatcher messages;
        // Opening succeeds although one plugin failed: the message tells the user, and three of
        // the four plugins run.
        EXPECT_TRUE(Frame().GetDoc().OnOpenDocument(failing));
        const std::string all = messages.All();
        EXPECT_NE(all.find("InitFails.so"), std::string::npos) << "names the plugin: " << all;
        EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 3) << "the others still run";
        EXPECT_TRUE(WaitFrames(3));
    }
}

// On the command line a missing file ends the start itself, so Start is false; the same file
// opened from a running program costs no more than a message.
TEST_F(AppTest, CommandLineFileThatIsMissingEndsTheStartWithAMessage)
{
    const QString missing = m_Dir.filePath("nowhere.vtp");
    EXPECT_FALSE(Start({missing}));
    EXPECT_EQ(m_Messages.All(), missing.toStdString() + " was not found.|");
}

TEST_F(AppTest, SaveAndOpenGiveTheProjectBackAndClearTheModifiedFlag)
{
    ASSERT_TRUE(Start({kDemo}));
    CVantorDoc& doc = Frame().GetDoc();
    doc.SetModifiedFlag(true);
    const QString path = m_Dir.filePath("saved.vtp");
    ASSERT_TRUE(doc.DoSave(path));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);
    // Emptied in between, so that the four plugins and three routes found afterwards can have come
    // from nothing but the saved file.
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), 0);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    CFFProject project;
    Frame().GetProject(project);
    EXPECT_EQ(project.m_Route.GetSize(), 3);
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(AppTest, RecentProjectsAreKeptNewestFirstAndAGoneOneLeavesTheList)
{
    ASSERT_TRUE(Start({kDemo}));
    const QString saved = m_Dir.filePath("saved.vtp");
    // Saving puts the new path in front of the demo. Opening the demo again must move its old
    // entry to the front and not add a second one, which leaves the demo first and the saved file
    // second.
    ASSERT_TRUE(Frame().GetDoc().DoSave(saved));
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(kDemo));
    const QStringList expected = {QFileInfo(kDemo).absoluteFilePath(), saved};
    EXPECT_EQ(Frame().GetRecentFiles().GetList(), expected) << "the demo once, at the front";
    ASSERT_TRUE(Frame().close());
    m_App.reset();

    // Removed between the two runs: the list comes back as it was stored, with the missing file in
    // it. The entry goes when the user picks it and the file turns out to be missing, not before.
    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Frame().GetRecentFiles().GetList(), expected);
    QMenu* file = Frame().menuBar()->actions().first()->menu();
    // Sent by hand in place of opening the menu, so that the texts read below are those the user
    // would see.
    emit file->aboutToShow();
    QStringList texts;
    for (const QAction* a : file->actions())
        if (a->isVisible()) texts.append(a->text());
    EXPECT_TRUE(texts.contains("&1 demo.vtp") && texts.contains("&2 saved.vtp")) << texts.join(",").toStdString();
    EXPECT_FALSE(texts.contains("Recent File")) << "the placeholder gives way";
    // Index 1 is the removed file. After it has left the list the demo is still at index 0, which
    // the last call opens.
    Frame().OpenRecentFile(1);
    EXPECT_EQ(m_Messages.All(), saved.toStdString() + " was not found.|");
    EXPECT_EQ(Frame().GetRecentFiles().GetList(), QStringList{expected[0]});
    Frame().OpenRecentFile(0);
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
}

// Counts how many wait cursors are in force: one that is not taken back would stay on the screen
// for the rest of the run. Tried after loading, after an empty batch, inside a batch, after it,
// and after an edit outside any batch.
TEST_F(AppTest, EveryEditAndBatchEndsItsWaitCursor)
{
    ASSERT_TRUE(Start({kDemo}));
    CMainEngine& engine = Frame().GetEngine();
    EXPECT_EQ(CVantorApp::GetWaitCount(), 0) << "after loading the project";
    { CEngine::CBatchScope nothing(engine); }
    EXPECT_EQ(CVantorApp::GetWaitCount(), 0) << "a batch without an edit";
    {
        // The scope's end is what closes the batch, so the inner braces matter: inside them the
        // cursor is on, and the count must be back at 0 right after them.
        CEngine::CBatchScope batch(engine);
        ASSERT_TRUE(engine.InsertEmpty(0));
        EXPECT_EQ(CVantorApp::GetWaitCount(), 1) << "inside the batch";
        ASSERT_TRUE(engine.DeletePlugin(0));
    }
    EXPECT_EQ(CVantorApp::GetWaitCount(), 0);
    ASSERT_TRUE(engine.InsertEmpty(0));
    EXPECT_EQ(CVantorApp::GetWaitCount(), 0) << "a single edit";
    EXPECT_TRUE(engine.IsRunning());
}

// Answers the next message box with the given button.
void AnswerNextBox(QMessageBox::StandardButton button)
{
    // To be called before the step that brings up the box, because that step does not return until
    // the box is answered. The box must have the given button.
    OnNextDialog<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
}

// A plugin that crashes, or stays inside one call for the frame time-out, while the project
// plays is turned off with one message, without a question: the output goes on, a second chain
// into the same mixer keeps making frames, and the project is not changed.
class MisbehavingPluginTest : public AppTest {
protected:
    // Sourcelet then plugin (chain A) into Crossfade's input 1, Sourcelet then Invert
    // (chain B) into its input 0, with the plugin on threads threads.
    QString WriteProject(const QString& plugin, int threads)
    {
        // Writes the project as text. The slots are numbered in the order of plugs, 0 to 4, with
        // the plugin under test in slot 1 and Crossfade in slot 4. A route line names source,
        // target and input: "3 4 0" leads Invert to input 0 and "1 4 1" the tested plugin to input
        // 1. With threads at 3 the last line is "1 3", three threads for slot 1; with 1 no line is
        // written for it.
        const std::string dir = VANTOR_PLUGIN_DIR;
        const std::string plugs[] = {dir + "/Sourcelet.so", plugin.toStdString(), dir + "/Sourcelet.so",
                                     dir + "/Invert.so", dir + "/Crossfade.so"};
        std::string text = "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t5\nFFCurSel\t0\nFFSpeed\t1\n";
        for (const std::string& p : plugs) text += "FFPlug\t0\t0\t\"" + p + "\"\n";
        text += "MidiAssigns\t0\nRoutes\t2\n3\t4\t0\n1\t4\t1\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\n";
        text += threads > 1 ? "LoadBal\t1\n1\t" + std::to_string(threads) + "\n" : "LoadBal\t0\n";
        return WriteFile("chains.vtp", text);
    }
    // Starts the project with vetting off (it would refuse the plugin) and the time-out given.
    void StartProject(const QString& project, int timeoutMs)
    {
        COptionsInfo options;
        // Reads the stored options first, so that writing them back changes none but the vetting.
        options.ReadSettings();
        options.m_PluginVetting = false;
        options.WriteSettings();
        ASSERT_TRUE(Start({project}));
        Frame().GetEngine().SetFrameTimeout(timeoutMs);
        ASSERT_EQ(Frame().GetEngine().GetPluginCount(), 5);
    }
    // Counts the questions that come up, and answers them.
    void CountQuestions()
    {
        // A message box runs its own event loop inside the call that shows it, in which this timer
        // keeps ticking. A question that should not come is thus counted and clicked away within
        // about 10 ms, and the test fails on the count where it would otherwise hang.
        m_Answer.setInterval(10);
        QObject::connect(&m_Answer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            m_Questions++;
            box->buttons().first()->click();
        });
        m_Answer.start();
    }
    // After the message: both chains and the output go on, and nothing else was said.
    void ExpectBothChainsGoOn(CMessageCatcher& messages, const std::string& messageRegex)
    {
        // Waits for the message first and then lets some frames pass, so that a second message
        // would have time to arrive. Slot 3 is Invert, the end of the second chain: its own
        // counter must rise by 30, since the output's counter alone would not show that this chain
        // still works.
        CMainEngine& engine = Frame().GetEngine();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Get().empty(); }, 20000));
        ASSERT_TRUE(WaitFrames(5));
        const uint32_t chainB = engine.GetStage(3)->GetFrameCount();
        EXPECT_TRUE(WaitFrames(30)) << "the output goes on";
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine.GetStage(3)->GetFrameCount() >= chainB + 30; }, 20000))
            << "the second chain goes on";
        // The expression has to match the joined text from start to end, so a second message fails
        // it.
        EXPECT_THAT(messages.All(), testing::MatchesRegex(messageRegex));
        EXPECT_TRUE(engine.GetStage(1)->IsCrashed());
        // The plugin is marked as crashed without setting the slot's bypass, which is part of the
        // project and would mark it modified.
        EXPECT_FALSE(engine.GetSlot(1)->GetBypass());
        EXPECT_TRUE(engine.IsRunning());
        EXPECT_FALSE(Frame().GetDoc().IsModified());
        EXPECT_EQ(m_Questions, 0);
    }

    QTimer m_Answer;
    int m_Questions = 0;
};

TEST_F(MisbehavingPluginTest, HungPluginIsTurnedOffOnceAndBothChainsGoOn)
{
    CountQuestions();
    // Once on one thread and once with three, because a plugin that hangs on a helper thread is
    // noticed on another path than one that hangs alone, and its frame number cannot be foretold
    // there.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        CMessageCatcher messages;
        StartProject(WriteProject(QString(VANTOR_TEST_PLUGIN_DIR) + "/HangAtFrame10.so", threads), 1000);
        // The stage's frame count: a frame that passed before the instance was made counts too,
        // and with helpers the stage has handed out frames beyond the stuck one.
        ExpectBothChainsGoOn(messages, threads == 1 ? "Plugin 'HangAtFrame10' stopped responding at frame 1[01] and was turned "
                                            "off\\. It keeps its thread and memory until the program ends\\.\\|"
                                          : "Plugin 'HangAtFrame10' stopped responding at frame [0-9]+ [^|]*\\|");
        // The program goes while this round's catcher still listens, so the next round starts with
        // a new program and a new catcher.
        m_App.reset();
    }
}

TEST_F(MisbehavingPluginTest, CrashingPluginIsTurnedOffOnceAndBothChainsGoOn)
{
    CountQuestions();
    for (const char* name : {"CrashAtFrame10", "DivideByZero", "Instance32"}) {
        SCOPED_TRACE(name);
        CMessageCatcher messages;
        // Five seconds are far more than these plugins need to fail, so that what ends them is the
        // crash and not the time-out.
        StartProject(WriteProject(QString(VANTOR_TEST_PLUGIN_DIR) + "/" + name + ".so", 1), 5000);
        ExpectBothChainsGoOn(messages, std::string("Plugin '") + name + "' crashed at frame [0-9]+ and was turned off\\.\\|");
        m_App.reset();
    }
}

// A plugin slower than the time-out in every call is stuck as far as the engine can tell: no
// question, the same message, and the project goes on without it.
TEST_F(MisbehavingPluginTest, PluginSlowerThanTheTimeOutIsTurnedOffWithoutAQuestion)
{
    CountQuestions();
    // The time-out of 300 ms lies below the 500 ms that the plugin is made to take for a frame.
    StartProject(WriteProject(QString(VANTOR_TEST_PLUGIN_DIR) + "/SlowPlugin.so", 1), 300);
    ASSERT_TRUE(Frame().GetEngine().GetStage(1)->SetValue(0, 5));  // 500 ms a frame
    // Setting the parameter above was an edit and marked the project. Cleared here, because the
    // check below wants to see that turning the plugin off does not mark it.
    Frame().GetDoc().SetModifiedFlag(false);
    ExpectBothChainsGoOn(m_Messages, "Plugin 'SlowPlugin' stopped responding at frame [0-9]+ and was turned off\\.[^|]*\\|");
}

// The threads of this process by name, less Qt's global pool, whose idle
// threads expire in their own time.
QStringList ThreadNames()
{
    // Linux lists a process's threads as folders under /proc/self/task, each with the thread's
    // name in "comm". A thread may end between the listing and the opening of its file and is then
    // left out. The kernel cuts names to 15 characters, which the pool's name just fits. Sorted,
    // because the folders are named by thread number and two runs have different numbers.
    QStringList names;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/comm");
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(f.readAll().trimmed());
        if (name != "Thread (pooled)") names.append(name);
    }
    names.sort();
    return names;
}

// The exit joins every thread the program started: the engine's, the
// renderer's, the timers'.
TEST_F(AppTest, ExitLeavesNoThreadBehind)
{
    {  // the display's own threads (software OpenGL) come with the first window
        // A first complete run, thrown away: what the display's libraries start with it stays for
        // the life of the process and belongs to the state the second run is compared with.
        ASSERT_TRUE(Start({kDemo}));
        ASSERT_TRUE(WaitFrames(2));
        ASSERT_TRUE(Frame().close());
        m_App->ExitInstance();
        m_App.reset();
    }
    const QStringList before = ThreadNames();
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(WaitFrames(2));
    // Makes sure that the program did start threads, since otherwise the comparison at the end
    // would hold without proving anything.
    EXPECT_GT(ThreadNames().size(), before.size() + 4);
    ASSERT_TRUE(Frame().close());
    m_App->ExitInstance();
    m_App.reset();
    // A joined thread may still be leaving the process table for a moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadNames() == before; }, 5000))
        << ThreadNames().join(",").toStdString() << " for " << before.join(",").toStdString();
}

TEST_F(AppTest, ClosingAModifiedProjectAsksAndCancelKeepsTheWindow)
{
    ASSERT_TRUE(Start({kDemo}));
    // Set once for both closes: the one that was cancelled must leave the flag as it was, or the
    // second close would not ask.
    Frame().GetDoc().SetModifiedFlag(true);
    AnswerNextBox(QMessageBox::Cancel);
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    AnswerNextBox(QMessageBox::No);
    EXPECT_TRUE(Frame().close());
}

// The plugin files of the slots, which the New that was cancelled must leave.
QStringList SlotPaths(CMainEngine& engine)
{
    // An empty slot gives an empty string and keeps its place, so two lists are equal just when
    // the same files are in the same slots.
    QStringList paths;
    for (int i = 0; i < engine.GetSlotCount(); i++)
        paths.append(engine.GetStage(i) ? QString::fromStdString(engine.GetStage(i)->GetPath()) : QString());
    return paths;
}

// Every kind of edit marks the project modified, at the engine, whichever
// view makes it: the title shows it, and New asks first.
TEST_F(AppTest, EveryEditMarksTheProjectAndNewAnsweredCancelKeepsIt)
{
    ASSERT_TRUE(Start({kDemo}));
    CMainEngine& engine = Frame().GetEngine();
    const QString invert = QString(VANTOR_PLUGIN_DIR) + "/Invert.so";
    tagMIDI_INFO midi;
    midi.Event = MIDI_EVENT_CTRL;
    midi.Ctrl = 7;
    // Each row carries out one edit and returns whether the edit itself worked. A row that fails
    // there is reported as a failed edit and not as a missing mark.
    const struct {
        const char* Name;
        std::function<bool()> Edit;
    } cases[] = {
        {"drop a plugin", [&] { Frame().DropFiles(-1, {invert}); return engine.GetSlotCount() == 5; }},
        {"load a plugin into a slot", [&] { return engine.LoadPlugin(1, invert.toStdString()); }},
        {"insert an empty slot", [&] { return engine.InsertEmpty(0); }},
        {"delete a slot", [&] { return engine.DeletePlugin(0); }},
        {"move a slot", [&] { return engine.MovePlugin(0, 2); }},
        {"bypass", [&] { engine.SetBypass(1, true); return true; }},
        {"solo", [&] { return engine.Solo(2); }},
        {"parameter value", [&] { return engine.GetStage(0)->SetValue(0, 0.3f); }},
        {"modulation", [&] { return engine.GetStage(1)->SetModEnable(0, true); }},
        {"waveform", [&] { return engine.GetStage(1)->SetModWave(0, 3); }},
        {"modulation range", [&] { return engine.GetStage(1)->SetModRange(0, 0.2f, 0.4f); }},
        {"master speed", [&] { return engine.SetMasterSpeed(2); }},
        {"route", [&] { return engine.GetSlot(3)->SetInputSource(1, 1); }},
        {"MIDI assignment", [&] { return engine.AssignMidi(0, 0, PROP_VALUE, midi); }},
        {"metaparameter", [&] { return engine.CreateMetaparm(0, 0, PROP_VALUE) >= 0; }},
    };
    CVantorDoc& doc = Frame().GetDoc();
    for (const auto& c : cases) {
        // Opened anew for each row, over the modified project of the row before, so that an edit
        // starts from an unmarked demo and a mark cannot have come from elsewhere.
        ASSERT_TRUE(doc.OnOpenDocument(kDemo)) << c.Name;
        ASSERT_FALSE(doc.IsModified()) << c.Name;
        EXPECT_EQ(Frame().windowHandle()->title(), "demo.vtp - Vantor");
        ASSERT_TRUE(c.Edit()) << c.Name;
        EXPECT_TRUE(doc.IsModified()) << c.Name;
        EXPECT_EQ(Frame().windowHandle()->title(), "demo.vtp* - Vantor") << c.Name;
        const QStringList before = SlotPaths(engine);
        // The answer is prepared before New is triggered, which returns after the question. Cancel
        // has to leave slots, mark and path as the edit made them.
        AnswerNextBox(QMessageBox::Cancel);
        Frame().GetAction(ID_FILE_NEW)->trigger();
        EXPECT_EQ(SlotPaths(engine), before) << c.Name;
        EXPECT_TRUE(doc.IsModified()) << c.Name;
        EXPECT_EQ(doc.GetPathName(), QFileInfo(kDemo).absoluteFilePath()) << c.Name;
    }
    // The project is still marked from the last row, so New asks here too. No gives the changes up
    // and leaves an empty, unmarked project.
    AnswerNextBox(QMessageBox::No);
    Frame().GetAction(ID_FILE_NEW)->trigger();
    EXPECT_EQ(engine.GetSlotCount(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(AppTest, MenuHoldsEveryCommandAndThoseNotBuiltAreDisabled)
{
    ASSERT_TRUE(Start({}));
    // The states are those of an empty project that is not paused: there is nothing to export or
    // to undo, and no frame to step to. The keys are compared as key sequences, so the spelling in
    // the table need not be that of the menu.
    const struct {
        int Cmd;
        const char* Key;
        bool Enabled;
    } cases[] = {
        {ID_FILE_NEW, "Ctrl+N", true}, {ID_FILE_OPEN, "Ctrl+O", true}, {ID_FILE_EXPORT, "Ctrl+E", false},
        {ID_EDIT_UNDO, "Ctrl+Z", false}, {ID_EDIT_INSERT_EMPTY, "Alt+Ins", true},
        {ID_FILE_JOB_CONTROL, "F4", true}, {ID_VIEW_MASTER, "Shift+M", true}, {ID_EDIT_OPTIONS, "Shift+O", true},
        {ID_WINDOW_FULL_SCREEN, "Ctrl+F11", true}, {ID_WINDOW_PAUSE, "Space", true},
        {ID_WINDOW_STEP, "Shift+Space", false}, {ID_HELP_FINDER, "F1", true}, {ID_CANCEL_MODE, "Esc", true},
    };
    for (const auto& c : cases) {
        QAction* a = Frame().GetAction(c.Cmd);
        ASSERT_NE(a, nullptr) << c.Cmd;
        EXPECT_EQ(a->shortcut(), QKeySequence(c.Key)) << c.Cmd;
        EXPECT_EQ(a->isEnabled(), c.Enabled) << c.Cmd;
    }
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->shortcuts().size(), 2);
    EXPECT_EQ(Frame().GetAction(ID_PLUGIN_INPUT)->text(), "Input");
}

TEST_F(AppTest, DroppedPluginsGoAfterTheLastSlotAndAProjectEndsTheList)
{
    ASSERT_TRUE(Start({}));
    const QString dir = VANTOR_PLUGIN_DIR;
    // The index -1 stands for a drop that hits no slot: the files are added at the end, in their
    // order. Dropped on a slot, as below with index 1, a plugin takes the place of the one in it
    // and the number of slots stays.
    Frame().DropFiles(-1, {dir + "/Sourcelet.so", dir + "/Blur.so"});
    ASSERT_EQ(Frame().GetEngine().GetPluginCount(), 2);
    EXPECT_NE(Frame().GetEngine().GetPluginName(1).find("Blur"), std::string::npos);
    Frame().DropFiles(1, {dir + "/Trail.so"});
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), 2) << "a plugin dropped on a slot replaces it";
    EXPECT_NE(Frame().GetEngine().GetPluginName(1).find("Trail"), std::string::npos);
    EXPECT_TRUE(Frame().GetDoc().IsModified()) << "drops are edits";
    AnswerNextBox(QMessageBox::No);  // the plugins dropped so far are not saved
    // The first plugin is loaded, then the project replaces all there was, after the question
    // prepared above. The plugin behind the project is not loaded, or there would be five slots.
    Frame().DropFiles(-1, {dir + "/Blur.so", kDemo, dir + "/Blur.so"});
    EXPECT_EQ(Frame().GetDoc().GetPathName(), QFileInfo(kDemo).absoluteFilePath());
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), 4) << "the demo, and nothing after it";
    EXPECT_EQ(m_Messages.All(), "");
}

// A plugin that crashes is refused at its first load, with its message, while the output goes
// on; with the first try turned off in the options it loads, crashes at its 10th frame and is
// turned off with one message, and the output still goes on without the project changing.
TEST_F(AppTest, CrashingPluginIsRefusedOrTurnedOffWhileTheOutputGoesOn)
{
    const QString crash = m_Dir.filePath("Crash.so");
    // Copied under a name of its own, to show that the refusal names the file as it was dropped.
    // The message of the second run names the plugin as it calls itself, not its file.
    ASSERT_TRUE(QFile::copy(QString(VANTOR_TEST_PLUGIN_DIR) + "/CrashAtFrame10.so", crash));
    const QString dir = VANTOR_PLUGIN_DIR;
    ASSERT_TRUE(Start({}));
    Frame().DropFiles(-1, {dir + "/Sourcelet.so", crash});
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_Messages.Get().empty(); }, 5000));
    EXPECT_EQ(m_Messages.All(), "Can't load plugin '" + crash.toStdString() +
                                    "'. Its first test run crashed in processFrame with signal SIGSEGV "
                                    "(Segmentation fault) at address 0x0.|");
    EXPECT_TRUE(WaitFrames(5));
    // The first program ends before the options are changed, since a run reads them when it
    // starts.
    m_App.reset();

    COptionsInfo options;
    options.ReadSettings();
    options.m_PluginVetting = false;
    options.WriteSettings();
    CMessageCatcher messages;
    ASSERT_TRUE(Start({}));
    Frame().DropFiles(-1, {dir + "/Sourcelet.so", crash});
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 2);
    // The drop was an edit and may have marked the project already, so the state is taken here and
    // compared after the crash.
    const bool modified = Frame().GetDoc().IsModified();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Get().empty(); }, 5000));
    EXPECT_TRUE(WaitFrames(20));
    // The stage's frame count, not the plugin's calls: a frame that passed before the
    // instance was made counts too.
    EXPECT_THAT(messages.All(), testing::MatchesRegex("Plugin 'CrashAtFrame10' crashed at frame 1[01] and was turned off\\.\\|"));
    EXPECT_EQ(Frame().GetDoc().IsModified(), modified);
}

// Accepts the next file dialog with the given file.
void AnswerNextFileDialog(const QString& path)
{
    // The accept of a file dialog is protected, but it is a slot, which the meta-object system can
    // call by its name.
    OnNextDialog<QFileDialog>([path](QFileDialog* dlg) {
        dlg->selectFile(path);
        QMetaObject::invokeMethod(dlg, "accept");
    });
}

TEST_F(AppTest, ExportWritesTheFrameOnShowAndTheFolderIsRemembered)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(WaitFrames(3));
    const QString path = m_Dir.filePath("frame.bmp");
    AnswerNextFileDialog(path);
    Frame().GetAction(ID_FILE_EXPORT)->trigger();
    // A bitmap file has 54 bytes of headers before its pixels. At 320 pixels of 3 bytes a row has
    // 960 bytes, a multiple of 4, so no row is padded: 54 + 230400 = 230454.
    EXPECT_EQ(QFileInfo(path).size(), 54 + 320 * 240 * 3);
    EXPECT_FALSE(Frame().GetEngine().IsPaused()) << "the export pauses only while it writes";
    // The folder is looked up in the settings after the window has closed and the program has
    // gone, which is when a next run would need it.
    ASSERT_TRUE(Frame().close());
    m_App.reset();
    EXPECT_EQ(CPersist::GetString(CPersist::SETTINGS, "ExportFolder"), QFileInfo(path).absolutePath());
    EXPECT_EQ(m_Messages.All(), "");
}

// Paused, the output holds a still; a project opened then shows and exports
// its own first frame, and New leaves nothing to show.
TEST_F(AppTest, ProjectOpenedWhilePausedReplacesTheStill)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(WaitFrames(3));
    ASSERT_TRUE(Frame().PauseEngine(true));
    CRenderer& renderer = Frame().GetRenderer();
    // A copy of the still, taken before the other project is opened and compared with the new one
    // afterwards.
    const CArrayEx<uint8_t> demoStill = renderer.GetStill();
    ASSERT_FALSE(demoStill.IsEmpty());
    auto ReadBytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(Frame().ExportFrame(m_Dir.filePath("demo.bmp")));
    const QByteArray demoExport = ReadBytes(m_Dir.filePath("demo.bmp"));
    // Cuts the demo down to its first plugin. The counts, the plugin lines, the routes and the
    // selection have to agree, so four places change: "FFPlugins 4" becomes 1, the lines from Blur
    // up to the MIDI section go, the routes up to the metaplugin section become none, and the
    // selection moves from slot 3 to slot 0.
    std::string other = ReadDemo();
    other.replace(other.find("FFPlugins\t4"), 11, "FFPlugins\t1");
    other.erase(other.find("FFPlug\t1\t0\t\"Blur.so\""), other.find("MidiAssigns") - other.find("FFPlug\t1\t0\t\"Blur.so\""));
    other.replace(other.find("Routes\t3"), other.find("Metaplug") - other.find("Routes\t3"), "Routes\t0\n");
    other.replace(other.find("FFCurSel\t3"), 10, "FFCurSel\t0");
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(WriteFile("source.vtp", other))) << other;
    EXPECT_TRUE(Frame().GetEngine().IsPaused());
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 1);
    const CArrayEx<uint8_t> sourceStill = renderer.GetStill();
    // The same size means that the difference found next lies in the picture and not in the
    // frame's format.
    ASSERT_EQ(sourceStill.GetSize(), demoStill.GetSize());
    EXPECT_NE(sourceStill, demoStill);
    const QString path = m_Dir.filePath("frame.bmp");
    ASSERT_TRUE(Frame().ExportFrame(path));
    EXPECT_NE(ReadBytes(path), demoExport) << "the export is the still on show";
    // A new project has no plugin and so no frame: the still must be gone, and an export must fail
    // with its message and not write the picture of the project before.
    ASSERT_TRUE(Frame().GetDoc().OnNewDocument());
    EXPECT_TRUE(renderer.GetStill().IsEmpty());
    EXPECT_FALSE(Frame().ExportFrame(path));
    EXPECT_EQ(m_Messages.All(), FormatStr(IDS_CANT_EXPORT_FRAME, path.toStdString()) + "|");
}

void ClickButton(QDialog* dlg, const QString& text)
{
    // Looks for the exact text and clicks the first button that has it. If there is none the test
    // is marked as failed here, which names the text that was looked for.
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

class MissingFilesTest : public AppTest {
protected:
    // The demo with its blur at paths that do not exist.
    QString WriteMissing(const std::string& blurPath, const std::string& trailPath = "Trail.so")
    {
        // The lengths 9 and 10 are those of the two names with their quotes. The second path has
        // the original name as its default, so that just the blur is missing unless a test asks
        // for more.
        std::string text = ReadDemo();
        text.replace(text.find("\"Blur.so\""), 9, "\"" + blurPath + "\"");
        text.replace(text.find("\"Trail.so\""), 10, "\"" + trailPath + "\"");
        return WriteFile("missing.vtp", text);
    }
};

TEST_F(MissingFilesTest, ProceedLoadsWithTheMissingSlotEmptyAndCancelKeepsTheProject)
{
    ASSERT_TRUE(Start({kDemo}));
    const QString missing = WriteMissing("NoSuchBlur.so");
    // Cancel comes first, so that there is still an open project that it must keep. Then the same
    // file is opened with Proceed, which gives up the missing plugin: four slots, three plugins,
    // and no message, since an emptied path is not tried.
    OnNextDialog<CMissingFilesDlg>([](CMissingFilesDlg* dlg) { ClickButton(dlg, "Cancel"); });
    EXPECT_FALSE(Frame().GetDoc().OnOpenDocument(missing));
    EXPECT_EQ(Frame().GetDoc().GetPathName(), QFileInfo(kDemo).absoluteFilePath());
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);

    OnNextDialog<CMissingFilesDlg>([](CMissingFilesDlg* dlg) { ClickButton(dlg, "Proceed"); });
    EXPECT_TRUE(Frame().GetDoc().OnOpenDocument(missing));
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), 4);
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 3);
    EXPECT_EQ(Frame().GetDoc().m_PlugInfo[1].m_Path, "") << "the missing path is emptied";
    EXPECT_EQ(m_Messages.All(), "") << "no plugin error for a slot left empty";
}

TEST_F(MissingFilesTest, ReplacedByHandOrFoundByASearchOfAFolder)
{
    ASSERT_TRUE(Start({}));
    // A plugin under a name that the bundled folder does not have.
    const QString found = m_Dir.filePath("sub/Blurry.so");
    ASSERT_TRUE(QDir().mkpath(m_Dir.filePath("sub")));
    ASSERT_TRUE(QFile::copy(QString(VANTOR_PLUGIN_DIR) + "/Blur.so", found));
    // The second dialog opens out of the first, inside the click, so its answer is prepared in the
    // first one's handler before the button is pressed.
    OnNextDialog<CMissingFilesDlg>([found](CMissingFilesDlg* dlg) {
        OnNextDialog<CReplaceFilesDlg>([found](CReplaceFilesDlg* replace) {
            ASSERT_EQ(replace->GetRowCount(), 1);
            replace->Replace(0, found);
            replace->accept();
        });
        ClickButton(dlg, "Open Dialog...");
    });
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(WriteMissing("/nowhere/Blurry.so")));
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);

    // Two missing paths of one name in other folders and cases, both found
    // by one search, which reports from its own thread.
    const QString dir = m_Dir.path();
    OnNextDialog<CMissingFilesDlg>([dir](CMissingFilesDlg* dlg) {
        OnNextDialog<CReplaceFilesDlg>([dir](CReplaceFilesDlg* replace) {
            ASSERT_EQ(replace->GetRowCount(), 2);
            EXPECT_TRUE(replace->Search(dir));
            EXPECT_FALSE(replace->IsPending(0));
            EXPECT_FALSE(replace->IsPending(1));
            replace->accept();
        });
        ClickButton(dlg, "Open Dialog...");
    });
    // Both paths differ from the file's real name in case and folder, so the search has to go by
    // the name alone and without regard to case. One find fills both rows.
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(WriteMissing("/nowhere/a/BLURRY.so", "/nowhere/b/blurry.so")));
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    EXPECT_EQ(Frame().GetDoc().m_PlugInfo[1].m_Path, found.toStdString());
    EXPECT_EQ(Frame().GetDoc().m_PlugInfo[2].m_Path, found.toStdString());
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(MissingFilesTest, ReportModeListsEveryMissingFile)
{
    ASSERT_TRUE(Start({}));
    // A project built by hand with one missing plugin, one missing clip and a video path that
    // exists; the demo serves there as some file that is present. The report must name the two
    // that are missing, in slot order, in one message, and leave out the empty paths.
    CFFProject project;
    project.m_PlugInfo.SetSize(2);
    project.m_PlugInfo[0].m_Path = "/nowhere/A.so";
    project.m_PlugInfo[1].m_ClipPath = "/nowhere/clip.avi";
    project.m_VideoPath = kDemo.toStdString();
    EXPECT_FALSE(Frame().GetDoc().CheckMissingFiles(project, CVantorDoc::CMF_REPORT));
    EXPECT_EQ(m_Messages.All(), "Missing files:\n/nowhere/A.so\n/nowhere/clip.avi|");
}

TEST_F(AppTest, OptionsTurningTheSaveChangesWarningOffClearTheModifiedFlag)
{
    ASSERT_TRUE(Start({kDemo}));
    Frame().GetDoc().SetModifiedFlag(true);
    // With the warning off nobody would be asked about changes any more, so the mark that leads to
    // the question has to go as soon as the options are accepted.
    OnNextDialog<COptionsDlg>([](COptionsDlg* dlg) {
        QCheckBox* warn = dlg->findChild<QCheckBox*>("SaveChgsWarn");
        ASSERT_NE(warn, nullptr);
        ASSERT_TRUE(warn->isChecked());
        warn->setChecked(false);
        dlg->accept();
    });
    Frame().GetAction(ID_EDIT_OPTIONS)->trigger();
    EXPECT_FALSE(Frame().GetDoc().IsModified());
    EXPECT_EQ(Frame().GetOptions().SaveChgsWarn, 0);
    EXPECT_TRUE(Frame().GetEngine().IsRunning());
}

// A stored bar state made by a window with the given bars, bar 3 shown.
void StoreBarState(const QStringList& bars)
{
    // Any main window can make such a state, because Qt finds docks by their object names. The
    // names are stored in front of the state, which is what allows a check for unknown ones before
    // the state is used. The whole is stored as base64, since the setting is a text.
    QMainWindow other;
    for (const QString& name : bars) {
        auto* dock = new QDockWidget(name, &other);
        dock->setObjectName(name);
        other.addDockWidget(Qt::LeftDockWidgetArea, dock);
        dock->setVisible(name == "Bar3");
    }
    QByteArray stored;
    QDataStream out(&stored, QIODevice::WriteOnly);
    out << bars << other.saveState();
    CPersist::WriteString(CPersist::SETTINGS, CMainFrame::BAR_STATE, QString::fromLatin1(stored.toBase64()));
}

TEST_F(AppTest, SavedBarStateNamingAnUnknownBarIsIgnored)
{
    QStringList bars;
    for (int i = 0; i < CMainFrame::BARS; i++) bars.append(CMySizingControlBar::GetBarName(i));
    // The first start shows that a state stored this way is taken, with bar 3 visible. The second
    // differs from it by one more name, so if that one is ignored the reason can be nothing but
    // the unknown bar.
    StoreBarState(bars);
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(Frame().GetBar(3)->isVisibleTo(&Frame())) << "a state of known bars is restored";
    m_App.reset();

    StoreBarState(bars + QStringList{"Bar99"});
    ASSERT_TRUE(Start({}));
    for (int i = 0; i < CMainFrame::BARS; i++) {
        EXPECT_FALSE(Frame().GetBar(i)->isVisibleTo(&Frame())) << i;
        EXPECT_EQ(Frame().dockWidgetArea(Frame().GetBar(i)), CMainFrame::m_BarInfo[i].DefaultSide) << i;
    }
}

TEST_F(AppTest, OutputWindowStartsShownAndItsVisibilityIsKept)
{
    // The first start has no stored placement and shows the defaults. Shift+U then hides the
    // window, and the second start has to find it hidden, with the menu's check mark in step.
    ASSERT_TRUE(Start({}));
    COutputWindow* output = Frame().GetOutputWnd();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(output));
    EXPECT_EQ(output->title(), "Output");
    EXPECT_EQ(output->geometry().topLeft(), QPoint(100, 100));
    EXPECT_TRUE(Frame().GetAction(ID_VIEW_OUTPUT)->isChecked());
    QTest::keyClick(&Frame(), Qt::Key_U, Qt::ShiftModifier);
    EXPECT_FALSE(output->isVisible());
    ASSERT_TRUE(Frame().close());
    m_App.reset();
    ASSERT_TRUE(Start({}));
    EXPECT_FALSE(Frame().GetOutputWnd()->isVisible());
    EXPECT_FALSE(Frame().GetAction(ID_VIEW_OUTPUT)->isChecked());
}

// The first window, before any placement is stored, shows its whole menu
// bar, toolbar and status bar, with room for a view.
TEST_F(AppTest, FirstMainWindowShowsItsMenusToolbarAndEveryStatusPane)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    EXPECT_GE(Frame().height(), 300);
    const QRect all = Frame().rect();
    QMenuBar* menus = Frame().menuBar();
    // Hidden menus are passed over. An item's rectangle is relative to the menu bar and is moved
    // by the bar's position, to compare it with the window's own area.
    for (QAction* menu : menus->actions())
        if (menu->isVisible())
            EXPECT_TRUE(all.contains(menus->actionGeometry(menu).translated(menus->pos()))) << menu->text().toStdString();
    QToolBar* tools = Frame().findChild<QToolBar*>();
    ASSERT_NE(tools, nullptr);
    for (QAction* a : tools->actions())
        if (!a->isSeparator()) EXPECT_TRUE(tools->widgetForAction(a)->isVisible()) << a->text().toStdString();
    QStatusBar* status = Frame().statusBar();
    // Just the direct children of the status bar are counted, so labels inside other widgets are
    // not taken for panes. A pane narrower than its minimum hint would cut its text.
    const QList<QLabel*> panes = status->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(panes.size(), CMainFrame::STATUS_PANES);
    for (const QLabel* pane : panes) {
        EXPECT_TRUE(status->rect().contains(pane->geometry())) << pane->text().toStdString();
        EXPECT_GE(pane->width(), pane->minimumSizeHint().width()) << pane->text().toStdString();
    }
}

TEST_F(AppTest, BarsStartHiddenOnTheirSidesAndKeepTheirStateAcrossRuns)
{
    ASSERT_TRUE(Start({}));
    // Asked relative to the main window, so that a bar counts as hidden because it was hidden
    // itself and not because the window is not on the screen.
    for (int i = 0; i < CMainFrame::BARS; i++) EXPECT_FALSE(Frame().GetBar(i)->isVisibleTo(&Frame())) << i;
    EXPECT_EQ(Frame().GetBar(CMainFrame::BAR_MASTER)->windowTitle(), "Master");
    EXPECT_EQ(Frame().GetBar(CMainFrame::BAR_LOAD_BALANCE)->windowTitle(), "Load Balance");
    QTest::keyClick(&Frame(), Qt::Key_M, Qt::ShiftModifier);
    EXPECT_TRUE(Frame().GetBar(CMainFrame::BAR_MASTER)->isVisibleTo(&Frame()));
    EXPECT_TRUE(Frame().GetAction(ID_VIEW_MASTER)->isChecked());
    ASSERT_TRUE(Frame().close());
    m_App.reset();
    ASSERT_TRUE(Start({}));
    EXPECT_TRUE(Frame().GetBar(CMainFrame::BAR_MASTER)->isVisibleTo(&Frame()));
}

// Keys typed in a bar go to the main commands by where the focus is: an
// edit keeps its editing keys, a numeric edit gives up letters with Shift
// and Space, other widgets give up letters, Space and keys with Ctrl or
// Shift; function keys always go.
TEST_F(AppTest, KeysTypedInABarReachTheMainCommandsByWhereTheFocusIs)
{
    ASSERT_TRUE(Start({kDemo}));
    // Content given to a bar after it was made, as its owner will.
    auto* page = new QWidget;
    auto* plain = new QLineEdit(page);
    auto* numeric = new QLineEdit(page);
    numeric->setValidator(new QIntValidator(numeric));
    auto* spin = new QSpinBox(page);
    // The range leaves room for two digits, so that the value of 12 set before each key is a valid
    // one.
    spin->setRange(0, 99);
    auto* button = new QPushButton("Button", page);
    auto* layout = new QVBoxLayout(page);
    for (QWidget* w : std::initializer_list<QWidget*>{plain, numeric, spin, button}) layout->addWidget(w);
    CMySizingControlBar* bar = Frame().GetBar(CMainFrame::BAR_PATCH);
    bar->setWidget(page);
    bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }));

    CMySizingControlBar* master = Frame().GetBar(CMainFrame::BAR_MASTER);
    // What the commands under test change: Space pauses, Shift+M toggles
    // the master bar, F1 opens the manual.
    auto state = [&] { return std::tuple(Frame().GetEngine().IsPaused(), master->isVisible(), m_Urls.size()); };
    const struct {
        QWidget* Focus;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        bool Command;
        const char* Text;  // the edit's text after the key, "12" before it
    } cases[] = {
        {plain, Qt::Key_A, Qt::ControlModifier, false, "12"},
        {plain, Qt::Key_Space, Qt::NoModifier, false, "12 "},
        {plain, Qt::Key_M, Qt::ShiftModifier, false, "12M"},
        {plain, Qt::Key_F1, Qt::NoModifier, true, "12"},
        {numeric, Qt::Key_Space, Qt::NoModifier, true, "12"},
        {numeric, Qt::Key_M, Qt::ShiftModifier, true, "12"},
        {numeric, Qt::Key_5, Qt::NoModifier, false, "125"},
        {spin, Qt::Key_Space, Qt::NoModifier, true, "12"},
        {spin, Qt::Key_M, Qt::ShiftModifier, true, "12"},
        {button, Qt::Key_Space, Qt::NoModifier, true, nullptr},
        {button, Qt::Key_M, Qt::ShiftModifier, true, nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = c.Focus->metaObject()->className() + (" key " + QKeySequence(c.Key | c.Mods).toString()).toStdString();
        // The fields are set back before each row, so that a row's expected text does not depend
        // on the keys typed before it.
        plain->setText("12");
        numeric->setText("12");
        spin->setValue(12);
        c.Focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.Focus) << name;
        const auto before = state();
        QTest::keyClick(c.Focus, c.Key, c.Mods);
        // The state changes just when a command ran. Together with the text check this shows that
        // a key went to one side and not to both: Space in the numeric edit pauses and types
        // nothing, in the plain edit it types and does not pause.
        EXPECT_EQ(state() != before, c.Command) << name;
        if (auto* edit = qobject_cast<QLineEdit*>(c.Focus)) {
            EXPECT_EQ(edit->text().toUpper(), c.Text) << name;  // the test's Shift+M types "m"
        } else if (c.Focus == spin) {
            EXPECT_EQ(spin->text(), c.Text) << name;
        }
    }
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(plain->selectedText(), "12") << "Ctrl+A selects in the edit";
    // Ctrl+N means nothing to an edit, so it goes on to the main window even from a plain one,
    // while Ctrl+A above stayed in it.
    QTest::keyClick(plain, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 0) << "Ctrl+N makes a new project";
    EXPECT_EQ(plain->text(), "12");

    // A floating bar is a window of its own.
    bar->setFloating(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    bar->windowHandle()->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == bar->windowHandle(); }));
    numeric->setFocus();
    // The rows above have switched the pause several times, so the test compares with the present
    // state and does not expect a fixed one.
    const bool paused = Frame().GetEngine().IsPaused();
    QTest::keyClick(numeric, Qt::Key_Space);
    EXPECT_NE(Frame().GetEngine().IsPaused(), paused);
    QTest::keyClick(numeric, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &Frame(); }))
        << "Alt takes the focus to the main window, so that its menu can be reached";
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(AppTest, BarMadeNotDockableFloatsAndStaysSoAfterARestart)
{
    ASSERT_TRUE(Start({}));
    CMySizingControlBar* bar = Frame().GetBar(CMainFrame::BAR_HISTORY);
    bar->show();
    QAction* dockable = bar->GetDockableAction();
    EXPECT_TRUE(bar->actions().contains(dockable)) << "in the bar's context menu";
    EXPECT_EQ(dockable->text(), "Dockable");
    ASSERT_TRUE(dockable->isChecked());
    ASSERT_FALSE(bar->isFloating());
    dockable->trigger();
    EXPECT_FALSE(bar->IsDockable());
    EXPECT_TRUE(bar->isFloating());
    EXPECT_EQ(bar->allowedAreas(), Qt::NoDockWidgetArea);
    // Qt lets a dock return to the window whatever its allowed areas are, so the bar has to float
    // again by itself. This may happen a little later, hence the wait.
    bar->setFloating(false);  // as the float button would
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isFloating(); })) << "a bar that cannot dock floats again";
    ASSERT_TRUE(Frame().close());
    m_App.reset();

    // One 32-bit value per bar, in the order of the bars and in little-endian form: the value of
    // bar i starts at byte 4 * i. The history bar has 0 and the others 0xF000. The bytes are read
    // by hand, so the stored form itself is checked and not just that the program can read back
    // what it wrote.
    QByteArray stored(40, 0);
    int size = stored.size();
    ASSERT_TRUE(CPersist::ReadBinary(CPersist::SETTINGS, CMainFrame::DOCK_STYLE, stored.data(), size));
    EXPECT_EQ(size, 40);
    for (int i = 0; i < CMainFrame::BARS; i++)
        EXPECT_EQ(qFromLittleEndian<uint32_t>(stored.constData() + 4 * i), i == CMainFrame::BAR_HISTORY ? 0u : 0xF000u) << i;

    ASSERT_TRUE(Start({}));
    bar = Frame().GetBar(CMainFrame::BAR_HISTORY);
    EXPECT_FALSE(bar->IsDockable());
    EXPECT_FALSE(bar->GetDockableAction()->isChecked());
    EXPECT_EQ(bar->allowedAreas(), Qt::NoDockWidgetArea);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isFloating(); }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(Frame().GetBar(CMainFrame::BAR_GRAPH)->IsDockable());
    bar->GetDockableAction()->trigger();
    EXPECT_TRUE(bar->IsDockable());
    EXPECT_EQ(bar->allowedAreas(), Qt::AllDockWidgetAreas);
    m_App.reset();

    // A value shorter than one style per bar leaves every bar dockable.
    const uint32_t shortStyles[2] = {0, 0};
    ASSERT_TRUE(CPersist::WriteBinary(CPersist::SETTINGS, CMainFrame::DOCK_STYLE, shortStyles, sizeof shortStyles));
    ASSERT_TRUE(Start({}));
    for (int i = 0; i < CMainFrame::BARS; i++) EXPECT_TRUE(Frame().GetBar(i)->IsDockable()) << i;
}

TEST(CommandPromptTest, PromptIsTheCommandStringUpToTheLineBreakAndTheMadeItemsHaveTheirs)
{
    // The rows at 0xC000 to 0xCFFF and 0xD000 to 0xDFFF are the two ends of the ranges for items
    // made at run time. Their neighbours 0xBFFF and 0xE000 must have no prompt, like a number
    // without a command string.
    const struct {
        int Cmd;
        const char* Prompt;
    } cases[] = {
        {ID_FILE_NEW, "Create a new project"},
        {ID_FILE_METAPLUGIN_EXPORT, "Export project as a metaplugin"},
        {ID_FILE_METAPLUGIN_PROPS, "Show metaplugin properties"},
        {0xC000, "Monitor this output"},
        {0xCFFF, "Monitor this output"},
        {0xD000, "Connect input to this source"},
        {0xDFFF, "Connect input to this source"},
        {0xBFFF, ""},
        {0xE000, ""},
        {1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CMainFrame::GetCommandPrompt(c.Cmd), c.Prompt) << c.Cmd;
}

TEST_F(AppTest, HoveredItemsShowTheirPromptsAndTheStatusTextComesBack)
{
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "0:00:00 (0)") << "the status text, not \"Ready\"";
    // Every item of the menu has a one-line prompt.
    QList<QMenu*> menus;
    for (QAction* a : Frame().menuBar()->actions()) menus.append(a->menu());
    // Goes by index because the list grows in the loop: a submenu is added at the end when it is
    // met and has its turn later, so items at any depth are reached.
    for (int i = 0; i < menus.size(); i++) {
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.append(a->menu());
            if (a->isSeparator() || a->menu()) continue;
            EXPECT_FALSE(a->statusTip().isEmpty()) << a->text().toStdString();
            EXPECT_FALSE(a->statusTip().contains('\n')) << a->text().toStdString();
        }
    }
    // Brings the status text up to date first, so the text kept here is the one that has to come
    // back when a prompt goes.
    Frame().OnFrameRateTimer();
    const QString status = Frame().GetPaneText(CMainFrame::SBP_MESSAGE);
    QMenu* file = menus[0];
    Frame().menuBar()->setActiveAction(file->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    file->setActiveAction(Frame().GetAction(ID_FILE_NEW));
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "Create a new project");
    EXPECT_TRUE(Frame().statusBar()->currentMessage().isEmpty()) << "not on the status bar's own line";
    // The tick would write time and frame count to the same pane; while a prompt is on show it has
    // to leave the pane alone.
    Frame().OnFrameRateTimer();
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "Create a new project") << "the timer leaves the prompt";
    file->setActiveAction(Frame().GetAction(ID_FILE_SAVE_AS));
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "Save the project under a new name");
    file->hide();
    QStatusTipEvent none{QString()};  // as the menu bar sends when its menu goes
    QApplication::sendEvent(Frame().menuBar(), &none);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), status);

    // A toolbar button, entered and left.
    QToolBar* toolBar = Frame().findChild<QToolBar*>("ToolBar");
    QWidget* open = toolBar->widgetForAction(Frame().GetAction(ID_FILE_OPEN));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip(), "Open");
    // Sent directly to the button, so the test does not depend on where the pointer of the display
    // is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(open, &enter);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "Open an existing project");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(open, &leave);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), status);
}

// A display change ends full screen (and the reduced keys with it) and asks
// whether to take the display's colour depth when the options' differs;
// the engine runs at the depth settled on.
TEST_F(AppTest, DisplayChangeLeavesFullScreenAndTheAnswerSettlesTheColourDepth)
{
    ASSERT_TRUE(Start({}));
    const int display = CApplyOptions::GetDisplayDepth();
    ASSERT_NE(display, 0);
    // A depth that is sure to differ from the display's, whichever that is: 16 on a display of 32
    // bits, 32 on any other.
    const int other = display == 32 ? 16 : 32;
    QStringList questions;
    bool answer = false;
    // Takes the place of the question box: it keeps the text and returns the answer set at that
    // moment, which the test changes from No to Yes between two display changes.
    Frame().GetApplyOptions().SetQuestionHook([&](const QString& text) {
        questions << text;
        return answer;
    });
    QScreen* screen = Frame().screen();
    // The signal is sent with the geometry unchanged, which is enough to run what the program does
    // on a display change.
    emit screen->geometryChanged(screen->geometry());
    EXPECT_TRUE(questions.isEmpty()) << "the same depth asks nothing";

    // From here on the options and the display disagree. Full screen is entered as well, so that
    // one signal shows both effects: full screen ends with its reduced keys, and the question
    // comes once.
    Frame().GetOptions().ColorDepth = other;
    ASSERT_TRUE(Frame().FullScreen(true));
    ASSERT_FALSE(Frame().GetAction(ID_FILE_NEW)->isEnabled());
    emit screen->geometryChanged(screen->geometry());
    EXPECT_FALSE(Frame().IsFullScreen());
    EXPECT_TRUE(Frame().GetAction(ID_FILE_NEW)->isEnabled()) << "all keys work again";
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].toStdString(), LoadStr(IDS_COLOR_DEPTH_MISMATCH));
    EXPECT_EQ(Frame().GetOptions().ColorDepth, other) << "No keeps the options' depth";
    EXPECT_EQ(Frame().GetEngine().GetBitCount(), other);

    answer = true;
    emit screen->geometryChanged(screen->geometry());
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Frame().GetOptions().ColorDepth, display) << "Yes takes the display's depth";
    EXPECT_EQ(Frame().GetEngine().GetBitCount(), display);
    EXPECT_TRUE(Frame().GetEngine().IsRunning());
    EXPECT_EQ(m_Messages.All(), "");
}

TEST(FullScreenModeTest, MainWindowCoversItsScreenOnlyWhenTheOutputIsOnAnother)
{
    // Two screens side by side, of different sizes. The function works from rectangles alone, so
    // the case of two monitors can be tested on a display that has one. When both windows share a
    // screen the keys are reduced, when they do not the main window covers its own, and with full
    // screen off neither holds.
    const QRect left(0, 0, 1280, 1024), right(1280, 0, 1920, 1080);
    const struct {
        bool On;
        QRect Main, Output;
        bool WholeMonitor, Reduced;
    } cases[] = {
        {false, left, left, false, false},   {false, left, right, false, false},
        {true, left, left, false, true},     {true, left, right, true, false},
        {true, right, left, true, false},    {true, right, right, false, true},
    };
    for (const auto& c : cases) {
        const CMainFrame::tagFULL_SCREEN_MODE mode = CMainFrame::GetFullScreenMode(c.On, c.Main, c.Output);
        EXPECT_EQ(mode.WholeMonitor, c.WholeMonitor) << c.On << " " << c.Main.x() << " " << c.Output.x();
        EXPECT_EQ(mode.Reduced, c.Reduced) << c.On << " " << c.Main.x() << " " << c.Output.x();
    }
}

TEST_F(AppTest, WholeMonitorModeCoversTheScreenAndGivesTheRectangleBack)
{
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Frame().setGeometry(60, 70, 500, 400);
    // A window manager moves windows in its own time, so the test waits for the rectangle before
    // it relies on it as the one to come back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame().geometry() == QRect(60, 70, 500, 400); }));
    // Kept to see that the change of window flags does not make a new native window, to which the
    // output window would no longer belong.
    QWindow* handle = Frame().windowHandle();
    Frame().SetWholeMonitor(true);
    EXPECT_TRUE(Frame().IsWholeMonitor());
    EXPECT_TRUE(Frame().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().geometry() == Frame().screen()->geometry(); }));
    EXPECT_FALSE(Frame().statusBar()->isEnabled());
    EXPECT_EQ(Frame().windowHandle(), handle) << "the output window keeps its main window";
    Frame().SetWholeMonitor(false);
    EXPECT_FALSE(Frame().IsWholeMonitor());
    EXPECT_FALSE(Frame().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().geometry() == QRect(60, 70, 500, 400); }));
    EXPECT_TRUE(Frame().statusBar()->isEnabled());
    EXPECT_TRUE(Frame().isVisible());
}

TEST_F(AppTest, HomePageIsTheStoredAddressOrTheManualAndAFailureIsReported)
{
    ASSERT_TRUE(Start({}));
    QAction* home = Frame().GetAction(ID_APP_HOME_PAGE);
    ASSERT_TRUE(home->isEnabled());
    home->trigger();
    Frame().GetAction(ID_HELP_FINDER)->trigger();
    ASSERT_EQ(m_Urls.size(), 2);
    EXPECT_TRUE(m_Urls[0].isLocalFile() && m_Urls[0].path().endsWith("/docs/index.html")) << m_Urls[0].toString().toStdString();
    EXPECT_EQ(m_Urls[0], m_Urls[1]) << "without an address of its own the home page is the manual";

    // Stored while the program runs, so the address is looked up at the click and not once at the
    // start.
    CPersist::WriteString(CPersist::SETTINGS, CVantorApp::HOME_PAGE, "https://vantor.example/");
    home->trigger();
    ASSERT_EQ(m_Urls.size(), 3);
    EXPECT_EQ(m_Urls[2], QUrl("https://vantor.example/"));
    EXPECT_EQ(m_Messages.All(), "");
    // Makes the replaced opener return false, which is how a browser that does not start shows
    // itself.
    m_BrowserWorks = false;
    home->trigger();
    EXPECT_EQ(m_Messages.All(), "Can't launch browser.|");
}

QStringList VisibleMenus(QMainWindow& w)
{
    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        if (a->isVisible()) titles.append(a->text());
    return titles;
}

TEST_F(AppTest, BatchModeDisablesTheWindowAndShowsTheBatchMenu)
{
    ASSERT_TRUE(Start({}));
    const QStringList main = {"&File", "&Edit", "&Plugin", "&View", "&Window", "&Help"};
    EXPECT_EQ(VisibleMenus(Frame()), main);
    // Shown first, so that Shift+M has something to hide if it should get through in spite of the
    // batch mode.
    Frame().GetBar(CMainFrame::BAR_MASTER)->show();
    Frame().SetBatchMode(true);
    EXPECT_TRUE(Frame().IsBatchMode());
    ASSERT_EQ(VisibleMenus(Frame()), QStringList({"&File", "&Help"}));
    // Writes the visible menus out as one list, with "-" for a separator and "(off)" behind a
    // disabled item, so a single comparison covers contents, order and state.
    QStringList items;
    for (QAction* a : Frame().menuBar()->actions()) {
        if (!a->isVisible()) continue;
        for (QAction* item : a->menu()->actions())
            items.append(item->isSeparator() ? "-" : item->text() + (item->isEnabled() ? "" : " (off)"));
    }
    EXPECT_EQ(items, QStringList({"&Job Control", "&Help Topics", "Vantor on the &Web", "-", "&About Vantor..."}));
    EXPECT_TRUE(Frame().menuBar()->isEnabled());
    EXPECT_FALSE(Frame().findChild<QToolBar*>("ToolBar")->isEnabled());
    EXPECT_FALSE(Frame().statusBar()->isEnabled());
    for (int i = 0; i < CMainFrame::BARS; i++) EXPECT_FALSE(Frame().GetBar(i)->isEnabled()) << i;
    // These two keys would pause the engine and hide the master bar in normal mode. At the end of
    // the test, with batch mode off, Space has to work again.
    QTest::keyClick(&Frame(), Qt::Key_Space);
    QTest::keyClick(&Frame(), Qt::Key_M, Qt::ShiftModifier);
    EXPECT_FALSE(Frame().GetEngine().IsPaused()) << "only the batch menu's commands run";
    EXPECT_TRUE(Frame().GetBar(CMainFrame::BAR_MASTER)->isVisible());
    QTest::keyClick(&Frame(), Qt::Key_F1);
    EXPECT_EQ(m_Urls.size(), 1) << "help works";
    QTest::keyClick(&Frame(), Qt::Key_F11, Qt::ControlModifier);
    EXPECT_TRUE(Frame().IsFullScreen()) << "full screen leaves the jobs alone";
    QTest::keyClick(Frame().GetOutputWnd(), Qt::Key_Escape);
    EXPECT_FALSE(Frame().IsFullScreen());

    Frame().SetBatchMode(false);
    EXPECT_FALSE(Frame().IsBatchMode());
    EXPECT_EQ(VisibleMenus(Frame()), main);
    EXPECT_TRUE(Frame().findChild<QToolBar*>("ToolBar")->isEnabled());
    EXPECT_TRUE(Frame().statusBar()->isEnabled());
    for (int i = 0; i < CMainFrame::BARS; i++) EXPECT_TRUE(Frame().GetBar(i)->isEnabled()) << i;
    QTest::keyClick(&Frame(), Qt::Key_Space);
    EXPECT_TRUE(Frame().GetEngine().IsPaused());
}

TEST_F(AppTest, ClosingInBatchModeAsksToAbortAndNoKeepsTheWindow)
{
    ASSERT_TRUE(Start({}));
    Frame().SetBatchMode(true);
    // No comes first: it keeps the window and the mode, so the same window can be closed again
    // with Yes. The default button is No, so that a careless Enter does not end a batch.
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        OnNextDialog<QMessageBox>([button](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Abort batch processing jobs?");
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            box->button(button)->click();
        });
        const bool closed = Frame().close();
        EXPECT_EQ(closed, button == QMessageBox::Yes);
        EXPECT_EQ(Frame().IsBatchMode(), button == QMessageBox::No);
    }
    EXPECT_FALSE(Frame().isVisible());
}

// MIDI input -----------------------------------------------------------------

// The program opens the input device stored in the settings: a port of the
// test's own on the sequencer, or else on a JACK server of the test's own.
class MidiInputTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const CTestMidiSystem& midi = CTestMidiSystem::Get();
        // Without a working MIDI system there is nothing to test, so the test is skipped with the
        // reason and not failed.
        if (!midi.IsReady()) GTEST_SKIP() << "no JACK server for the MIDI tests: " << midi.GetWhy();
        // JACK clients of one user need names of their own even on distinct servers.
        const std::string pid = std::to_string(getpid());
        m_Out = std::make_unique<RtMidiOut>(midi.GetApi(), "Vantor Test " + pid);
        // The port must be open before the probe lists the ports. The listed name has more in it
        // than the name given here, so the entry that contains it is taken; if there is none
        // m_Device stays empty, which the test checks first.
        m_Out->openVirtualPort("Vantor Test Out");
        RtMidiIn probe(midi.GetApi(), "Vantor Probe " + pid);
        for (unsigned i = 0; i < probe.getPortCount(); i++)
            if (probe.getPortName(i).find("Vantor Test Out") != std::string::npos) m_Device = probe.getPortName(i);
    }
    void TearDown() override
    {
        AppTest::TearDown();  // the program's input first
        m_Out.reset();
    }
    void Send(std::vector<unsigned char> bytes) { m_Out->sendMessage(&bytes); }

    std::unique_ptr<RtMidiOut> m_Out;
    std::string m_Device;  // the port as the program lists it
};

TEST_F(MidiInputTest, ControllersAndNotesFromTheStoredDeviceMoveTheirTargets)
{
    ASSERT_FALSE(m_Device.empty());
    CPersist::WriteString(CPersist::SETTINGS, "MidiDevice", QString::fromStdString(m_Device));
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(Frame().GetMidiIO().IsInputOpen());
    CMainEngine& engine = Frame().GetEngine();
    // Controller 7 is tied to the first parameter of slot 1 and note 60 to the bypass of slot 2,
    // both on the channel numbered 0, which is the low digit of the bytes 0xB0 and 0x90 sent
    // below.
    ASSERT_TRUE(engine.AssignMidi(1, 0, PROP_VALUE, {1, MIDI_EVENT_CTRL, 0, 7}));
    ASSERT_TRUE(engine.AssignMidi(TARGET_BYPASS, 2, 0, {1, MIDI_EVENT_NOTE, 0, 60}));
    auto value = [&] { return engine.GetStage(1)->GetParms()[0].GetValue(); };
    // The first message sets the value to 1, so it must not be 1 already, or the wait below would
    // succeed without a message.
    ASSERT_NE(value(), 1);
    // A new connection carries messages only from a later cycle of the
    // server on: the first controller goes out until it gets through.
    bool through = false;
    // Up to 50 tries of 200 ms, ten seconds at most. Sending the same value again does no harm,
    // which would not be true of the note, since it toggles.
    for (int i = 0; i < 50 && !through; i++) {
        Send({0xB0, 7, 127});
        through = QTest::qWaitFor([&] { return value() == 1; }, 200);
    }
    ASSERT_TRUE(through);

    Send({0x90, 60, 100});  // toggles the bypass on
    Send({0x90, 60, 0});    // a note-off: the bypass stays
    Send({0xB1, 7, 0});     // another channel
    // Sent last on purpose: once its value has arrived the messages before it have been dealt with
    // as well. Had the one on the other channel counted, it would have set the value to 0 on the
    // way. 64 of 127 is about 0.504.
    Send({0xB0, 7, 64});
    ASSERT_TRUE(QTest::qWaitFor([&] { return value() != 1; }, 5000));
    EXPECT_FLOAT_EQ(value(), 64 / 127.0f);
    EXPECT_TRUE(engine.GetStage(2)->GetBypass());
    EXPECT_EQ(m_Messages.All(), "");
}

// Shutdown ---------------------------------------------------------------------

// No test may reach the real shutdown: each sets a harmless command first
// and checks that it is the one that will run.
TEST_F(AppTest, ExitRunsTheShutdownCommandOnlyWhenAskedAndReportsOneThatCannotStart)
{
    EXPECT_EQ(CVantorApp::GetShutdownCommand(), "systemctl poweroff") << "the default";
    const QString touched = m_Dir.filePath("shut down");
    const QString missing = m_Dir.filePath("no-such-program");
    // The rows that must not run anything name a program that does not exist, so a run by mistake
    // would show as a message. Error 2 is the system's "no such file", given for the missing
    // program and for the empty command alike. The last row creates a file whose name has a space,
    // which works just if the quotes keep it one argument.
    const struct {
        const char* Name;
        QString Command;
        bool Ask, Withdraw;
        std::string Message;
    } cases[] = {
        {"not asked", missing, false, false, ""},
        {"withdrawn", missing, true, true, ""},
        {"missing program", missing + " now", true, false, "Can't shutdown, error 2.|"},
        {"empty command", "", true, false, "Can't shutdown, error 2.|"},
        {"quoted argument", "touch \"" + touched + "\"", true, false, ""},
    };
    for (const auto& c : cases) {
        CPersist::WriteString(CPersist::SETTINGS, CVantorApp::SHUTDOWN_COMMAND, c.Command);
        ASSERT_EQ(CVantorApp::GetShutdownCommand(), c.Command) << c.Name;
        // The catcher holds the messages of the whole test, so a row looks at those that came
        // after this point.
        const size_t before = m_Messages.Get().size();
        CVantorApp app;
        if (c.Ask) app.SetShutdown(true);
        if (c.Withdraw) app.SetShutdown(false);
        app.ExitInstance();
        std::string messages;
        for (size_t i = before; i < m_Messages.Get().size(); i++) messages += m_Messages.Get()[i] + "|";
        EXPECT_EQ(messages, c.Message) << c.Name;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(touched); }, 5000)) << "the command ran";
}

TEST_F(AppTest, ShutdownCountdownCancelledKeepsTheProgramRunning)
{
    ASSERT_TRUE(Start({}));
    Frame().GetDoc().SetModifiedFlag(true);
    // The countdown of 60 seconds is far longer than the test needs, so it is the Cancel that ends
    // it. Prepared beforehand, since ShutdownCountdown returns after the dialog has gone.
    OnNextDialog<CShutdownDlg>([](CShutdownDlg* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Shutdown Warning");
        EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
        bool text = false;
        for (const QLabel* label : dlg->findChildren<QLabel*>())
            text |= label->text() == "Vantor has finished processing and is about to shutdown your computer.";
        EXPECT_TRUE(text);
        EXPECT_EQ(dlg->GetProgress()->maximum(), 60000);
        EXPECT_TRUE(QTest::qWaitFor([dlg] { return dlg->GetProgress()->value() > 0; }, 5000)) << "the bar runs";
        dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(Frame().ShutdownCountdown(60000));
    // Cancelled, the countdown must leave no trace: no shutdown asked for at the exit, the project
    // still marked, and the window still there after pending events have been handled.
    EXPECT_FALSE(m_App->IsShutdown());
    EXPECT_TRUE(Frame().GetDoc().IsModified());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame().isVisible());
}

TEST_F(AppTest, ShutdownCountdownRunOutClosesTheWindowAndTheExitShutsDown)
{
    const QString touched = m_Dir.filePath("shut");
    CPersist::WriteString(CPersist::SETTINGS, CVantorApp::SHUTDOWN_COMMAND, "touch " + touched);
    ASSERT_TRUE(Start({}));
    Frame().GetDoc().SetModifiedFlag(true);
    // Nobody answers this time, so the 300 ms run out and the call returns true. The window may
    // close later, out of the event loop, hence the wait below.
    EXPECT_TRUE(Frame().ShutdownCountdown(300));
    EXPECT_TRUE(m_App->IsShutdown());
    EXPECT_FALSE(Frame().GetDoc().IsModified()) << "so that closing does not ask";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Frame().isVisible(); }, 5000));
    // Looked at again right before the exit runs it, so that no other command can have taken the
    // place of the harmless one.
    ASSERT_EQ(CVantorApp::GetShutdownCommand(), "touch " + touched);
    m_App->ExitInstance();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(touched); }, 5000));
    EXPECT_EQ(m_Messages.All(), "");
}

// Recording --------------------------------------------------------------------

// Answers every message box that comes up with No and keeps its text, so
// that a question nobody expects cannot hold a test up.
class CQuestionCatcher {
public:
    // The timer also ticks in the event loop of a box on show. A box without a No button is
    // rejected instead, so it goes away too. The texts are kept for the test to check.
    CQuestionCatcher()
    {
        m_Timer.callOnTimeout([this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_Texts << box->text();
                box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
            }
        });
        m_Timer.start(10);
    }
    const QStringList& Get() const { return m_Texts; }

private:
    QTimer m_Timer;
    QStringList m_Texts;
};

// An AVI file as a player sees it: the frame count its headers state (0
// until the writer finishes the file) and the frames it holds.
struct tagAVI_FILE {
    int64_t StatedFrames = -1;  // -1: not readable
    int Frames = 0;
};

// Reads a file with the same library a player might use. The stated count comes from the headers,
// the other from reading the packets one by one, so a file that was not finished shows as a
// difference. Anything but exactly one stream leaves the result as not readable. A failed open
// needs no clean-up, as the library frees the context itself.
tagAVI_FILE ReadAvi(const QString& path)
{
    tagAVI_FILE avi;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) return avi;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        avi.StatedFrames = format->streams[0]->nb_frames;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            avi.Frames++;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return avi;
}

class RecordTest : public AppTest {
protected:
    // Uncompressed, on one thread, at the engine's frame size.
    bool StartRecording(const QString& path, bool unlimited, int frameCount)
    {
        CRecordInfo info;
        info.FrameWidth = Frame().GetEngine().GetFrameWidth();
        info.FrameHeight = Frame().GetEngine().GetFrameHeight();
        info.BitCount = 24;
        info.Unlimited = unlimited;
        info.FrameCount = frameCount;
        // The codec options are a text, stored byte by byte in the state's data. One thread keeps
        // the encoder simple to follow: frames come out in the order they went in.
        CVideoComprState raw;
        const std::string options = "threads=1";
        raw.m_Data.assign(options.begin(), options.end());
        return Frame().GetRecorder().Start(path.toStdString(), info, &raw);
    }
};

TEST_F(RecordTest, LimitedRecordingEndsByItselfWithoutAQuestionAndLeavesAFinishedFile)
{
    ASSERT_TRUE(Start({kDemo}));
    // Stays in place for the whole recording. Nobody should ask anything when the planned number
    // of frames is reached, and a question that does come is closed and then reported by its text.
    CQuestionCatcher questions;
    CRecorder& recorder = Frame().GetRecorder();
    const QString path = m_Dir.filePath("limited.avi");
    ASSERT_TRUE(StartRecording(path, false, 5));
    // Updates the panes at once, so the test need not wait until the program does it by itself.
    Frame().UpdateCommandUI();
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_RECORD), "REC");
    // Nothing in the test stops the recording. The wait handles events, among them the one that
    // tells of the fifth frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.IsRecording(); }, 20000)) << "the done event stops it";
    EXPECT_EQ(recorder.GetFrameCount(), 5u);
    EXPECT_TRUE(questions.Get().isEmpty()) << questions.Get().join('|').toStdString();
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_RECORD), "");
    // Read after the recording has stopped. The headers and the packets must both give 5: a writer
    // that was not closed properly would state 0.
    const tagAVI_FILE avi = ReadAvi(path);
    EXPECT_EQ(avi.StatedFrames, 5);
    EXPECT_EQ(avi.Frames, 5);
    EXPECT_TRUE(WaitFrames(5)) << "the output goes on";
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(RecordTest, ClosingWhileAnUnlimitedRecordingRunsAsksToStopAndNoKeepsRecording)
{
    ASSERT_TRUE(Start({kDemo}));
    CRecorder& recorder = Frame().GetRecorder();
    const QString path = m_Dir.filePath("unlimited.avi");
    // The frame count of 1 must have no effect on an unlimited recording; more than three further
    // frames are waited for below.
    ASSERT_TRUE(StartRecording(path, true, 1));
    // No is answered first and has to leave window and recording running, which the rising frame
    // count proves. Yes on the second round stops the recording and then closes.
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        OnNextDialog<QMessageBox>([button](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Stop recording?");
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            box->button(button)->click();
        });
        const bool closed = Frame().close();
        EXPECT_EQ(closed, button == QMessageBox::Yes);
        EXPECT_EQ(recorder.IsRecording(), button == QMessageBox::No);
        if (button == QMessageBox::No) {
            const uint32_t recorded = recorder.GetFrameCount();
            EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.GetFrameCount() > recorded + 3; }, 20000));
            EXPECT_TRUE(Frame().isVisible());
        }
    }
    EXPECT_FALSE(Frame().isVisible());
    const tagAVI_FILE avi = ReadAvi(path);
    EXPECT_GT(avi.Frames, 3);
    // Closing the window has to finish the file as well. The headers, the packets and the
    // recorder's own count must agree, so no frame is lost at the stop.
    EXPECT_EQ(avi.StatedFrames, avi.Frames);
    EXPECT_EQ(avi.Frames, static_cast<int>(recorder.GetFrameCount()));
    EXPECT_EQ(m_Messages.All(), "");
}

// Tool dialogs -----------------------------------------------------------------

// Only the record status slot stays empty here: its stored bit must outlive
// the run, while the dialogs in the other slots give theirs back.
TEST_F(AppTest, ToolDialogsShowByTheirBitsAndAnEmptySlotKeepsItsBit)
{
    // The start value has the bits of the job control and the record status set and that of the
    // playlist clear. The job dialog is then hidden and the playlist shown, so at the end the
    // first bit must go and the second appear, while the bit of the record status, which has no
    // dialog, stays: 0b011 becomes 0b101.
    CPersist::WriteInt(CPersist::SETTINGS, CMainFrame::SHOW_TOOL_DLG, 0b011);
    {
        CVantorApp app;
        // The window is made directly and not through Start, so that the test decides which slots
        // get a dialog. Declared after the application, it is also destroyed before it.
        CMainFrame frame(app);
        ASSERT_TRUE(frame.Create());
        auto* jobs = new CToolDlg("JobControlDlg", &frame);
        auto* playlist = new CToolDlg("PlaylistDlg", &frame);
        frame.SetToolDlg(CMainFrame::TOOL_JOB_CONTROL, jobs);
        frame.SetToolDlg(CMainFrame::TOOL_PLAYLIST, playlist);
        auto* button = new QPushButton("Abort", jobs);  // content made after the slot was set
        frame.show();
        EXPECT_TRUE(jobs->isVisible());
        EXPECT_FALSE(playlist->isVisible());
        jobs->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(jobs));
        // Space would press the button that has the focus. In a tool dialog it has to go to the
        // main window and pause the engine.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_TRUE(frame.GetEngine().IsPaused()) << "the dialog's keys reach the main commands";
        jobs->hide();
        playlist->show();
        ASSERT_TRUE(frame.close());
    }
    // Read after the inner block, when window and application are gone, so the value is the one a
    // next run would start with.
    EXPECT_EQ(CPersist::GetInt(CPersist::SETTINGS, CMainFrame::SHOW_TOOL_DLG, -1), 0b101);
}

}  // namespace
