// Recording from the window under a real X display: the Record command with
// its file prompt, record settings and compressor dialogs, the record status
// window, queued jobs, and a batch run from the job control window that
// waits for nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "NextDialog.h"
#include "app/MainFrame.h"
#include "app/Resource.h"
#include "app/VantorApp.h"
#include "batch/Probe.h"
#include "document/JobList.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/ApplyOptions.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"
#include "views/record/ComprDlg.h"
#include "views/record/JobControlDlg.h"
#include "views/record/RecStatDlg.h"
#include "views/record/RecordDlg.h"

namespace {

// Runs the whole program inside the test process and works it through its own widgets, with modal
// dialogs answered by handlers that are registered before the action that opens them. The fixture
// RecordCommandTest owns the application, gathers message texts through a hook and begins with
// cleared settings and no stored job list; JobControlTest adds the making and watching of batch
// jobs. Commands and batches run nested event loops and return when they are finished, so timers
// do whatever has to happen in the middle. Results are read from the widgets, from the recorded
// files through Probe, and from the settings and job file once the application is gone.
const QString kDemo = QString(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";

// Searches all descendants by object name. When there is none it records a failure and returns
// null; EXPECT is used because ASSERT can't return from a function with a result.
template <class T>
T* Child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Finds the first descendant whose text is exactly this one, including any & that marks its
// shortcut key, as in "&Shutdown when finished".
template <class T>
T* ChildByText(QWidget* parent, const QString& text)
{
    for (T* w : parent->findChildren<T*>())
        if (w->text() == text) return w;
    ADD_FAILURE() << "nothing reads " << text.toStdString();
    return nullptr;
}

// Clicks the button instead of calling accept(), so the dialog's own checks run and it may refuse
// to close.
void ClickOk(QDialog* dlg)
{
    dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Notes and closes whatever modal window comes up while it lives: nothing of
// a batch may wait for a click.
struct CModalWatch {
    CModalWatch()
    {
        // The timer also fires inside the event loop of a modal window, which is what lets it
        // close one that is blocking the code under test.
        m_Timer.callOnTimeout([this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                Titles << w->windowTitle();
                w->close();
            }
        });
        m_Timer.start(10);
    }
    QStringList Titles;

private:
    // Declared after Titles and so destroyed before it; the callback can't run on a list that is
    // gone.
    QTimer m_Timer;
};

class RecordCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        // A list left by an earlier run would be loaded at startup and add to the job counts the
        // tests check.
        std::filesystem::remove(CJobList::GetAutoFilePath());
        // Collects the texts, each followed by "|", so a test can compare them all at once. The
        // lock lets messages come from other threads than the one that runs the test.
        SetMessageHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Messages += text + "|";
        });
    }
    void TearDown() override
    {
        // The application goes first: its last messages still reach the hook, and the job list it
        // leaves behind is deleted below. The hook refers to this fixture, so it must be gone
        // before the fixture is.
        m_App.reset();
        SetMessageHook({});
        std::filesystem::remove(CJobList::GetAutoFilePath());
    }
    // False when the program does not start or its window does not become active in time. Frame()
    // may be used only after m_App was created.
    bool Start()
    {
        m_App = std::make_unique<CVantorApp>();
        if (!m_App->InitInstance({kDemo})) return false;
        // Keys reach the window's commands only while it is the active one.
        Frame().activateWindow();
        return QTest::qWaitForWindowActive(&Frame());
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    std::string Messages()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Messages;
    }
    // The Record command's three dialogs, answered: the file, then the
    // settings (set changes them), then the compressor.
    void AnswerRecord(const QString& path, std::function<void(CRecordDlg*)> set, const QString& encoder)
    {
        // The handlers run after this function has returned, so they capture by value. Each
        // registers the next one before it closes its own dialog, because the next dialog can open
        // before the closing call returns.
        OnNextDialog<QFileDialog>([=](QFileDialog* files) {
            files->selectFile(path);
            OnNextDialog<CRecordDlg>([=](CRecordDlg* dlg) {
                set(dlg);
                // With no encoder given, set must close the dialog or register the next answer
                // itself, as the tests for an unlimited duration and a cancelled compressor do.
                if (encoder.isEmpty()) return;
                OnNextDialog<CComprDlg>([=](CComprDlg* compr) {
                    QComboBox* box = Child<QComboBox>(compr, "Encoder");
                    // Looks the encoder up by the data stored with the entry, not by the text
                    // shown.
                    box->setCurrentIndex(box->findData(encoder));
                    ClickOk(compr);
                });
                ClickOk(dlg);
            });
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
    }
    // Three seconds at 640 x 480, at the engine's rate of 25.
    static void ThreeSecondsVga(CRecordDlg* dlg, bool queue)
    {
        ChildByText<QCheckBox>(dlg, "Use input frame size")->setChecked(false);
        // setChecked does not emit clicked, which a user's click would, so the signal is sent by
        // hand. The same goes for activated after setCurrentIndex below.
        ChildByText<QCheckBox>(dlg, "Use input frame size")->clicked(false);
        QComboBox* preset = Child<QComboBox>(dlg, "SizePreset");
        preset->setCurrentIndex(preset->findText("640 x 480"));
        preset->activated(preset->currentIndex());
        ChildByText<QRadioButton>(dlg, "Custom")->click();
        ChildByText<QRadioButton>(dlg, "Time")->click();
        QLineEdit* duration = Child<QLineEdit>(dlg, "Duration");
        duration->selectAll();
        // Typed while Time is selected; switching to Frames then has the dialog convert it: 3 * 25
        // = 75.
        QTest::keyClicks(duration, "0:03");
        ChildByText<QRadioButton>(dlg, "Frames")->click();
        EXPECT_EQ(duration->text(), "75") << "3 s at 25 frames per second";
        Child<QCheckBox>(dlg, "QueueJob")->setChecked(queue);
    }

    std::mutex m_Lock;
    std::string m_Messages;
    // Declared before m_App, so the folder the recordings go to outlives the application.
    QTemporaryDir m_Dir;
    std::unique_ptr<CVantorApp> m_App;
};

}  // namespace

