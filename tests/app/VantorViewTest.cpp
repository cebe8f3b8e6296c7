// The parameter view and the master bar in the running program, on the demo
// project, through their widgets: the tabs and rows, a slider edit seen in
// the rendered frames with undo and redo, bypass and solo from the menu, a
// tab drag, cut and paste through the clipboard, and bad input (foreign or
// damaged clipboard data, a file that is no plugin). Screenshots go to the
// test's working folder.
#include <gtest/gtest.h>

#include <tuple>

#include <fstream>
#include <mutex>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/MainFrame.h"
#include "app/MySizingControlBar.h"
#include "app/Resource.h"
#include "app/VantorApp.h"
#include "controls/NumEdit.h"
#include "controls/SelectSliderCtrl.h"
#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"
#include "settings/QtTestEnv.h"
#include "views/DragTabCtrl.h"
#include "views/FFPlugsRow.h"
#include "views/FFRowView.h"
#include "views/MasterDlg.h"
#include "views/PatchRow.h"
#include "views/PatchView.h"
#include "views/VantorView.h"

namespace {

// Starts the program on the demo project for each test, drives it through widgets, actions and
// menus, and compares the engine, the widgets and frames rendered by a separate process. One
// fixture holds the program, a temporary folder and the messages raised; a second one adds an open
// patch bar. Edits travel to a stage as commands, so values are read back only after those are
// done. Answers to dialogs and popup menus are queued on a timer before the window opens, since
// opening it blocks. One test starts this test program a second time to paste between processes.
const QString kDemo = QString(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";

class VantorViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        // The hook is set before the program starts, so messages from loading the project count
        // too. Each one is ended by a bar, and an empty string means that none came.
        SetMessageHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Messages += text + "|";
        });
        m_App = std::make_unique<CVantorApp>();
        ASSERT_TRUE(m_App->InitInstance({kDemo}));
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    void TearDown() override
    {
        // The program goes first, while the hook and the members it writes to still exist; the
        // hook is removed once the program is gone.
        m_App.reset();
        SetMessageHook({});
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    CMainEngine& Engine() { return Frame().GetEngine(); }
    CVantorView& View() { return *Frame().GetView(); }
    CDragTabCtrl& Tabs() { return *View().GetTabs(); }
    // The cast isn't checked and the rows are those of the selected slot, so the tab has to be
    // chosen before this is called. Look the row up again after a selection change instead of
    // keeping the reference.
    CFFPlugsRow& Row(int i) { return static_cast<CFFPlugsRow&>(*View().GetRows()->GetRow(i)); }
    // Updates the actions first, because trigger() does nothing on a disabled QAction: the enable
    // state has to be current or the command would be lost without a word.
    void Command(int cmd)
    {
        Frame().UpdateCommandUI();
        Frame().GetAction(cmd)->trigger();
    }
    // Clicks only when the box is off, so a repeated call can't turn modulation off again. click()
    // also emits clicked, which setChecked() doesn't.
    void EnableMod(int row)
    {
        auto* box = Row(row).GetCtrl<QCheckBox>(CFFPlugsRow::IDC_MOD_ENABLE);
        if (!box->isChecked()) box->click();
    }
    void ClickTab(int i) { QTest::mouseClick(&Tabs(), Qt::LeftButton, {}, Tabs().tabRect(i).center()); }
    std::string Messages()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Messages;
    }
    std::vector<std::string> TabNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Tabs().count(); i++) names.push_back(Tabs().tabText(i).toStdString());
        return names;
    }
    std::vector<std::string> SlotNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Engine().GetSlotCount(); i++)
            names.push_back(Engine().GetStage(i) ? Engine().GetStage(i)->GetName() : "");
        return names;
    }
    // Frame 10 of the project as it stands, rendered by the command-line
    // renderer from the saved project.
    QImage Render(const QString& name)
    {
        const QString project = m_Dir.filePath(name + ".vtp"), bmp = m_Dir.filePath(name + ".bmp");
        CFFProject p;
        Frame().GetProject(p);
        EXPECT_TRUE(p.Write(project.toStdString()));
        QProcess render;
        // The renderer works from the saved file and not from the running engine, so the picture
        // also shows whether an edit reached the project. Counting from 0, frame 10 is the last of
        // the 11 frames asked for.
        render.start(VANTOR_RENDER_EXE, {"-n", "11", "--export-frame", QString("10=%1").arg(bmp), project});
        EXPECT_TRUE(render.waitForFinished(60000));
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        return QImage(bmp).convertToFormat(QImage::Format_RGB32);
    }
    static void Screenshot(QWidget* w, const QString& name)
    {
        QDir().mkpath("screenshots");
        EXPECT_TRUE(w->grab().save(QString("screenshots/%1.png").arg(name)));
    }
    // A parameter as its stage has it once the commands sent so far are done.
    CFFPlugInfo::tagFFPARM_INFO Parm(int slot, int parm)
    {
        CFFPlugInfo::tagFFPARM_INFO info;
        EXPECT_TRUE(Engine().GetStage(slot)->SyncCommands());
        EXPECT_TRUE(Engine().GetStage(slot)->GetParmInfo(parm, info));
        return info;
    }
    float Value(int slot, int parm) { return Parm(slot, parm).Value; }

    // Reset by hand in TearDown. As the first member declared it would otherwise be destroyed
    // last, after the string and mutex the message hook uses.
    std::unique_ptr<CVantorApp> m_App;
    QTemporaryDir m_Dir;
    std::mutex m_Lock;
    std::string m_Messages;
};

