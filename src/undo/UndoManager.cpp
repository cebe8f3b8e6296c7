#include "undo/UndoManager.h"

#include <algorithm>

#include "undo/Undoable.h"

void CUndoManager::NotifyUndoableEdit(int control, int code, unsigned flags)
{
    if (m_Action != UA_NONE) return;
    if (flags & UCF_INSIGNIFICANT)
        control = CUndoState::INSIGNIFICANT;
    else if (m_ModCount++ == 0)
        OnModify(true);
    if ((flags & UCF_COALESCE) && m_Pos > 0 && m_State[m_Pos - 1].IsMatch(control, code)) {
        // The merged state keeps the content from before the whole run.
        if (m_State.GetSize() > m_Pos) {
            m_State.SetSize(m_Pos);
            UpdateTitles();
        }
        return;
    }
    if (m_Levels < 1 || !m_Root) return;
    if (m_Pos >= m_Levels) {
        m_State.RemoveAt(0);
        m_Pos--;
    }
    m_State.SetSize(m_Pos);
    m_State.Add(CUndoState(control, code));
    m_Root->SaveUndoState(m_State[m_Pos]);
    m_Pos++;
    UpdateTitles();
}

void CUndoManager::CancelUndoableEdit(int control, int code)
{
    for (int i = m_Pos - 1; i >= 0; i--) {
        if (!m_State[i].IsMatch(control, code)) continue;
        const bool significant = m_State[i].IsSignificant();
        m_State.RemoveAt(i);
        m_Pos--;
        // An insignificant state was never counted.
        if (significant && m_ModCount > 0 && --m_ModCount == 0) OnModify(false);
        UpdateTitles();
        return;
    }
}

void CUndoManager::Undo()
{
    const int a = FindPrevSignificant();
    if (a < 0 || !m_Root) return;
    m_Action = UA_UNDO;
    for (int i = m_Pos - 1; i >= a; i--)
        if (!Swap(i)) return;
    m_Pos = a;
    UpdateTitles();
    m_Action = UA_NONE;
}

void CUndoManager::Redo()
{
    const int b = FindNextSignificant();
    if (b < 0 || !m_Root) return;
    m_Action = UA_REDO;
    for (int i = m_Pos; i <= b; i++)
        if (!Swap(i)) return;
    m_Pos = b + 1;
    UpdateTitles();
    m_Action = UA_NONE;
}

bool CUndoManager::Swap(int index)
{
    const CUndoState old = m_State[index];
    m_Root->SaveUndoState(m_State[index]);
    m_Root->RestoreUndoState(old);
    if (m_Action != UA_NONE) return true;
    // The root could not restore and discarded the history, which reported
    // the project unmodified; half restored, it is anything but.
    m_ModCount = 1;
    OnModify(true);
    return false;
}

void CUndoManager::DiscardAllEdits()
{
    m_State.RemoveAll();
    m_Pos = 0;
    m_ModCount = 0;
    m_Action = UA_NONE;
    OnModify(false);
    UpdateTitles();
}

void CUndoManager::SetLevels(int levels)
{
    if (levels < 0) levels = INT_MAX;
    const int excess = m_State.GetSize() - std::max(levels, 0);
    if (excess > 0) {
        // The oldest done states go first. Should that not suffice, the
        // farthest redo states go, so that every state left still follows
        // the one before it; the project's modified state is untouched.
        const int done = std::min(excess, m_Pos);
        m_State.RemoveAt(0, done);
        m_Pos -= done;
        m_State.SetSize(m_State.GetSize() - (excess - done));
        UpdateTitles();
    }
    m_Levels = levels;
}

void CUndoManager::UpdateTitles()
{
    const int a = FindPrevSignificant(), b = FindNextSignificant();
    m_CanUndo = a >= 0;
    m_CanRedo = b >= 0;
    m_UndoTitle = m_CanUndo && m_Root ? m_Root->GetUndoTitle(m_State[a]) : std::string();
    m_RedoTitle = m_CanRedo && m_Root ? m_Root->GetUndoTitle(m_State[b]) : std::string();
}

int CUndoManager::FindPrevSignificant() const
{
    for (int i = m_Pos - 1; i >= 0; i--)
        if (m_State[i].IsSignificant()) return i;
    return -1;
}

int CUndoManager::FindNextSignificant() const
{
    for (int i = m_Pos; i < m_State.GetSize(); i++)
        if (m_State[i].IsSignificant()) return i;
    return -1;
}