TEST_F(RecordCommandTest, RecordCommandRecordsThreeSecondsAtVgaWithMjpeg)
{
    ASSERT_TRUE(Start());
    const QString path = m_Dir.filePath("vga.avi");
    AnswerRecord(path, [](CRecordDlg* dlg) { ThreeSecondsVga(dlg, false); }, "mjpeg");
    // The three dialogs are modal, so the key press returns after all of them are answered and
    // recording can be checked right away.
    QTest::keyClick(&Frame(), Qt::Key_R, Qt::ControlModifier);
    CRecorder& recorder = Frame().GetRecorder();
    ASSERT_TRUE(recorder.IsRecording()) << Messages();
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_RECORD), "REC");
    CRecStatDlg* status = Frame().GetRecStatDlg();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(Child<QLabel>(status, "Duration")->text(), "0:00:03");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.IsRecording(); }, 60000)) << "the recording ends by itself";

    const tagPROBE p = Probe(path.toStdString());
    EXPECT_EQ(p.Codec, "mjpeg");
    EXPECT_EQ(p.Width, 640);
    EXPECT_EQ(p.Height, 480);
    // 3 seconds at 25 frames per second: the file must hold every frame asked for.
    EXPECT_EQ(p.Frames, 75);
    EXPECT_EQ(Child<QLabel>(status, "Frames")->text(), "75") << "the status window counted the file's frames";
    EXPECT_EQ(Child<QLabel>(status, "Dropped")->text(), "0");
    EXPECT_FALSE(status->isVisible()) << "it hides when the recording ends";
    EXPECT_EQ(Frame().GetPaneText(CMainFrame::SBP_RECORD), "");
    EXPECT_EQ(Messages(), "");
    // The choice is kept for the next time.
    EXPECT_EQ(recorder.GetComprState().m_Name, "mjpeg");
    // The application is ended before the settings are read, so that whatever it saves on closing
    // is in them.
    m_App.reset();
    EXPECT_EQ(CPersist::GetInt(CPersist::SETTINGS, "RecFrameWidth", 0), 640);
    EXPECT_EQ(CPersist::GetInt(CPersist::SETTINGS, "RecFrameCount", 0), 75);
    EXPECT_EQ(CPersist::GetInt(CPersist::SETTINGS, "RecDurationUnit", -1), CRecordDlg::UNIT_FRAMES);
}