// Accepts the next file dialog with the given file.
void AnswerNextFileDialog(const QString& path)
{
    // Queued before the dialog exists: the timer fires in the event loop the dialog itself runs,
    // when it is the active modal widget. Call this just before the command that opens it, since
    // that command returns only after the dialog closes.
    QTimer::singleShot(0, [path] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
}

TEST_F(VantorViewTest, ShowsOneTabPerSlotAndTheSelectedPluginsRows)
{
    EXPECT_EQ(TabNames(), SlotNames());
    EXPECT_EQ(Tabs().currentIndex(), Engine().GetCurSel());
    ClickTab(0);
    ASSERT_EQ(Engine().GetCurSel(), 0);
    const CFFPluginEx* stage = Engine().GetStage(0);
    ASSERT_EQ(View().GetRows()->GetRowCount(), stage->GetParms().GetSize());
    EXPECT_EQ(Row(0).GetCtrl<QLabel>(CFFPlugsRow::IDC_NAME)->text().toStdString(), stage->GetParms()[0].m_Name + ":");
    EXPECT_DOUBLE_EQ(Row(0).GetEdit(CFFPlugsRow::IDC_VALUE)->GetVal(), Value(0, 0));
    EXPECT_FALSE(Frame().GetDoc().IsModified()) << "a selection is no modification";
    Frame().resize(900, 500);
    Frame().GetBar(CMainFrame::BAR_MASTER)->show();
    QTest::qWait(50);
    Screenshot(&Frame(), "parameter-view");
    Screenshot(Frame().GetBar(CMainFrame::BAR_MASTER), "master-bar");
    EXPECT_EQ(Messages(), "");
}

TEST_F(VantorViewTest, SliderMoveChangesTheFramesAndUndoRedoGiveTheExactOutputs)
{
    ClickTab(0);
    const QImage before = Render("before");
    const float old = Value(0, 0);
    CSelectSliderCtrl* slider = Row(0).GetSlider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 9 / 10, slider->height() / 2));
    const float edited = Value(0, 0);
    ASSERT_GT(edited, old + 0.1f);
    EXPECT_TRUE(Frame().GetDoc().IsModified());
    const QImage after = Render("after");
    EXPECT_NE(after, before) << "a faster ball is elsewhere by frame 10";

    Command(ID_EDIT_UNDO);
    // Compared with ==, not with a tolerance: undo has to return the stored float itself, and not
    // one rounded through a slider position.
    EXPECT_EQ(Value(0, 0), old);
    EXPECT_DOUBLE_EQ(Row(0).GetEdit(CFFPlugsRow::IDC_VALUE)->GetVal(), old) << "the row follows";
    EXPECT_EQ(Render("undone"), before);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Value(0, 0), edited);
    EXPECT_EQ(Render("redone"), after);
    EXPECT_EQ(Messages(), "");
}

TEST_F(VantorViewTest, DraggingTheSliderIsOneUndoStepAndModulationMovesTheValue)
{
    ClickTab(0);
    const float old = Value(0, 0);
    CSelectSliderCtrl* slider = Row(0).GetSlider();
    const int y = slider->height() / 2;
    // One press, many moves and one release. For a width of 200 the moves run from 50 to 146 in
    // steps of 8 and the release comes at 150; all of them have to share one undo state.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, y));
    for (int x = slider->width() / 4; x < slider->width() * 3 / 4; x += 8) QTest::mouseMove(slider, QPoint(x, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
    EXPECT_NE(Value(0, 0), old);
    ClickTab(1);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Engine().GetCurSel(), 0) << "the selection goes back with the edit";
    EXPECT_EQ(Value(0, 0), old) << "one step";
    EXPECT_FALSE(Frame().GetAction(ID_EDIT_UNDO)->isEnabled());

    // Modulation on: the sliders follow the oscillator on the view timer.
    EnableMod(0);
    // NOTIFY_ALL makes SetVal report the value as an edit, so it reaches the stage and the undo
    // history and not just the box.
    Row(0).GetEdit(CFFPlugsRow::IDC_MOD_FREQ)->SetVal(2, CNumEdit::NOTIFY_ALL);
    const CFFPlugInfo::tagFFPARM_INFO info = Parm(0, 0);
    EXPECT_TRUE(info.ModEnable);
    EXPECT_EQ(info.ModFreq, 2);
    CNumEdit* value = Row(0).GetEdit(CFFPlugsRow::IDC_VALUE);
    const double first = value->GetVal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->GetVal() != first; }, 5000));
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text(), "&Undo Mod Frequency");
}

