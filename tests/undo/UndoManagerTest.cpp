// The undo manager driven by scripts of edits, undos and redos against a
// small root that holds four values and a selection. Each case checks the
// history's layout, the root's state and what the owner was told.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "undo/UndoManager.h"
#include "undo/Undoable.h"

namespace {

enum { CODE_VALUE = 1, CODE_BYPASS = 2, CODE_SELECT = 3 };

class CTestRoot : public CUndoable {
public:
    explicit CTestRoot(CUndoManager& mgr) : m_Mgr(mgr) {}

    void SaveUndoState(CUndoState& state) override
    {
        state.m_Val[0].i = state.GetCode() == CODE_SELECT ? m_Sel : m_Value[state.GetCtrlID()];
    }
    void RestoreUndoState(const CUndoState& state) override
    {
        if (m_FailRestore) {
            m_Mgr.DiscardAllEdits();
            return;
        }
        if (state.GetCode() == CODE_SELECT)
            m_Sel = state.m_Val[0].i;
        else
            m_Value[state.GetCtrlID()] = state.m_Val[0].i;
    }
    std::string GetUndoTitle(const CUndoState& state) override
    {
        return state.GetCode() == CODE_SELECT ? "Select" : state.GetCode() == CODE_BYPASS ? "Bypass" : "Value";
    }

    CUndoManager& m_Mgr;
    int m_Value[4] = {};
    int m_Sel = 0;
    bool m_FailRestore = false;
};

class CLogManager : public CUndoManager {
public:
    std::string m_Log;  // + for OnModify(true), - for OnModify(false)

protected:
    void OnModify(bool modified) override { m_Log += modified ? '+' : '-'; }
};

struct tagCASE {
    const char* Name;
    // eN edit control N; mN the same, coalescing; bN a coalescing edit of
    // another code; sN select N (insignificant, coalescing); xN cancel an
    // edit of N; u undo; r redo; D discard; LN levels N; ! restores fail.
    const char* Script;
    const char* Layout;  // stored controls (S insignificant), | at the position
    const char* Values;  // the root's values, then the selection
    const char* Log;
    const char* Titles;  // undo title / redo title
};

class CUndoCase : public testing::TestWithParam<tagCASE> {
protected:
    void Run(const char* script)
    {
        std::istringstream in(script);
        for (std::string step; in >> step;) {
            const int n = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
            switch (step[0]) {
                case 'e':
                    Edit(n, CODE_VALUE, 0);
                    break;
                case 'm':
                    Edit(n, CODE_VALUE, CUndoManager::UCF_COALESCE);
                    break;
                case 'b':
                    Edit(n, CODE_BYPASS, CUndoManager::UCF_COALESCE);
                    break;
                case 's':
                    m_Mgr.NotifyUndoableEdit(0, CODE_SELECT,
                                             CUndoManager::UCF_COALESCE | CUndoManager::UCF_INSIGNIFICANT);
                    m_Root.m_Sel = n;
                    break;
                case 'x':
                    m_Mgr.CancelUndoableEdit(n, CODE_VALUE);
                    break;
                case 'u':
                    m_Mgr.Undo();
                    break;
                case 'r':
                    m_Mgr.Redo();
                    break;
                case 'D':
                    m_Mgr.DiscardAllEdits();
                    break;
                case 'L':
                    m_Mgr.SetLevels(n);
                    break;
                case '!':
                    m_Root.m_FailRestore = true;
                    break;
                default:
                    FAIL() << "bad step " << step;
            }
        }
    }
    void Edit(int control, int code, unsigned flags)
    {
        m_Mgr.NotifyUndoableEdit(control, code, flags);
        m_Root.m_Value[control] = ++m_Counter;
    }
    std::string Layout() const
    {
        std::string s;
        for (int i = 0; i <= m_Mgr.GetSize(); i++) {
            if (i == m_Mgr.GetPos()) s += '|';
            if (i == m_Mgr.GetSize()) break;
            const CUndoState& st = m_Mgr.GetState(i);
            s += st.IsSignificant() ? std::to_string(st.GetCtrlID()) : "S";
        }
        return s;
    }
    std::string Values() const
    {
        std::string s;
        for (int v : m_Root.m_Value) s += std::to_string(v) + " ";
        return s + "s" + std::to_string(m_Root.m_Sel);
    }