TEST_F(RecordCommandTest, QueuedJobTakesTheProjectAndTheChosenCompressor)
{
    ASSERT_TRUE(Start());
    // Lists the program's AVI files in the temp folder. Comparing with the list from before finds
    // a new leftover without tripping over older files.
    auto tempFiles = [] { return QDir(QDir::tempPath()).entryList({"Vantor*.avi"}); };
    const QStringList before = tempFiles();
    // Unlimited can't be queued: the dialog says so and stays.
    AnswerRecord(m_Dir.filePath("never.avi"), [](CRecordDlg* dlg) {
        Child<QCheckBox>(dlg, "QueueJob")->setChecked(true);
        ChildByText<QRadioButton>(dlg, "Unlimited")->click();
        ClickOk(dlg);
        EXPECT_TRUE(dlg->isVisible());
        // The dialog stayed open after OK, so it has to be rejected here; otherwise the trigger
        // below would not return.
        dlg->reject();
    }, {});
    Frame().GetAction(ID_FILE_RECORD)->trigger();
    EXPECT_EQ(Messages(), "Can't queue job with unlimited duration.|");
    EXPECT_EQ(Frame().GetJobControlDlg()->GetList().GetCount(), 0);

    const QString path = m_Dir.filePath("later.avi");
    AnswerRecord(path, [](CRecordDlg* dlg) { ThreeSecondsVga(dlg, true); }, "huffyuv");
    Frame().GetAction(ID_FILE_RECORD)->trigger();
    EXPECT_FALSE(Frame().GetRecorder().IsRecording());
    const CJobList& list = Frame().GetJobControlDlg()->GetList();
    ASSERT_EQ(list.GetCount(), 1);
    const CJobInfo& job = list[0];
    EXPECT_EQ(job.m_Name, "Job 1");
    EXPECT_EQ(job.m_OutPath, path.toStdString());
    EXPECT_EQ(job.m_Source, "demo.vtp");
    EXPECT_EQ(job.m_Dest, "later.avi");
    EXPECT_EQ(job.m_ComprState.m_Name, "huffyuv");
    EXPECT_EQ(job.m_RecInfo.FrameCount, 75);
    EXPECT_EQ(job.m_RecInfo.FrameWidth, 640);
    EXPECT_EQ(job.m_Project.m_PlugInfo.GetSize(), 4);
    // Queuing just stores the job; nothing is written to its output path before a batch runs.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(tempFiles(), before) << "the compressor's trial file is gone";

    // The list outlasts the run.
    m_App.reset();
    CJobList stored;
    std::string error;
    ASSERT_TRUE(stored.Read(CJobList::GetAutoFilePath(), error)) << error;
    ASSERT_EQ(stored.GetCount(), 1);
    EXPECT_EQ(stored[0].m_Dest, "later.avi");
}