TEST_F(VantorViewTest, BypassAndSoloFromThePluginMenuWithUndo)
{
    ClickTab(1);
    Command(ID_PLUGIN_BYPASS);
    EXPECT_TRUE(Engine().GetStage(1)->GetBypass());
    EXPECT_TRUE(Frame().GetAction(ID_PLUGIN_BYPASS)->isChecked());
    EXPECT_EQ(Tabs().tabTextColor(1), View().palette().color(QPalette::Highlight));
    const QImage bypassed = Render("bypassed");
    Command(ID_EDIT_UNDO);
    EXPECT_FALSE(Engine().GetStage(1)->GetBypass());
    EXPECT_NE(Render("unbypassed"), bypassed) << "the blur is back";

    ClickTab(0);
    Command(ID_PLUGIN_SOLO);
    ASSERT_TRUE(Engine().IsSoloActive());
    for (int i = 0; i < Engine().GetSlotCount(); i++)
        if (Engine().GetStage(i)) EXPECT_EQ(Engine().GetStage(i)->GetBypass(), i != 0) << i;
    EXPECT_TRUE(Frame().GetAction(ID_PLUGIN_SOLO)->isChecked());
    Command(ID_PLUGIN_SOLO);
    EXPECT_FALSE(Engine().IsSoloActive());
    for (int i = 0; i < Engine().GetSlotCount(); i++)
        if (Engine().GetStage(i)) EXPECT_FALSE(Engine().GetStage(i)->GetBypass()) << i;
    // Undoes the end of solo, not its start: the first Solo command is still in the history, which
    // is why the menu offers Solo again.
    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(Engine().IsSoloActive());
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text(), "&Undo Solo");
}

TEST_F(VantorViewTest, MonitorCommandWatchesTheSlotAndUndoGoesBackToTheOutput)
{
    ClickTab(1);
    Command(ID_PLUGIN_MONITOR);
    EXPECT_EQ(Engine().GetMonitorSlot(), 1);
    EXPECT_TRUE(Frame().GetAction(ID_PLUGIN_MONITOR)->isChecked());
    EXPECT_FALSE(Tabs().tabIcon(1).isNull()) << "the monitored slot's mark";
    EXPECT_TRUE(Tabs().tabIcon(0).isNull());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Engine().GetMonitorSlot(), -1);
    EXPECT_TRUE(Tabs().tabIcon(1).isNull());
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Engine().GetMonitorSlot(), 1);
    Command(ID_PLUGIN_MONITOR);  // again on the watched slot: the output
    EXPECT_EQ(Engine().GetMonitorSlot(), -1);
}

TEST_F(VantorViewTest, DraggingATabMovesTheSlotAndUndoMovesItBack)
{
    const std::vector<std::string> before = SlotNames();
    const QPoint from = Tabs().tabRect(0).center(), to = Tabs().tabRect(2).center();
    QTest::mousePress(&Tabs(), Qt::LeftButton, {}, from);
    // The loop can stop up to 9 pixels short of the target, so a last move goes exactly to it
    // before the release.
    for (int x = from.x(); x <= to.x(); x += 10) QTest::mouseMove(&Tabs(), QPoint(x, from.y()));
    QTest::mouseMove(&Tabs(), to);
    QTest::mouseRelease(&Tabs(), Qt::LeftButton, {}, to);
    const std::vector<std::string> moved = SlotNames();
    EXPECT_EQ(moved[2], before[0]);
    // If slots 0 and 2 had equal names, the check above would hold without a move; this one needs
    // a real change.
    EXPECT_NE(moved, before);
    EXPECT_EQ(TabNames(), moved);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(SlotNames(), before);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(SlotNames(), moved);
}

TEST_F(VantorViewTest, CutThenPasteRestoresTheSlotWithItsParametersAndOscillators)
{
    ClickTab(1);
    EnableMod(0);
    Row(0).GetEdit(CFFPlugsRow::IDC_MOD_FREQ)->SetVal(1.5, CNumEdit::NOTIFY_ALL);
    // The result isn't used: the call is made for its SyncCommands, so that GetInfo below already
    // finds the modulation set above.
    Parm(1, 0);
    CFFPlugInfo info;
    Engine().GetStage(1)->GetInfo(info);
    const int slotCount = Engine().GetSlotCount();
    // The edit commands depend on the focus: with it on the tabs, Cut takes the slot and not text
    // in an edit box.
    Tabs().setFocus();
    Command(ID_EDIT_CUT);
    ASSERT_EQ(Engine().GetSlotCount(), slotCount - 1);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(CVantorView::GetClipboardFormat()));
    // Paste puts the slot at the selected place, so tab 1 brings it back to where it was cut.
    ClickTab(1);
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(Engine().GetSlotCount(), slotCount);
    CFFPlugInfo pasted;
    Engine().GetStage(1)->GetInfo(pasted);
    EXPECT_EQ(pasted.m_Path, info.m_Path);
    ASSERT_EQ(pasted.m_Parm.GetSize(), info.m_Parm.GetSize());
    EXPECT_EQ(pasted.m_Parm[0].ModEnable, 1);
    EXPECT_EQ(pasted.m_Parm[0].ModFreq, 1.5f);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Engine().GetSlotCount(), slotCount - 1) << "undo takes the paste away";
    Command(ID_EDIT_UNDO);
    ASSERT_EQ(Engine().GetSlotCount(), slotCount) << "and then the cut";
    EXPECT_EQ(Parm(1, 0).ModFreq, 1.5f);

    // An empty slot copied and pasted is an empty slot; with no selection it goes last.
    ASSERT_TRUE(View().InsertEmpty(0));
    Tabs().setFocus();
    Command(ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(CVantorView::GetClipboardFormat()),
              QByteArray(CVantorView::EMPTY_SLOT_RECORD, '\0'));
    Engine().SetCurSel(-1);
    Command(ID_EDIT_PASTE);
    // One slot from InsertEmpty and one from the paste: with slotCount 4 there are now 6, and the
    // pasted one is last at index 5.
    ASSERT_EQ(Engine().GetSlotCount(), slotCount + 2);
    EXPECT_EQ(Engine().GetSlot(slotCount + 1), nullptr);
    EXPECT_EQ(Messages(), "");
}

