// The main window's undo history: the document's modified flag, the Edit
// menu's texts and enable states, the keys, and the levels from the options.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <climits>
#include <memory>

#include "app/MainFrame.h"
#include "app/Resource.h"
#include "app/VantorApp.h"
#include "settings/QtTestEnv.h"
#include "undo/Undoable.h"

namespace {

// One value, saved and restored by the states of code 1.
class CValueRoot : public CUndoable {
public:
    void SaveUndoState(CUndoState& state) override { state.m_Val[0].i = m_Value; }
    void RestoreUndoState(const CUndoState& state) override { m_Value = state.m_Val[0].i; }
    std::string GetUndoTitle(const CUndoState&) override { return "Value"; }
    int m_Value = 0;
};

// Starts the whole program for each test, but gives its undo manager a root with one integer, so
// the history can be followed without a project edit.
class UndoMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        m_App = std::make_unique<CVantorApp>();
        ASSERT_TRUE(m_App->InitInstance({}));
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        // The undo manager belongs to the frame, which exists only after InitInstance.
        Undo().SetRoot(&m_Root);
    }
    void TearDown() override
    {
        // The manager lets go of m_Root before the program shuts down.
        if (m_App) Undo().SetRoot(nullptr);
        m_App.reset();
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }
    CMyUndoManager& Undo() { return Frame().GetUndoManager(); }
    // Notifies before it changes the value, because the state saved then must hold the old one:
    // Edit(5) on a fresh root saves 0, which undo writes back. UpdateCommandUI brings the menu up
    // to date for the checks.
    void Edit(int value)
    {
        Undo().NotifyUndoableEdit(0, 1);
        m_Root.m_Value = value;
        Frame().UpdateCommandUI();
    }
    QAction& Action(int cmd) { return *Frame().GetAction(cmd); }

    // Declared before m_App and so destroyed after it; the program can't outlive the root its undo
    // manager points to.
    CValueRoot m_Root;
    std::unique_ptr<CVantorApp> m_App;
};

TEST_F(UndoMenuTest, EditMarksTheDocumentAndTitlesTheMenu)
{
    EXPECT_FALSE(Action(ID_EDIT_UNDO).isEnabled());
    EXPECT_FALSE(Action(ID_EDIT_REDO).isEnabled());
    EXPECT_EQ(Action(ID_EDIT_UNDO).text(), "&Undo");
    Edit(5);
    EXPECT_TRUE(Frame().GetDoc().IsModified());
    EXPECT_EQ(Action(ID_EDIT_UNDO).text(), "&Undo Value");
    EXPECT_TRUE(Action(ID_EDIT_UNDO).isEnabled());
    EXPECT_FALSE(Action(ID_EDIT_REDO).isEnabled());

    QTest::keyClick(&Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_Root.m_Value, 0);
    EXPECT_EQ(Action(ID_EDIT_REDO).text(), "&Redo Value");
    EXPECT_TRUE(Action(ID_EDIT_REDO).isEnabled());
    // One edit was made, so one undo empties that side of the history.
    EXPECT_FALSE(Action(ID_EDIT_UNDO).isEnabled());
    QTest::keyClick(&Frame(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(m_Root.m_Value, 5);
    EXPECT_TRUE(Frame().GetDoc().IsModified());  // undoing does not unmodify

    Undo().DiscardAllEdits();
    EXPECT_FALSE(Frame().GetDoc().IsModified());
}

TEST_F(UndoMenuTest, WithoutTheSaveWarningEditsLeaveTheDocument)
{
    Frame().GetOptions().SaveChgsWarn = 0;
    Edit(5);
    EXPECT_FALSE(Frame().GetDoc().IsModified());
    EXPECT_TRUE(Undo().CanUndo());
}

TEST_F(UndoMenuTest, OptionsSetTheLevels)
{
    COptionsInfo& options = Frame().GetOptions();
    // INT_MAX is the level count that means unlimited.
    EXPECT_EQ(Undo().GetLevels(), options.UndoUnlimited ? INT_MAX : options.UndoLevels);
    options.UndoUnlimited = 0;
    options.UndoLevels = 2;
    Frame().ApplyOptions();
    EXPECT_EQ(Undo().GetLevels(), 2);
    // Three edits against two levels: the size stops at 2 instead of reaching 3.
    for (int v = 1; v <= 3; v++) Edit(v);
    EXPECT_EQ(Undo().GetSize(), 2);
    options.UndoUnlimited = 1;
    Frame().ApplyOptions();
    EXPECT_EQ(Undo().GetLevels(), INT_MAX);
}

}  // namespace

// A project set in the window starts a history of its own.
TEST_F(UndoMenuTest, SettingAProjectDiscardsTheHistory)
{
    Edit(5);
    ASSERT_TRUE(Action(ID_EDIT_UNDO).isEnabled());
    // An empty project is enough to start a new history; the actions are then refreshed by hand
    // before they are read.
    ASSERT_TRUE(Frame().SetProject(CFFProject()));
    Frame().UpdateCommandUI();
    EXPECT_FALSE(Action(ID_EDIT_UNDO).isEnabled());
    EXPECT_FALSE(Action(ID_EDIT_REDO).isEnabled());
}
