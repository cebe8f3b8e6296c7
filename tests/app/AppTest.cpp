// The application under a real X display (Xvfb): start-up on a project, the
// output moving, the status bar, pause and step, full screen, the document's
// messages for bad files, and the saved state of the bars. The program's
// QApplication comes from the environment that OutputWindowTest.cpp registers.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QDockWidget>
#include <QFileDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/MissingFilesDlg.h"
#include "app/ReplaceFilesDlg.h"
#include "app/MySizingControlBar.h"
#include "app/OutputWindow.h"
#include "app/Resource.h"
#include "app/VantorApp.h"
#include "platform/MessageHook.h"
#include "settings/OptionsDlg.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"

namespace {

const QString kDemo = QString(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";

// Messages the program shows, caught at the message hook from any thread.
class CMessageCatcher {
public:
    CMessageCatcher()
    {
        SetMessageHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Text.push_back(text);
        });
    }
    ~CMessageCatcher() { SetMessageHook({}); }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text;
    }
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

class AppTest : public testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
    void TearDown() override { m_App.reset(); }

    bool Start(const QStringList& params)
    {
        m_App = std::make_unique<CVantorApp>();
        if (!m_App->InitInstance(params)) return false;
        // Keys reach the window's commands only while it is the active one.
        Frame().activateWindow();
        return QTest::qWaitForWindowActive(&Frame());
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    bool WaitFrames(uint32_t n)
    {
        const uint32_t target = Frame().GetRenderer().GetFrameCount() + n;
        return QTest::qWaitFor([&] { return Frame().GetRenderer().GetFrameCount() >= target; }, 20000);
    }
    QImage GrabOutput()
    {
        COutputWindow* w = Frame().GetOutputWnd();
        return w->screen()->grabWindow(w->winId()).toImage();
    }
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
};

TEST_F(AppTest, DemoRunsInTheOutputWindowWithItsRatesInTheStatusBar)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame().GetOutputWnd()));
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    ASSERT_TRUE(WaitFrames(5));
    const QImage first = GrabOutput();
    ASSERT_TRUE(WaitFrames(25));
    EXPECT_NE(GrabOutput(), first) << "the ball moves";

    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_FRAME_SIZE), "320 x 240");
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_FRAME_RATE), "25.00");
    Frame().OnFrameRateTimer();
    ASSERT_TRUE(WaitFrames(10));
    Frame().OnFrameRateTimer();
    EXPECT_GT(Frame().GetActualFrameRate(), 0);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_ACTUAL_FRAME_RATE),
              QString::asprintf("%.2f", Frame().GetActualFrameRate()));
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
    ASSERT_TRUE(Frame().GetEngine().Pause(true));
    Frame().GetRenderer().SetFrameCount(0);  // as after a restart
    Frame().OnFrameRateTimer();
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_ACTUAL_FRAME_RATE), rate);
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_MESSAGE), "0:00:00 (0)");
}

TEST_F(AppTest, StoredOptionsSetTheEngineAndTheStatusBar)
{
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
    for (int i = 0; i < 3; i++) watchdogs.emplace_back([&engine] { engine.OnStall(nullptr); });
    for (std::thread& t : watchdogs) t.join();
    EXPECT_TRUE(m_Messages.Get().empty()) << "nothing is shown on the engine threads";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_Messages.Get().empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(m_Messages.All(), "Engine stalled.|");
    EXPECT_TRUE(engine.IsRunning());
    EXPECT_EQ(engine.GetStallCount(), 0) << "a new run";
    EXPECT_TRUE(WaitFrames(3));
}

TEST_F(AppTest, SpacePausesAndShiftSpaceStepsOneFrame)
{
    ASSERT_TRUE(Start({kDemo}));
    ASSERT_TRUE(WaitFrames(3));
    EXPECT_FALSE(Frame().GetAction(ID_WINDOW_STEP)->isEnabled());
    QTest::keyClick(&Frame(), Qt::Key_Space);
    ASSERT_TRUE(Frame().GetEngine().IsPaused());
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_PAUSE), "PAUSE");
    EXPECT_TRUE(Frame().GetAction(ID_WINDOW_PAUSE)->isChecked());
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
    info.Parse({"-fullscreen", "-other"});
    EXPECT_TRUE(info.m_FullScreen) << "a later unknown flag keeps full screen";
    EXPECT_EQ(info.m_LastFlag, -1);
    EXPECT_TRUE(info.m_FileName.isEmpty());
}