TEST_F(VantorViewTest, ForeignOrDamagedClipboardDataIsNotPasted)
{
    const std::vector<std::string> before = SlotNames();
    Tabs().setFocus();
    QApplication::clipboard()->setText("not a plugin");
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Frame().GetAction(ID_EDIT_PASTE)->isEnabled());
    EXPECT_FALSE(View().Paste(0));
    auto* data = new QMimeData;
    // The right format with the wrong content: the action is enabled, and the refusal has to come
    // from reading the bytes. The clipboard takes ownership of the object, so it isn't deleted
    // here.
    data->setData(CVantorView::GetClipboardFormat(), QByteArray(100, 'x'));
    QApplication::clipboard()->setMimeData(data);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(SlotNames(), before);
    EXPECT_NE(Messages().find("damaged"), std::string::npos) << Messages();
    EXPECT_FALSE(Frame().GetDoc().IsModified());
    EXPECT_FALSE(Frame().GetAction(ID_EDIT_UNDO)->isEnabled());
}

TEST_F(VantorViewTest, LoadingAFileThatIsNoPluginOrDoesNotInstantiateKeepsTheSlot)
{
    const QString bad = m_Dir.filePath("NotAPlugin.so");
    std::ofstream(bad.toStdString()) << "text, not a library";
    // Two ways to fail: one file is no library at all, the other loads but gives no instance.
    // Named is the part of the message that tells them apart.
    const struct {
        QString Path;
        const char* Named;  // in the message
    } cases[] = {
        {bad, "NotAPlugin.so"},
        {QString(VANTOR_TEST_PLUGIN_DIR) + "/InstantiateZero.so", "instantiate"},
    };
    ClickTab(1);
    for (const auto& c : cases) {
        {
            // Emptied for each case, or the message of the first could satisfy the checks of the
            // second.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Messages.clear();
        }
        const std::vector<std::string> before = SlotNames();
        CFFPlugInfo info;
        Engine().GetStage(1)->GetInfo(info);
        AnswerNextFileDialog(c.Path);
        Command(ID_PLUGIN_LOAD);
        EXPECT_EQ(SlotNames(), before) << c.Named;
        CFFPlugInfo now;
        Engine().GetStage(1)->GetInfo(now);
        EXPECT_EQ(now.m_Path, info.m_Path) << c.Named;
        EXPECT_NE(Messages().find(c.Named), std::string::npos) << Messages();
        EXPECT_NE(Messages().find("Can't load plugin."), std::string::npos) << Messages();
        EXPECT_FALSE(Frame().GetDoc().IsModified()) << c.Named;
        EXPECT_FALSE(Frame().GetAction(ID_EDIT_UNDO)->isEnabled()) << "the failed load left no undo state";
    }
}

TEST_F(VantorViewTest, MasterSpeedTypedInPercentMovesTheSliderAndUndoShowsTheOldSpeed)
{
    CMasterDlg* master = Frame().GetMasterDlg();
    Frame().GetBar(CMainFrame::BAR_MASTER)->show();
    master->GetEdit()->selectAll();
    QTest::keyClicks(master->GetEdit(), "50");
    QTest::keyClick(master->GetEdit(), Qt::Key_Return);
    EXPECT_FLOAT_EQ(Engine().GetMasterSpeed(), 0.5f);
    // The slider isn't linear: its ends, checked below, are -100 at speed 0.001 and 100 at speed
    // 10, and a straight line between them would put 0.5 at about -90.
    EXPECT_EQ(master->GetSlider()->value(), -30);
    Command(ID_EDIT_UNDO);
    EXPECT_FLOAT_EQ(Engine().GetMasterSpeed(), 1);
    EXPECT_EQ(master->GetEdit()->text(), "100.00");
    master->SetNormSpeed(0);
    EXPECT_NEAR(Engine().GetMasterSpeed(), 0.001f, 1e-6);
    EXPECT_EQ(master->GetSlider()->value(), -100);
    // Driven underneath, as MIDI does: the bar follows on the view timer.
    Engine().SetNormSpeed(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return master->GetSlider()->value() == 100; }, 5000));
    EXPECT_EQ(master->GetEdit()->text(), "1000.00");
}

}  // namespace

namespace {

// Adds an open patch bar to the fixture. The base SetUp comes first because the bar belongs to the
// program's frame, and rows are read only after the wait has seen them.
class PatchBarTest : public VantorViewTest {
protected:
    void SetUp() override
    {
        VantorViewTest::SetUp();
        Frame().resize(1000, 600);
        CMySizingControlBar* bar = Frame().GetBar(CMainFrame::BAR_PATCH);
        bar->show();
        // resizeDocks is a request that the layout may meet only in part, so 400 is asked for and
        // more than 300 is enough.
        Frame().resizeDocks({bar}, {400}, Qt::Horizontal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Patch().GetRowCount() > 0 && Patch().width() > 300; }));
    }
    CPatchView& Patch() { return *Frame().GetPatchView(); }
    CPatchRow& PatchRow(int i) { return static_cast<CPatchRow&>(*Patch().GetRow(i)); }
};

