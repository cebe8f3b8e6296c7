// The main window's clips and monitor: File > Video and dropped clips with
// their undo steps and messages, the recent clips, the monitor bar's
// sources, fit and quality, and the monitor kept on its slot when the slot
// is loaded again.
#include <gtest/gtest.h>

#include <fstream>

#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainFrame.h"
#include "views/VantorView.h"
#include "app/MySizingControlBar.h"
#include "app/VantorApp.h"
#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"
#include "undo/Undoable.h"
#include "views/monitor/MonitorBar.h"

namespace {

const QString kPicky = QString(VANTOR_TEST_PLUGIN_DIR) + "/ReelixPicky.so";
const std::string kInvert = std::string(VANTOR_PLUGIN_DIR) + "/Invert.so";

// Keeps the states; what they hold does not matter here.
class CNullRoot : public CUndoable {
public:
    void SaveUndoState(CUndoState&) override {}
    void RestoreUndoState(const CUndoState&) override {}
    std::string GetUndoTitle(const CUndoState&) override { return {}; }
};

class ClipMonitorAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        CPersist::WriteString(CPersist::SETTINGS, "ClipPlayerPath", kPicky);
        SetMessageHook([this](const std::string& text) { m_Messages.push_back(text); });
        m_App = std::make_unique<CVantorApp>();
        ASSERT_TRUE(m_App->InitInstance({}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().GetUndoManager().SetRoot(&m_Root);
        m_Good = Write("good.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
    }
    void TearDown() override
    {
        if (m_App) Frame().GetUndoManager().SetRoot(nullptr);
        m_App.reset();
        SetMessageHook({});
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    CMainEngine& Engine() { return Frame().GetEngine(); }
    QString Write(const QString& name, const std::string& bytes)
    {
        const QString path = m_Dir.filePath(name);
        std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // The code of the newest undo state, -1 for none.
    int LastUndoCode()
    {
        const CMyUndoManager& u = Frame().GetUndoManager();
        return u.GetPos() ? u.GetState(u.GetPos() - 1).GetCode() : -1;
    }
    std::string ClipOf(int slot) { return Engine().GetStage(slot)->GetClipPath(); }
    static std::string Std(const QString& s) { return QFile::encodeName(s).toStdString(); }
    bool WaitFrames(uint32_t n)
    {
        const uint32_t target = Frame().GetRenderer().GetFrameCount() + n;
        return QTest::qWaitFor([&] { return Frame().GetRenderer().GetFrameCount() >= target; }, 20000);
    }

    CNullRoot m_Root;
    QTemporaryDir m_Dir;
    std::vector<std::string> m_Messages;
    std::unique_ptr<CVantorApp> m_App;
    QString m_Good;
};

TEST_F(ClipMonitorAppTest, OpenClipChoosesItsTargetAndRecordsItsUndoStep)
{
    // No slot: a new player in slot 0.
    ASSERT_TRUE(Frame().OpenClip(-1, m_Good));
    EXPECT_TRUE(Engine().IsClipPlayer(0));
    EXPECT_EQ(LastUndoCode(), CVantorView::UCODE_INSERT);
    // The selected player only changes its clip.
    const QString second = Write("second.mp4", std::string("\0\0\0\x18" "ftypmp42", 12));
    Engine().SetCurSel(0);
    ASSERT_TRUE(Frame().OpenClip(-1, second));
    EXPECT_EQ(ClipOf(0), Std(second));
    EXPECT_EQ(LastUndoCode(), CVantorView::UCODE_OPEN_CLIP);
    EXPECT_EQ(Engine().GetSlotCount(), 1);
    // An empty slot gets a player of its own.
    ASSERT_TRUE(Engine().InsertEmpty(1));
    ASSERT_TRUE(Frame().OpenClip(1, m_Good));
    EXPECT_TRUE(Engine().IsClipPlayer(1));
    EXPECT_EQ(LastUndoCode(), CVantorView::UCODE_LOAD);
    // A stage that is no player: the first player takes the clip.
    ASSERT_TRUE(Engine().InsertPlugin(2, kInvert));
    ASSERT_TRUE(Frame().OpenClip(2, second));
    EXPECT_EQ(ClipOf(1), Std(m_Good));
    EXPECT_EQ(ClipOf(0), Std(second));
    EXPECT_EQ(LastUndoCode(), CVantorView::UCODE_OPEN_CLIP);
    EXPECT_TRUE(m_Messages.empty());
    EXPECT_EQ(Frame().GetRecentClips().GetList(), QStringList({second, m_Good}));
}

// With the view as the history's root, as in the program: undo opens the clip
// before again, redo the one after.
TEST_F(ClipMonitorAppTest, UndoOfAnOpenedClipOpensTheClipBefore)
{
    Frame().GetUndoManager().SetRoot(Frame().GetView());
    ASSERT_TRUE(Frame().OpenClip(-1, m_Good));
    const QString second = Write("second.mp4", std::string("\0\0\0\x18" "ftypmp42", 12));
    Engine().SetCurSel(0);
    ASSERT_TRUE(Frame().OpenClip(-1, second));
    ASSERT_EQ(LastUndoCode(), CVantorView::UCODE_OPEN_CLIP);
    Frame().GetUndoManager().Undo();
    EXPECT_EQ(ClipOf(0), Std(m_Good));
    Frame().GetUndoManager().Redo();
    EXPECT_EQ(ClipOf(0), Std(second));
    EXPECT_TRUE(m_Messages.empty());
}

TEST_F(ClipMonitorAppTest, AClipThatFailsSaysWhyAndLeavesNoUndoStep)
{
    struct tagCASE {
        QString Path;
        const char* Reason;
    };
    const tagCASE cases[] = {
        {m_Dir.filePath("missing.mp4"), LoadStr(IDS_CLIP_MISSING)},
        {Write("text.mp4", "just text\n"), LoadStr(IDS_CLIP_UNREADABLE)},
        {Write("script.AVS", "just text\n"), LoadStr(IDS_CLIP_NEEDS_AVISYNTH)},
        {Write("mpeg.mpg", "just text\n"), LoadStr(IDS_CLIP_UNREADABLE)},
    };
    ASSERT_TRUE(Engine().InsertEmpty(0));
    Engine().SetCurSel(0);
    const int undoSize = Frame().GetUndoManager().GetSize();
    for (const tagCASE& c : cases) {
        m_Messages.clear();
        EXPECT_FALSE(Frame().OpenClip(0, c.Path));
        ASSERT_EQ(m_Messages.size(), 1u);
        EXPECT_EQ(m_Messages[0], FormatStr(IDS_CANT_OPEN_CLIP, Std(c.Path)) + c.Reason);
        EXPECT_EQ(Engine().GetStage(0), nullptr) << "the slot is empty again";
        EXPECT_EQ(Frame().GetUndoManager().GetSize(), undoSize);
        EXPECT_TRUE(Frame().GetRecentClips().GetList().isEmpty());
    }
    ASSERT_TRUE(Frame().OpenClip(0, m_Good)) << "the slot stays usable";
}

TEST_F(ClipMonitorAppTest, DroppedClipsOpenEachInTurnIntoTheSlot)
{
    ASSERT_TRUE(Engine().InsertEmpty(0));
    ASSERT_TRUE(Engine().InsertPlugin(1, kInvert));
    const QString second = Write("second.avi", std::string("RIFF\0\0\0\0AVI ", 12));
    Frame().DropFiles(0, {m_Good, second});
    EXPECT_TRUE(Engine().IsClipPlayer(0));
    EXPECT_EQ(ClipOf(0), Std(second));
    EXPECT_EQ(Engine().GetSlotCount(), 2);
    // Dropped on the window, outside any slot, a clip goes to the selection's player.
    Engine().SetCurSel(1);
    Frame().DropFiles(-1, {m_Good});
    EXPECT_EQ(ClipOf(0), Std(m_Good));
    // A dropped clip that fails is not ignored without a word.
    Frame().DropFiles(0, {m_Dir.filePath("gone.webm")});
    ASSERT_EQ(m_Messages.size(), 1u);
    EXPECT_NE(m_Messages[0].find("gone.webm"), std::string::npos);
}

TEST_F(ClipMonitorAppTest, RecentVideoOpensAgainDropsWhatFailsAndIsKept)
{
    const QString gone = Write("gone.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
    ASSERT_TRUE(Frame().OpenClip(-1, gone));
    ASSERT_TRUE(Frame().OpenClip(-1, m_Good));
    QFile::remove(gone);
    EXPECT_EQ(Frame().GetRecentClips().GetList(), QStringList({m_Good, gone}));
    Frame().OpenRecentClip(1);
    EXPECT_EQ(Frame().GetRecentClips().GetList(), QStringList({m_Good}));
    // The File > Video menu lists them in place of "Recent Video".
    QMenu* video = nullptr;
    for (QMenu* m : Frame().findChildren<QMenu*>())
        if (m->title() == "&Video") video = m;
    ASSERT_NE(video, nullptr);
    emit video->aboutToShow();
    QStringList texts;
    for (const QAction* a : video->actions())
        if (a->isVisible() && !a->isSeparator()) texts.append(a->text());
    EXPECT_EQ(texts, QStringList({"&Open...", "&1 good.mp4"}));
    m_App.reset();
    QSettings s("Zentrovia", "Vantor2");
    EXPECT_EQ(s.value("Recent Clip/Clip1").toString(), m_Good);
}

TEST_F(ClipMonitorAppTest, MonitorBarShowsItsSourceFitsTheFrameAndFollowsQuality)
{
    CMySizingControlBar* bar = Frame().GetBar(CMainFrame::BAR_MONITOR);
    CMonitorBar& mon = *Frame().GetMonitorBar();
    EXPECT_FALSE(Engine().IsMonitorShown());
    bar->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().IsMonitorShown(); }));
    EXPECT_TRUE(Frame().GetRenderer().GetMonitorOutput());
    // Shown the first time, the bar is big enough to see the picture.
    EXPECT_GE(mon.width(), 160);
    EXPECT_GE(mon.height(), 120);

    ASSERT_TRUE(Frame().OpenClip(-1, m_Good));
    ASSERT_TRUE(Engine().InsertPlugin(1, kInvert));
    QMenu menu;
    mon.BuildSourceMenu(menu);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "<default>");
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    ASSERT_TRUE(Engine().SetMonitorSlot(menu.actions()[1]->data().toInt()));
    EXPECT_EQ(Engine().GetMonitorSlot(), 0);

    // The picture shows the player's frames (0x33 grey), not the output's.
    const QImage& pic = mon.GetMonitorWnd().GetPicture();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !pic.isNull() && pic.pixel(pic.width() / 2, pic.height() / 2) == qRgb(0x33, 0x33, 0x33);
    }, 10000));
    // Loading the monitored slot again keeps the monitor on it.
    ASSERT_TRUE(Engine().LoadPlugin(0, Std(kPicky)));
    EXPECT_EQ(Engine().GetMonitorSlot(), 0);
    EXPECT_GE(Engine().GetStage(0)->GetOutputs().Find(&Frame().GetRenderer().GetMonitorQueue()), 0);

    // Twice as wide as the frame's shape: full height, centred.
    mon.resize(2 * 320 * 90 / 240, 90);
    mon.Update();
    EXPECT_EQ(mon.GetMonitorWnd().geometry(), QRect(60, 0, 120, 90));
    mon.resize(120, 300);
    EXPECT_EQ(mon.GetMonitorWnd().geometry(), QRect(0, 105, 120, 90));

    for (const int q : {1, 0}) {
        Frame().GetOptions().MonitorQuality = static_cast<uint8_t>(q);
        Frame().ApplyOptions();
        EXPECT_EQ(mon.GetMonitorWnd().GetQuality(), q);
    }
    bar->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Engine().IsMonitorShown(); }));
    EXPECT_LT(Engine().GetStage(0)->GetOutputs().Find(&Frame().GetRenderer().GetMonitorQueue()), 0);
    EXPECT_FALSE(Frame().GetRenderer().GetMonitorOutput());
}

}  // namespace