TEST_F(AppTest, BadFilesGiveMessagesAndThePreviousStateStays)
{
    const std::string demo = ReadDemo();
    // The demo with its blur replaced by a plugin whose initialise fails.
    std::string initFails = demo;
    initFails.replace(initFails.find("\"Blur.so\""), 9, "\"" VANTOR_TEST_PLUGIN_DIR "/InitFails.so\"");
    const QString truncated = WriteFile("truncated.vtp", demo.substr(0, demo.size() / 2));
    const QString garbage = WriteFile("garbage.vtp", "this is not a project\n");
    const QString binary = WriteFile("binary.vtp", std::string("\x7f" "ELF\0\0\1\2", 8));
    const QString failing = WriteFile("initfails.vtp", initFails);

    ASSERT_TRUE(Start({kDemo}));
    for (const QString& bad : {truncated, garbage, binary}) {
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
        EXPECT_TRUE(Frame().GetDoc().OnOpenDocument(failing));
        const std::string all = messages.All();
        EXPECT_NE(all.find("InitFails.so"), std::string::npos) << "names the plugin: " << all;
        EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 3) << "the others still run";
        EXPECT_TRUE(WaitFrames(3));
    }
}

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
    ASSERT_TRUE(Frame().GetDoc().DoSave(saved));
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(kDemo));
    const QStringList expected = {QFileInfo(kDemo).absoluteFilePath(), saved};
    EXPECT_EQ(Frame().GetRecentFiles().GetList(), expected) << "the demo once, at the front";
    ASSERT_TRUE(Frame().close());
    m_App.reset();

    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Frame().GetRecentFiles().GetList(), expected);
    QMenu* file = Frame().menuBar()->actions().first()->menu();
    emit file->aboutToShow();
    QStringList texts;
    for (const QAction* a : file->actions())
        if (a->isVisible()) texts.append(a->text());
    EXPECT_TRUE(texts.contains("&1 demo.vtp") && texts.contains("&2 saved.vtp")) << texts.join(",").toStdString();
    EXPECT_FALSE(texts.contains("Recent File")) << "the placeholder gives way";
    Frame().OpenRecentFile(1);
    EXPECT_EQ(m_Messages.All(), saved.toStdString() + " was not found.|");
    EXPECT_EQ(Frame().GetRecentFiles().GetList(), QStringList{expected[0]});
    Frame().OpenRecentFile(0);
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
}

TEST_F(AppTest, EveryEditAndBatchEndsItsWaitCursor)
{
    ASSERT_TRUE(Start({kDemo}));
    CMainEngine& engine = Frame().GetEngine();
    EXPECT_EQ(CVantorApp::GetWaitCount(), 0) << "after loading the project";
    { CEngine::CBatchScope nothing(engine); }
    EXPECT_EQ(CVantorApp::GetWaitCount(), 0) << "a batch without an edit";
    {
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
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(button)->click();
    });
}

TEST_F(AppTest, ClosingAModifiedProjectAsksAndCancelKeepsTheWindow)
{
    ASSERT_TRUE(Start({kDemo}));
    Frame().GetDoc().SetModifiedFlag(true);
    AnswerNextBox(QMessageBox::Cancel);
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    AnswerNextBox(QMessageBox::No);
    EXPECT_TRUE(Frame().close());
}

TEST_F(AppTest, MenuHoldsEveryCommandAndThoseNotBuiltAreDisabled)
{
    ASSERT_TRUE(Start({}));
    const struct {
        int Cmd;
        const char* Key;
        bool Enabled;
    } cases[] = {
        {ID_FILE_NEW, "Ctrl+N", true}, {ID_FILE_OPEN, "Ctrl+O", true}, {ID_FILE_EXPORT, "Ctrl+E", false},
        {ID_EDIT_UNDO, "Ctrl+Z", false}, {ID_EDIT_INSERT_EMPTY, "Alt+Ins", false},
        {ID_FILE_JOB_CONTROL, "F4", false}, {ID_VIEW_MASTER, "Shift+M", true}, {ID_EDIT_OPTIONS, "Shift+O", true},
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
    Frame().DropFiles(-1, {dir + "/Sourcelet.so", dir + "/Blur.so"});
    ASSERT_EQ(Frame().GetEngine().GetPluginCount(), 2);
    EXPECT_NE(Frame().GetEngine().GetPluginName(1).find("Blur"), std::string::npos);
    Frame().DropFiles(1, {dir + "/Trail.so"});
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), 2) << "a plugin dropped on a slot replaces it";
    EXPECT_NE(Frame().GetEngine().GetPluginName(1).find("Trail"), std::string::npos);
    Frame().DropFiles(-1, {dir + "/Blur.so", kDemo, dir + "/Blur.so"});
    EXPECT_EQ(Frame().GetDoc().GetPathName(), QFileInfo(kDemo).absoluteFilePath());
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), 4) << "the demo, and nothing after it";
    EXPECT_EQ(m_Messages.All(), "");
}

// Accepts the next file dialog with the given file.
void AnswerNextFileDialog(const QString& path)
{
    QTimer::singleShot(0, [path] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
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
    EXPECT_EQ(QFileInfo(path).size(), 54 + 320 * 240 * 3);
    EXPECT_FALSE(Frame().GetEngine().IsPaused()) << "the export pauses only while it writes";
    ASSERT_TRUE(Frame().close());
    m_App.reset();
    EXPECT_EQ(CPersist::GetString(CPersist::SETTINGS, "ExportFolder"), QFileInfo(path).absolutePath());
    EXPECT_EQ(m_Messages.All(), "");
}

// Runs act on the next modal dialog of type T once it is up.
template <class T>
void OnNextDialog(std::function<void(T*)> act)
{
    QTimer::singleShot(0, [act] {
        T* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(dlg);
    });
}

void ClickButton(QDialog* dlg, const QString& text)
{
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

class MissingFilesTest : public AppTest {
protected:
    // The demo with its blur at paths that do not exist.
    QString WriteMissing(const std::string& blurPath, const std::string& trailPath = "Trail.so")
    {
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
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(WriteMissing("/nowhere/a/BLURRY.so", "/nowhere/b/blurry.so")));
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    EXPECT_EQ(Frame().GetDoc().m_PlugInfo[1].m_Path, found.toStdString());
    EXPECT_EQ(Frame().GetDoc().m_PlugInfo[2].m_Path, found.toStdString());
    EXPECT_EQ(m_Messages.All(), "");
}

TEST_F(MissingFilesTest, ReportModeListsEveryMissingFile)
{
    ASSERT_TRUE(Start({}));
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

TEST_F(AppTest, BarsStartHiddenOnTheirSidesAndKeepTheirStateAcrossRuns)
{
    ASSERT_TRUE(Start({}));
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

}  // namespace