TEST_F(PatchBarTest, OneRowPerInputAndChoosingASourceReroutesTheGraph)
{
    int inputs = 0, mixer = -1;
    for (int j = 0; j < Engine().GetSlotCount(); j++) {
        const int n = Engine().GetStage(j)->GetNumInputs();
        // A stage without inputs still has one row. Stages with 0, 1, 1 and 2 inputs, for example,
        // give 1 + 1 + 1 + 2 = 5 rows.
        inputs += std::max(1, n);
        if (n > 1) mixer = j;
    }
    ASSERT_EQ(Patch().GetRowCount(), inputs);
    ASSERT_GE(mixer, 0) << "the demo ends in a mixer";
    const int first = Patch().GetFirstRow(mixer);
    const std::string name = Engine().GetStage(mixer)->GetName();
    EXPECT_EQ(PatchRow(first).GetCtrl<QLabel>(CPatchRow::IDC_CAPTION)->text().toStdString(), name + " A:");
    EXPECT_EQ(PatchRow(first + 1).GetCtrl<QLabel>(CPatchRow::IDC_CAPTION)->text().toStdString(), name + " B:");
    EXPECT_FALSE(PatchRow(first + 1).GetCtrl<QCheckBox>(CPatchRow::IDC_ENABLE)->isVisible()) << "one switch per stage";
    auto* source = PatchRow(0).GetCtrl<QComboBox>(CPatchRow::IDC_SOURCE);
    EXPECT_FALSE(source->isEnabled()) << "a source has no input to route";

    // Input B of the mixer from the first stage, through the list.
    CArrayEx<CFFProject::tagROUTE> before, after;
    Engine().GetRoutes(-1, before);
    // A run index counts the engine's plugins, not the slots. In the list plugin n stands at item
    // n + 1, so plugin 2 is item 3.
    const int was = Engine().GetStage(mixer)->GetInputRunIdx(1);
    const int run = was == 1 ? 2 : 1;  // a stage that does not feed input B yet
    auto* list = PatchRow(first + 1).GetCtrl<QComboBox>(CPatchRow::IDC_SOURCE);
    list->setFocus();
    list->setCurrentIndex(run + 1);
    // setCurrentIndex() doesn't emit activated, which Qt keeps for a choice by the user, so the
    // test emits it.
    emit list->activated(run + 1);
    Engine().GetRoutes(-1, after);
    // Routes name slots, so the run index is turned into the slot of that plugin before the
    // search.
    const int src = Engine().GetPlugin(run)->GetSlotIdx();
    bool found = false;
    for (const CFFProject::tagROUTE& r : after) found |= r.SrcSlot == src && r.DstSlot == mixer && r.DstInput == 1;
    EXPECT_TRUE(found) << "the engine's routes say so";
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text(), "&Undo Connect");
    Command(ID_EDIT_UNDO);
    CArrayEx<CFFProject::tagROUTE> undone;
    Engine().GetRoutes(-1, undone);
    EXPECT_EQ(undone, before);
    EXPECT_EQ(Patch().GetRow(first + 1)->GetCtrl<QComboBox>(CPatchRow::IDC_SOURCE)->currentIndex(),
              Engine().GetStage(mixer)->GetInputRunIdx(1) + 1) << "the bar follows";

    // The switch bypasses the stage.
    PatchRow(1).GetCtrl<QCheckBox>(CPatchRow::IDC_ENABLE)->click();
    EXPECT_TRUE(Engine().GetStage(1)->GetBypass());
    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(Patch().GetRow(1)->GetCtrl<QCheckBox>(CPatchRow::IDC_ENABLE)->isChecked());
    EXPECT_EQ(Messages(), "");
}

TEST_F(PatchBarTest, DraggingARowCaptionMovesTheStage)
{
    const std::vector<std::string> before = SlotNames();
    // Through the window, as the pointer goes: the drag follows it across rows.
    QWidget* top = Patch().window();
    QWindow* window = top->windowHandle();
    // Gives a point near the left edge of a row's caption in window coordinates. Both ends of the
    // drag are taken in advance, as the rows may move under it.
    auto at = [&](int row) {
        QWidget* caption = PatchRow(row).GetCtrl<QLabel>(CPatchRow::IDC_CAPTION);
        return caption->mapTo(top, QPoint(5, caption->height() / 2));
    };
    const QPoint start = at(0), end = at(2);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    EXPECT_EQ(Engine().GetCurSel(), 0) << "pressing a row selects its slot";
    for (int i = 1; i <= 4; i++) QTest::mouseMove(window, start + (end - start) * i / 4);
    QTest::mouseRelease(window, Qt::LeftButton, {}, end);
    EXPECT_EQ(SlotNames()[2], before[0]);
    Screenshot(Frame().GetBar(CMainFrame::BAR_PATCH), "patch-bar");
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(SlotNames(), before);
}

}  // namespace