TEST_F(RecordCommandTest, BatchFromTheWindowRecordsAroundAMissingPluginAndRestoresTheProject)
{
    ASSERT_TRUE(Start());
    CJobControlDlg* jobs = Frame().GetJobControlDlg();
    // Each job takes a copy of the project and options now loaded, so one job can be altered
    // without touching the others.
    auto makeJob = [this](const char* file, int frames) {
        CJobInfo job;
        Frame().GetProject(job.m_Project);
        job.m_OutPath = m_Dir.filePath(file).toStdString();
        job.m_Dest = file;
        job.m_EngineOpts = Frame().GetOptions();
        job.m_RecInfo.FrameWidth = 320;
        job.m_RecInfo.FrameHeight = 240;
        job.m_RecInfo.FrameCount = frames;
        job.m_ComprState.m_Name = "mjpeg";
        return job;
    };
    jobs->AddJob(makeJob("b1.avi", 20));
    CJobInfo broken = makeJob("b2.avi", 20);
    // Just the second plugin's path is broken. The jobs before and after it are sound, which shows
    // that the batch carries on past a failure.
    broken.m_Project.m_PlugInfo[1].m_Path = m_Dir.filePath("NoSuchBlur.so").toStdString();
    jobs->AddJob(broken);
    jobs->AddJob(makeJob("b3.avi", 15));
    const int slotCount = Frame().GetEngine().GetSlotCount();
    // The flag is set so that the test can see it survive the batch, which loads other projects
    // into the same window.
    Frame().GetDoc().SetModifiedFlag(true);

    CModalWatch watch;
    bool batchMode = false;
    // The click below returns when the batch has ended. This zero timer fires in the batch's event
    // loop and so looks at the mode while it is running.
    QTimer::singleShot(0, [&] { batchMode = Frame().IsBatchMode(); });
    Child<QPushButton>(jobs, "Start")->click();
    EXPECT_TRUE(batchMode);
    EXPECT_TRUE(watch.Titles.isEmpty()) << watch.Titles.join('|').toStdString();
    EXPECT_EQ(Messages(), "");

    const CJobList& list = jobs->GetList();
    EXPECT_EQ(list[0].m_Status, CJobInfo::JOB_DONE) << list[0].m_ErrorMsg;
    EXPECT_EQ(list[1].m_Status, CJobInfo::JOB_ERROR);
    // The reason must be kept in the job itself, since no message may appear during a batch.
    EXPECT_NE(list[1].m_ErrorMsg.find("Missing files:"), std::string::npos) << list[1].m_ErrorMsg;
    EXPECT_NE(list[1].m_ErrorMsg.find("NoSuchBlur.so"), std::string::npos) << list[1].m_ErrorMsg;
    EXPECT_EQ(list[2].m_Status, CJobInfo::JOB_DONE) << list[2].m_ErrorMsg;
    EXPECT_EQ(Probe(m_Dir.filePath("b1.avi").toStdString()).Frames, 20);
    EXPECT_EQ(Probe(m_Dir.filePath("b3.avi").toStdString()).Frames, 15);
    EXPECT_FALSE(QFileInfo::exists(m_Dir.filePath("b2.avi")));

    EXPECT_FALSE(Frame().IsBatchMode());
    EXPECT_EQ(Frame().GetEngine().GetSlotCount(), slotCount) << "the user's project is back";
    EXPECT_TRUE(Frame().GetDoc().IsModified());
    EXPECT_FALSE(Frame().GetEngine().IsPaused());
    EXPECT_FALSE(Child<QPushButton>(jobs, "Start")->isEnabled()) << "no job waits";
}

namespace {

class JobControlTest : public RecordCommandTest {
protected:
    // Leaves the frame size at the default of the record settings; apart from that it fills a job
    // like the batch test above.
    CJobInfo MakeJob(const char* file, int frames)
    {
        CJobInfo job;
        Frame().GetProject(job.m_Project);
        job.m_OutPath = m_Dir.filePath(file).toStdString();
        job.m_Dest = file;
        job.m_EngineOpts = Frame().GetOptions();
        job.m_RecInfo.FrameCount = frames;
        job.m_ComprState.m_Name = "mjpeg";
        return job;
    }
    CJobControlDlg& Jobs() { return *Frame().GetJobControlDlg(); }
    // Once the job at index has recorded a few frames.
    bool IsRecordingJob(int index)
    {
        // Waits for more than 3 frames so that Skip, Abort or closing hits a recording that is
        // truly under way. The job's status tells which one it is.
        return Frame().GetRecorder().IsRecording() && Frame().GetRecorder().GetFrameCount() > 3 &&
               Jobs().GetList()[index].m_Status == CJobInfo::JOB_IN_PROGRESS;
    }
};

}  // namespace