    CLogManager m_Mgr;
    CTestRoot m_Root{m_Mgr};
    int m_Counter = 0;
};

TEST_P(CUndoCase, Script)
{
    const tagCASE& c = GetParam();
    m_Mgr.SetRoot(&m_Root);
    Run(c.Script);
    EXPECT_EQ(Layout(), c.Layout);
    EXPECT_EQ(Values(), c.Values);
    EXPECT_EQ(m_Mgr.m_Log, c.Log);
    EXPECT_EQ(m_Mgr.GetUndoTitle() + "/" + m_Mgr.GetRedoTitle(), c.Titles);
    EXPECT_EQ(m_Mgr.CanUndo(), !m_Mgr.GetUndoTitle().empty());
    EXPECT_EQ(m_Mgr.CanRedo(), !m_Mgr.GetRedoTitle().empty());
    EXPECT_EQ(m_Mgr.GetAction(), CUndoManager::UA_NONE);
}

const tagCASE kCases[] = {
    {"CoalescedRunIsOneState", "m0 m0 m0", "0|", "3 0 0 0 s0", "+", "Value/"},
    {"CoalescedRunUndoesAtOnce", "m0 m0 m0 u", "|0", "0 0 0 0 s0", "+", "/Value"},
    {"OtherControlBreaksTheRun", "m0 m1 m0", "010|", "3 2 0 0 s0", "+", "Value/"},
    {"OtherCodeBreaksTheRun", "m0 b0 m0", "000|", "3 0 0 0 s0", "+", "Value/"},
    {"PlainEditsNeverMerge", "e0 e0", "00|", "2 0 0 0 s0", "+", "Value/"},
    {"SelectionAloneIsNoModification", "s1 s2", "S|", "0 0 0 0 s2", "", "/"},
    // The selection changes after the edit undo with it; the one before the
    // first edit is never undone on its own.
    {"SelectionUndoesWithItsEdit", "s1 e0 s2 s3 u", "S|0S", "0 0 0 0 s1", "+", "/Value"},
    {"SelectionNeverUndoneAlone", "s1 e0 s2 u u", "S|0S", "0 0 0 0 s1", "+", "/Value"},
    {"SelectionBeforeRedoesWithItsEdit", "e0 s2 e1 u u r r", "0S1|", "1 2 0 0 s2", "+", "Value/"},
    {"LevelsDropTheOldest", "L2 e0 e1 e2", "12|", "1 2 3 0 s0", "+", "Value/"},
    {"LevelsLimitTheUndos", "L2 e0 e1 e2 u u u", "|12", "1 0 0 0 s0", "+", "/Value"},
    {"LevelsZeroStillModifies", "L0 e0 e1", "|", "1 2 0 0 s0", "+", "/"},
    {"FewerLevelsDropTheOldestDone", "e0 e1 e2 e3 u L2", "2|3", "1 2 3 0 s0", "+", "Value/Value"},
    // Too few done states to drop: the farthest redo states go instead, so
    // what is left still redoes in order.
    {"FewerLevelsKeepRedoInOrder", "e0 e1 e2 e3 u u u L2 r r", "12|", "1 2 3 0 s0", "+", "Value/"},
    {"UndoSwaps", "e0 e0 u", "0|0", "1 0 0 0 s0", "+", "Value/Value"},
    {"RedoSwapsBack", "e0 e0 u r", "00|", "2 0 0 0 s0", "+", "Value/"},
    {"UndoAgainSameState", "e0 e0 u r u", "0|0", "1 0 0 0 s0", "+", "Value/Value"},
    {"UndoAtStartDoesNothing", "e0 u u u", "|0", "0 0 0 0 s0", "+", "/Value"},
    {"RedoAtEndDoesNothing", "e0 u r r", "0|", "1 0 0 0 s0", "+", "Value/"},
    {"TitlesFollowTheCodes", "e0 b1 u", "0|1", "1 0 0 0 s0", "+", "Value/Bypass"},
    {"CancelWithdrawsTheMatching", "e0 e1 e2 x1", "02|", "1 2 3 0 s0", "+", "Value/"},
    {"CancelOfNothingChangesNothing", "e0 x3", "0|", "1 0 0 0 s0", "+", "Value/"},
    {"CancelOfTheOnlyEditUnmodifies", "e0 x0", "|", "1 0 0 0 s0", "+-", "/"},
    {"CancelLeavesRedoStates", "e0 e1 u x0", "|1", "1 0 0 0 s0", "+", "/Value"},
    {"NewEditDiscardsRedo", "e0 e1 e2 u u e3", "03|", "1 0 0 4 s0", "+", "Value/"},
    {"CoalescingAfterUndoDiscardsRedo", "m0 m1 u m0", "0|", "3 0 0 0 s0", "+", "Value/"},
    {"ModifiedOnceThenAfterDiscard", "e0 e1 D e2 e3", "23|", "1 2 3 4 s0", "+-+", "Value/"},
    // A failed restore discards the history but leaves the project modified.
    {"FailedRestoreStaysModified", "e0 e1 ! u", "|", "1 2 0 0 s0", "+-+", "/"},
};

INSTANTIATE_TEST_SUITE_P(Undo, CUndoCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<tagCASE>& info) { return info.param.Name; });

}  // namespace