namespace {

TEST_F(VantorViewTest, RecentPluginsLoadIntoTheSelectionAndOneThatNoLongerLoadsLeavesTheList)
{
    const QString gone = m_Dir.filePath("Gone.so");
    ASSERT_TRUE(QFile::copy(QString(VANTOR_PLUGIN_DIR) + "/Blur.so", gone));
    ASSERT_TRUE(View().Insert(0, gone.toStdString()));
    ASSERT_TRUE(View().Delete(0));  // its library unloads with it
    ASSERT_TRUE(View().Insert(0, std::string(VANTOR_PLUGIN_DIR) + "/Trail.so"));
    ASSERT_EQ(View().GetRecentPlugins().GetList().size(), 2);
    EXPECT_TRUE(View().GetRecentPlugins().GetList()[0].endsWith("Trail.so")) << "newest first";
    ClickTab(2);
    View().OnCommand(ID_PLUGIN_RECENT1);  // Trail into the selected slot
    EXPECT_EQ(Engine().GetStage(2)->GetPath(), std::string(VANTOR_PLUGIN_DIR) + "/Trail.so");
    ASSERT_TRUE(QFile::remove(gone));
    const std::vector<std::string> before = SlotNames();
    // The second entry, whose file is gone by now. The failed load removes it, so the list goes
    // from 2 entries to 1.
    View().OnCommand(ID_PLUGIN_RECENT1 + 1);
    EXPECT_EQ(SlotNames(), before);
    EXPECT_EQ(View().GetRecentPlugins().GetList().size(), 1) << "the gone one left";
    EXPECT_NE(Messages().find("Can't load plugin."), std::string::npos) << Messages();
}

}  // namespace

namespace {

TEST_F(VantorViewTest, SyncOscillatorsStartsTheModulationOverAndUndoGivesThePhasesBack)
{
    ClickTab(0);
    EnableMod(0);
    Row(0).GetEdit(CFFPlugsRow::IDC_MOD_FREQ)->SetVal(0.3, CNumEdit::NOTIFY_ALL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame().GetRenderer().GetFrameCount() > 30; }, 20000));
    // Stopped, the oscillators stand at the frame shown.
    ASSERT_TRUE(Frame().RunEngine(false));
    // Read straight from the stage and only while the engine is stopped; otherwise the phase would
    // move on between the command and the comparison.
    const auto phase = [&] { return float(Engine().GetStage(0)->GetParms()[0].m_Osc.GetPhase()); };
    const float before = phase();
    Command(ID_EDIT_SYNC_OSCILLATORS);
    const float synced = phase();
    EXPECT_NE(synced, before);
    EXPECT_EQ(Value(0, 0), 0) << "the range starts at 0";
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text(), "&Undo Sync Oscillators");
    Command(ID_EDIT_UNDO);
    EXPECT_FLOAT_EQ(phase(), before);
    Command(ID_EDIT_REDO);
    EXPECT_FLOAT_EQ(phase(), synced);
}

}  // namespace

namespace {

TEST_F(VantorViewTest, EditsWhileThePausedEngineWaitReachTheStageAndUndo)
{
    ClickTab(0);
    ASSERT_TRUE(Frame().PauseEngine(true));
    const float old = Value(0, 0);
    QElapsedTimer clock;
    // The clock covers the edit, the undo and the reads between them. Had one of them waited for
    // the paused stage, it would have used up the frame timeout by itself, which the check below
    // would show.
    clock.start();
    Row(0).GetEdit(CFFPlugsRow::IDC_VALUE)->SetVal(0.25, CNumEdit::NOTIFY_ALL);
    EXPECT_FLOAT_EQ(Value(0, 0), 0.25f);
    Command(ID_EDIT_UNDO);
    EXPECT_FLOAT_EQ(Value(0, 0), old);
    EXPECT_DOUBLE_EQ(Row(0).GetEdit(CFFPlugsRow::IDC_VALUE)->GetVal(), old);
    EXPECT_LT(clock.elapsed(), Engine().GetFrameTimeout()) << "nothing waited for the paused stage";
    ASSERT_TRUE(Frame().PauseEngine(false));
    EXPECT_TRUE(Frame().GetDoc().IsModified());
    EXPECT_EQ(Messages(), "");
}

}  // namespace

namespace {

TEST_F(VantorViewTest, InputMenusAreLetteredPerInputAndConnectWithUndo)
{
    int mixer = -1;
    for (int j = 0; j < Engine().GetSlotCount(); j++)
        if (Engine().GetStage(j)->GetNumInputs() > 1) mixer = j;
    ASSERT_GE(mixer, 0);
    QMenu menu;
    // Puts the menus at position 0 and returns how many it inserted: one for each input, or a
    // single disabled item if there are none.
    ASSERT_EQ(View().InsertInputMenus(menu, 0, mixer), 2);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Input A");
    EXPECT_EQ(menu.actions()[1]->text(), "Input B");
    QMenu* b = menu.actions()[1]->menu();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->actions().size(), Engine().GetPluginCount() + 1);
    EXPECT_EQ(b->actions()[0]->text(), "<default>");
    // The default item comes first, so the plugin with run index n is item n + 1, as in the patch
    // bar's list.
    const int checked = Engine().GetStage(mixer)->GetInputRunIdx(1);
    EXPECT_TRUE(b->actions()[checked + 1]->isChecked());