TEST_F(JobControlTest, SkipGoesOnAbortEndsAndOnlyABatchThatRanToItsEndShutsDown)
{
    ASSERT_TRUE(Start());
    // 100000 frames are more than an hour of video at 25 per second, so the two long jobs are
    // there to be stopped, not to finish.
    Jobs().AddJob(MakeJob("long1.avi", 100000));
    Jobs().AddJob(MakeJob("long2.avi", 100000));
    Jobs().AddJob(MakeJob("short.avi", 10));
    ChildByText<QAction>(&Jobs(), "&Shutdown when finished")->setChecked(true);
    QStringList modal;
    QTimer act;
    // Acts as the user while StartBatch blocks: it skips job 0, aborts during job 1, and notes and
    // cancels any modal window. A modal window is looked for first because it would block the
    // buttons.
    act.callOnTimeout([&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            modal << w->windowTitle();
            w->close();  // the shutdown warning: cancelled
        } else if (IsRecordingJob(0)) {
            Child<QPushButton>(&Jobs(), "Skip")->click();
        } else if (IsRecordingJob(1)) {
            EXPECT_TRUE(Child<QPushButton>(&Jobs(), "Abort")->isEnabled());
            EXPECT_FALSE(Child<QPushButton>(&Jobs(), "Start")->isEnabled());
            Child<QPushButton>(&Jobs(), "Abort")->click();
        }
    });
    act.start(10);
    EXPECT_FALSE(Jobs().StartBatch()) << "aborted";
    const CJobList& list = Jobs().GetList();
    // Skip and Abort leave the same status on the job they stop. The difference is in what
    // follows: after Skip the next job starts, after Abort the rest stay waiting.
    EXPECT_EQ(list[0].m_Status, CJobInfo::JOB_ABORTED);
    EXPECT_EQ(list[1].m_Status, CJobInfo::JOB_ABORTED);
    EXPECT_EQ(list[2].m_Status, CJobInfo::JOB_WAITING) << "abort ends the batch";
    EXPECT_TRUE(modal.isEmpty()) << "no shutdown after an abort: " << modal.join('|').toStdString();

    // Jobs that already have a result are not run again, so the one still waiting is all that is
    // left. This batch reaches its end and brings up the shutdown warning.
    EXPECT_TRUE(Jobs().StartBatch()) << "the short job alone";
    act.stop();
    EXPECT_EQ(list[2].m_Status, CJobInfo::JOB_DONE) << list[2].m_ErrorMsg;
    EXPECT_EQ(modal, QStringList({"Shutdown Warning"}));
    EXPECT_TRUE(Frame().isVisible()) << "the countdown was cancelled";
    EXPECT_EQ(Messages(), "");
}

// The writer refuses every frame once a write failed: the status window
// shows the recorder's count of them and the job fails with the reason.
TEST_F(JobControlTest, FileThatCantBeWrittenShowsItsDroppedFramesAndFailsTheJob)
{
    // Linux's /dev/full can be opened, but every write to it fails with "no space left on device".
    if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(Start());
    CJobInfo job = MakeJob("full.avi", 30);
    job.m_OutPath = "/dev/full";
    job.m_ComprState.m_Name = "rawvideo";
    Jobs().AddJob(job);
    // True although the job failed: the result says that the batch ran to its end, not that its
    // jobs succeeded.
    EXPECT_TRUE(Jobs().StartBatch());
    const CJobInfo& done = Jobs().GetList()[0];
    EXPECT_EQ(done.m_Status, CJobInfo::JOB_ERROR);
    EXPECT_NE(done.m_ErrorMsg.find("'/dev/full'"), std::string::npos) << done.m_ErrorMsg;
    const uint32_t dropped = Frame().GetRecorder().GetDroppedCount();
    // How many frames are refused depends on when the first write fails, so just the range is
    // checked.
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(dropped, 30u);
    CRecStatDlg* status = Frame().GetRecStatDlg();
    EXPECT_EQ(Child<QLabel>(status, "Dropped")->text(), QString::number(dropped));
    // Frames counts all 30 that were offered, the dropped ones included.
    EXPECT_EQ(Child<QLabel>(status, "Frames")->text(), "30");
    EXPECT_EQ(Messages(), "");
}