    // Choosing another source connects input B, through the command of the item.
    const int run = checked == 1 ? 2 : 1;
    // The item's data is a command id for the selected slot, so the mixer is selected first.
    Engine().SetCurSel(mixer);
    View().OnCommand(b->actions()[run + 1]->data().toInt());
    EXPECT_EQ(Engine().GetStage(mixer)->GetInputRunIdx(1), run);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Engine().GetStage(mixer)->GetInputRunIdx(1), checked);

    QMenu source;
    ASSERT_EQ(View().InsertInputMenus(source, 0, 0), 1) << "a source has no inputs";
    EXPECT_FALSE(source.actions()[0]->isEnabled());
    EXPECT_EQ(source.actions()[0]->text(), "Input");
}

TEST_F(VantorViewTest, ModulationRangeCommandsActOnTheFocusedRow)
{
    ClickTab(0);
    CFFPlugsRow& row = Row(0);
    row.GetSlider()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.GetSlider()->hasFocus(); }));
    const float v = Value(0, 0);
    // Both ends of the range as the stage has them; a start of -1 stands for no range.
    const auto range = [&] {
        const CFFPlugInfo::tagFFPARM_INFO info = Parm(0, 0);
        return std::pair(info.RangeStart, info.RangeEnd);
    };
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Frame().GetAction(ID_MOD_RANGE_REMOVE)->isEnabled()) << "no range yet";
    // A missing end is filled in from the limits. For a value of 0.4 the start command gives 0.4
    // to 1, and after the removal the end command gives 0 to 0.4; going to the start then sets the
    // value to 0, and an end set there meets the start and drops the range.
    Command(ID_MOD_RANGE_SET_START);
    EXPECT_EQ(range(), std::pair(v, 1.0f));
    EXPECT_TRUE(row.HasRange());
    Command(ID_MOD_RANGE_REMOVE);
    EXPECT_EQ(range().first, -1);
    Command(ID_MOD_RANGE_SET_END);
    EXPECT_EQ(range(), std::pair(0.0f, v));
    Command(ID_MOD_RANGE_GOTO_START);
    EXPECT_EQ(Value(0, 0), 0);
    Command(ID_MOD_RANGE_SET_END);  // the end meets the start: no range
    EXPECT_EQ(range().first, -1);
    EXPECT_FALSE(row.HasRange());
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text(), "&Undo Mod Range");
}

}  // namespace

namespace {

// Chooses the item with this text in the next popup menu.
void ChooseInNextMenu(const QString& text)
{
    // Has to be called before the menu opens: the timer fires inside the menu's own event loop,
    // and the 100 ms leave it time to appear.
    QTimer::singleShot(100, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                ASSERT_TRUE(a->isEnabled()) << text.toStdString();
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        // Without this the menu would stay open and the caller would wait for it.
        menu->close();
        ADD_FAILURE() << "no item " << text.toStdString();
    });
}

// The row's Metaparam commands make metaparameters for that row, the slot's
// bypass and all the slot's parameters, each named after its target.
TEST_F(VantorViewTest, MetaparamCommandsMakeMetaparametersForTheirTargets)
{
    ClickTab(0);
    CFFPlugsRow& row = Row(0);
    row.GetSlider()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.GetSlider()->hasFocus(); }));
    View().OnCommand(ID_METAPARM_FIRST + 3);  // the modulation frequency
    View().OnCommand(ID_METAPARM_BYPASS);
    View().OnCommand(ID_METAPARM_ALL);
    const CMetaparmArray& mp = Engine().GetMetaparms();
    const int parms = Engine().GetStage(0)->GetParms().GetSize();
    // The first command made entry 0, the second entry 1, and the third one entry for each
    // parameter from index 2 on.
    ASSERT_EQ(mp.GetSize(), 2 + parms);
    EXPECT_EQ(std::tuple(mp[0].Slot, mp[0].Parm, mp[0].Prop), std::tuple(0, 0, 3));
    // For a bypass the Slot field holds TARGET_BYPASS in place of a slot number.
    EXPECT_EQ(std::tuple(mp[1].Slot, mp[1].Parm), std::tuple(int(TARGET_BYPASS), 0));
    for (int i = 0; i < parms; i++) EXPECT_EQ(mp[static_cast<size_t>(2 + i)].Parm, i);
    EXPECT_FALSE(mp[0].m_Name.empty());
    EXPECT_TRUE(Frame().GetDoc().IsModified());
}

// Sends the event a right click would cause. sendEvent() returns when it has been handled, which
// includes the time the menu is open, so ChooseInNextMenu has to be queued before.
void OpenSlotMenu(QTabBar& tabs, int slot)
{
    const QPoint p = tabs.tabRect(slot).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, tabs.mapToGlobal(p));
    QApplication::sendEvent(&tabs, &e);
}

// The choice is an undoable edit kept in the project: the renderer then runs the plugin apart
// too and makes the same frames. Turned off after its process died, the plugin restarts from
// the same menu without changing the project.
TEST_F(VantorViewTest, SlotMenuRunsThePluginInASeparateProcessAndRestartsIt)
{
    const QImage own = Render("own");
    ChooseInNextMenu("Run in a Separate &Process");
    OpenSlotMenu(Tabs(), 1);
    ASSERT_TRUE(Engine().GetStage(1)->GetLibrary().IsIsolated());
    EXPECT_TRUE(Frame().GetDoc().IsModified());
    EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text(), "&Undo Separate Process");
    EXPECT_EQ(Render("apart"), own);

    // Cleared so that the check after the restart shows whether the restart itself marks the
    // document.
    Frame().GetDoc().SetModifiedFlag(false);
    Engine().GetStage(1)->GetLibrary().KillIsolated();
    // The end of the process is noticed some time after the kill, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().GetStage(1)->IsCrashed(); }, 10000));
    ChooseInNextMenu("R&estart Plugin");
    OpenSlotMenu(Tabs(), 1);
    EXPECT_FALSE(Engine().GetStage(1)->IsCrashed());
    EXPECT_TRUE(Engine().GetStage(1)->GetLibrary().IsIsolated());
    EXPECT_FALSE(Frame().GetDoc().IsModified());

    // The restart made no undo state, so the step undone here is the switch to a separate process.
    Command(ID_EDIT_UNDO);
    EXPECT_FALSE(Engine().GetStage(1)->GetLibrary().IsIsolated());
}

TEST_F(VantorViewTest, TheSlotMenuOfATabActsOnThatTabsSlot)
{
    ClickTab(0);
    ChooseInNextMenu("&Bypass");
    const QPoint p = Tabs().tabRect(2).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, Tabs().mapToGlobal(p));
    QApplication::sendEvent(&Tabs(), &e);
    EXPECT_TRUE(Engine().GetStage(2)->GetBypass());
    EXPECT_FALSE(Engine().GetStage(0)->GetBypass());
    EXPECT_EQ(Engine().GetCurSel(), 2) << "the menu's slot became the selection";
}

}  // namespace

namespace {

// The second copy of the program for the test below: it pastes the slot it
// finds on the clipboard at the front and checks the plugin it got.
TEST_F(VantorViewTest, PasteChild)
{
    // The variable both switches the test on and carries the plugin path to expect; in an ordinary
    // run it is unset and the test is skipped.
    const QString expected = qEnvironmentVariable("VANTOR_PASTE_CHILD");
    if (expected.isEmpty()) GTEST_SKIP() << "run by PasteWorksInASecondCopyOfTheProgram";
    Engine().SetCurSel(0);
    Tabs().setFocus();
    // A new process may learn of the clipboard's content a little later, so the action is updated
    // and asked again until it is enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Frame().UpdateCommandUI();
        return Frame().GetAction(ID_EDIT_PASTE)->isEnabled();
    }, 20000));
    const int slotCount = Engine().GetSlotCount();
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(Engine().GetSlotCount(), slotCount + 1);
    EXPECT_EQ(QString::fromStdString(Engine().GetStage(0)->GetPath()), expected);
    // SetVal got the double 0.3 in the other copy; narrowed to float it equals 0.3f exactly, so
    // the paste must not have changed a bit.
    EXPECT_EQ(Value(0, 0), 0.3f);
}

TEST_F(VantorViewTest, PasteWorksInASecondCopyOfTheProgram)
{
    ClickTab(1);
    Row(0).GetEdit(CFFPlugsRow::IDC_VALUE)->SetVal(0.3, CNumEdit::NOTIFY_ALL);
    // Called for its SyncCommands, so the copy below takes the new value; the result isn't needed.
    Value(1, 0);
    Tabs().setFocus();
    Command(ID_EDIT_COPY);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANTOR_PASTE_CHILD", QString::fromStdString(Engine().GetStage(1)->GetPath()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter runs just the child test. waitForFinished() isn't used, because it would block
    // the event loop that serves the clipboard.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=VantorViewTest.PasteChild"});
    // This copy owns the clipboard and answers the child's request meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 120000));
    const QString out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code is 0 for a skipped test as well, so the output must also report one test
    // passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace

namespace {

TEST_F(VantorViewTest, SlotEditsUndoToTheSlotsRoutesAndSelectionTheyHad)
{
    CArrayEx<CFFProject::tagROUTE> routes;
    Engine().GetRoutes(-1, routes);
    // Without routes the comparisons in the loop would hold for empty lists and show nothing.
    ASSERT_FALSE(routes.IsEmpty()) << "the demo routes its mixer";
    const std::vector<std::string> names = SlotNames();
    const struct {
        const char* Name;
        int Cmd;
        int Slot;
    } cases[] = {
        {"Delete", ID_EDIT_DELETE, 0},
        {"Cut", ID_EDIT_CUT, 3},
        {"Unload", ID_PLUGIN_UNLOAD, 1},
        {"Insert Empty", ID_EDIT_INSERT_EMPTY, 2},
    };
    // Each case starts from the untouched project, so the undo at the end of the body, after the
    // redo, is needed for the next one.
    for (const auto& c : cases) {
        ClickTab(c.Slot);
        Tabs().setFocus();
        Command(c.Cmd);
        EXPECT_NE(SlotNames(), names) << c.Name;
        EXPECT_EQ(Frame().GetAction(ID_EDIT_UNDO)->text().toStdString(), std::string("&Undo ") + c.Name);
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(SlotNames(), names) << c.Name;
        CArrayEx<CFFProject::tagROUTE> now;
        Engine().GetRoutes(-1, now);
        EXPECT_EQ(now, routes) << c.Name;
        EXPECT_EQ(Engine().GetCurSel(), c.Slot) << c.Name;
        EXPECT_EQ(TabNames(), names) << c.Name;
        Command(ID_EDIT_REDO);
        EXPECT_NE(SlotNames(), names) << c.Name << " redone";
        Command(ID_EDIT_UNDO);
    }
    EXPECT_EQ(Messages(), "");
}

}  // namespace