// A job made for another colour depth than the display's: the question
// that would ask the user becomes the job's error at once, the job keeps
// the depth it was made with (it records nothing), and the next job runs.
TEST_F(JobControlTest, ColourDepthQuestionDuringABatchFailsTheJobWithoutWaiting)
{
    ASSERT_TRUE(Start());
    // The three checks that follow are preconditions: the depth is known, the program uses it, and
    // 24 differs from it. Without the last one there would be no mismatch to test.
    const int display = CApplyOptions::GetDisplayDepth();
    ASSERT_NE(display, 0);
    ASSERT_EQ(Frame().GetOptions().ColorDepth, display);
    ASSERT_NE(display, 24);
    CJobInfo other = MakeJob("other.avi", 10);
    other.m_EngineOpts.ColorDepth = 24;  // a depth no display has here
    Jobs().AddJob(other);
    Jobs().AddJob(MakeJob("same.avi", 10));
    CModalWatch watch;
    EXPECT_TRUE(Jobs().StartBatch());
    EXPECT_TRUE(watch.Titles.isEmpty()) << watch.Titles.join('|').toStdString();
    const CJobList& list = Jobs().GetList();
    EXPECT_EQ(list[0].m_Status, CJobInfo::JOB_ERROR);
    // The job's error is the very text the user would have been asked.
    EXPECT_EQ(list[0].m_ErrorMsg, LoadStr(IDS_COLOR_DEPTH_MISMATCH));
    EXPECT_FALSE(QFileInfo::exists(m_Dir.filePath("other.avi")));
    EXPECT_EQ(list[1].m_Status, CJobInfo::JOB_DONE) << list[1].m_ErrorMsg;
    EXPECT_EQ(Frame().GetOptions().ColorDepth, display) << "the user's options are back";
    EXPECT_EQ(Frame().GetEngine().GetBitCount(), display);
    EXPECT_EQ(Messages(), "");
}

TEST_F(JobControlTest, ClosingDuringABatchAbortsItAndThenCloses)
{
    ASSERT_TRUE(Start());
    Jobs().AddJob(MakeJob("long.avi", 100000));
    Jobs().AddJob(MakeJob("next.avi", 10));
    QStringList asked;
    QTimer act;
    // Fires once and is started again from its own callback until job 0 is recording, so the
    // window is closed just one time.
    act.setSingleShot(true);
    act.callOnTimeout([&] {
        if (!IsRecordingJob(0)) return act.start(10);
        // Registered before close(), which opens the question and does not return until it is
        // answered.
        OnNextDialog<QMessageBox>([&](QMessageBox* box) {
            asked << box->text();
            box->button(QMessageBox::Yes)->click();
        });
        EXPECT_FALSE(Frame().close()) << "the window waits for the batch";
    });
    act.start(10);
    Child<QPushButton>(&Jobs(), "Start")->click();
    EXPECT_EQ(asked, QStringList({"Abort batch processing jobs?"}));
    EXPECT_EQ(Jobs().GetList()[0].m_Status, CJobInfo::JOB_ABORTED);
    EXPECT_EQ(Jobs().GetList()[1].m_Status, CJobInfo::JOB_WAITING);
    // The close was refused at first and is carried out after the batch has ended, so events must
    // be processed until the window goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Frame().isVisible(); }, 5000)) << "closed once the batch wound down";
}

// Dragging a job's row, as a user does under a real X display: the list,
// the rows shown and the program's job file take the new order.
TEST_F(JobControlTest, DraggingAJobRowReordersTheJobs)
{
    ASSERT_TRUE(Start());
    for (const char* file : {"1.avi", "2.avi", "3.avi", "4.avi"}) Jobs().AddJob(MakeJob(file, 10));
    Jobs().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Jobs()));
    QTreeWidget* tree = Child<QTreeWidget>(&Jobs(), "Jobs");
    QWidget* vp = tree->viewport();
    // Centre of a row, moved down by dy. It is worked out at each call because the rows change
    // places between the cases.
    auto at = [&](int row, int dy = 0) { return tree->visualItemRect(tree->topLevelItem(row)).center() + QPoint(0, dy); };
    // Events go to the top-level window in its own coordinates, not straight to the list, so Qt
    // itself finds the receiver and follows a mouse grab as it would for a real mouse.
    auto send = [vp](auto fn, QPoint p) { fn(vp->window()->windowHandle(), vp->mapTo(vp->window(), p)); };
    auto press = [](QWindow* w, QPoint p) { QTest::mousePress(w, Qt::LeftButton, {}, p); };
    auto move = [](QWindow* w, QPoint p) { QTest::mouseMove(w, p); };
    auto release = [](QWindow* w, QPoint p) { QTest::mouseRelease(w, Qt::LeftButton, {}, p); };
    // Reads the order twice, from the rows and from the job list, as the first character of each
    // file name; the two must agree after each drag.
    auto names = [&] {
        QString shown, listed;
        for (int i = 0; i < tree->topLevelItemCount(); i++) shown += tree->topLevelItem(i)->text(2).left(1);
        for (const CJobInfo& job : Jobs().GetList().m_Job) listed += QString::fromStdString(job.m_Dest).left(1);
        EXPECT_EQ(shown, listed) << "the rows show the list";
        return listed;
    };
    // The cases build on each other. From 1234, dragging row 0 onto row 2 gives 2314; dragging row
    // 3 onto row 1 then gives 2431; dropping row 0 below the last row gives 4312.
    const struct {
        const char* Name;
        int Src;
        std::function<QPoint()> Drop;
        const char* Order;
        int Sel;  // the row selected after
    } cases[] = {
        {"onto a row below", 0, [&] { return at(2); }, "2314", 2},
        {"onto a row above", 3, [&] { return at(1); }, "2431", 1},
        {"two pixels are not a drag", 2, [&] { return at(2, 2); }, "2431", 2},
        {"below the last row", 0, [&] { return at(3, 60); }, "4312", 3},
        {"outside the list", 1, [&] { return QPoint(vp->width() / 2, -20); }, "4312", 1},
    };
    for (const auto& c : cases) {
        const QPoint start = at(c.Src), drop = c.Drop();
        send(press, start);
        // The pointer moves in four even steps, since a drag starts only after some distance. In
        // the two-pixel case the steps must add up to no drag at all.
        for (int i = 1; i <= 4; i++) send(move, start + (drop - start) * i / 4);
        send(release, drop);
        EXPECT_EQ(names(), c.Order) << c.Name;
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(c.Sel)) << c.Name;
        // However the drag ended, the mouse grab and the drag cursor have to be released; left
        // behind, they would affect the whole program.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.Name;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.Name;
    }
    m_App.reset();
    CJobList stored;
    std::string error;
    ASSERT_TRUE(stored.Read(CJobList::GetAutoFilePath(), error)) << error;
    QString order;
    for (const CJobInfo& job : stored.m_Job) order += QString::fromStdString(job.m_Dest).left(1);
    EXPECT_EQ(order, "4312");
}

TEST_F(RecordCommandTest, RecordDialogConvertsTheDurationAndPicksTheSizePreset)
{
    // The dialog is tested alone, without Start(); size and rate are passed to Run.
    CRecordDlg dlg;
    OnNextDialog<CRecordDlg>([](CRecordDlg* d) {
        ChildByText<QRadioButton>(d, "Custom")->click();
        ChildByText<QRadioButton>(d, "Time")->click();
        QLineEdit* duration = Child<QLineEdit>(d, "Duration");
        duration->selectAll();
        QTest::keyClicks(duration, "1:30");
        ChildByText<QRadioButton>(d, "Frames")->click();
        // 1:30 is 90 seconds, and 90 * 25 = 2250 frames. Going back to Time gives the same
        // duration, now written out with hours.
        EXPECT_EQ(duration->text(), "2250");
        ChildByText<QRadioButton>(d, "Time")->click();
        EXPECT_EQ(duration->text(), "0:01:30");
        // A size equal to a preset selects it; any other is Custom, with its edits open.
        ChildByText<QCheckBox>(d, "Use input frame size")->click();
        QComboBox* preset = Child<QComboBox>(d, "SizePreset");
        QSpinBox* width = Child<QSpinBox>(d, "Width");
        EXPECT_EQ(preset->currentText(), "800 x 600");
        EXPECT_FALSE(width->isEnabled());
        // Custom is the last entry. Choosing it opens the edits, and 801 matches no preset.
        preset->setCurrentIndex(preset->count() - 1);
        preset->activated(preset->count() - 1);
        EXPECT_TRUE(width->isEnabled());
        width->setValue(801);
        ClickOk(d);
    });
    ASSERT_EQ(dlg.Run(800, 600, 25), QDialog::Accepted);
    EXPECT_EQ(dlg.GetInfo().Duration, 90);
    EXPECT_EQ(dlg.GetInfo().FrameCount, 2250);
    EXPECT_EQ(dlg.GetInfo().FrameWidth, 801);
    EXPECT_FALSE(dlg.GetInfo().UseInpFrameSize);
    // The same dialog object runs again and still has the width of 801, so it must come up as
    // Custom with the edits open.
    OnNextDialog<CRecordDlg>([](CRecordDlg* d) {
        EXPECT_EQ(Child<QComboBox>(d, "SizePreset")->currentText(), "Custom");
        EXPECT_TRUE(Child<QSpinBox>(d, "Width")->isEnabled());
        d->reject();
    });
    EXPECT_EQ(dlg.Run(800, 600, 25), QDialog::Rejected);
    int seconds = -1;
    EXPECT_TRUE(CRecordDlg::ParseTime("1 2 3", seconds));
    // Spaces separate the fields as colons do: 1 * 3600 + 2 * 60 + 3 = 3723. More than three
    // fields, or a field that is no number, is refused.
    EXPECT_EQ(seconds, 3723);
    EXPECT_FALSE(CRecordDlg::ParseTime("1:2:3:4", seconds));
    EXPECT_FALSE(CRecordDlg::ParseTime("a:10", seconds));
}

TEST_F(RecordCommandTest, CancelledCompressorQueuesNothing)
{
    ASSERT_TRUE(Start());
    auto tempFiles = [] { return QDir(QDir::tempPath()).entryList({"Vantor*.avi"}); };
    const QStringList before = tempFiles();
    AnswerRecord(m_Dir.filePath("later.avi"), [](CRecordDlg* dlg) {
        ThreeSecondsVga(dlg, true);
        // The encoder passed to AnswerRecord is empty, so this rejecting handler is the one that
        // meets the compressor dialog.
        OnNextDialog<CComprDlg>([](CComprDlg* compr) { compr->reject(); });
        ClickOk(dlg);
    }, {});
    Frame().GetAction(ID_FILE_RECORD)->trigger();
    EXPECT_EQ(Frame().GetJobControlDlg()->GetList().GetCount(), 0);
    EXPECT_EQ(tempFiles(), before);
    EXPECT_EQ(Messages(), "") << "a cancel says nothing";
}

TEST_F(RecordCommandTest, CorruptJobFileAsksAndYesDeletesIt)
{
    const std::string path = CJobList::GetAutoFilePath();
    // The folder may not exist yet, and opening a file for writing does not create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A list version this program does not know.
    std::ofstream(path, std::ios::binary).write("VTRJ\x02\0\0\0\0\0\0\0\0\0", 14);
    QStringList asked;
    // Registered before the application starts, because the question comes up during InitInstance,
    // which waits for the answer.
    OnNextDialog<QMessageBox>([&asked](QMessageBox* box) {
        asked << box->text();
        box->button(QMessageBox::Yes)->click();
    });
    m_App = std::make_unique<CVantorApp>();
    ASSERT_TRUE(m_App->InitInstance({kDemo}));
    EXPECT_EQ(asked, QStringList({"The job control file is corrupt or was created by a later version. Delete it?"}));
    // After Yes the program starts with an empty list, and the bad file is gone, so the next start
    // does not ask again.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Frame().GetJobControlDlg()->GetList().GetCount(), 0);
}
