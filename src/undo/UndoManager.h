#pragma once
// A linear undo history for one root object. Callers record an edit before
// performing it (after it, for edits that insert); the root saves the state
// the edit will change. Undo and redo both swap: the root saves the present
// state into the entry and restores the entry's old content, so one entry
// serves both ways. Insignificant states (a selection change, say) ride along
// with the significant edit next to them and never mark the project
// modified. OnModify tells the owner when the project first becomes modified
// and when the history is discarded.
#include <climits>
#include <string>

#include "platform/ArrayEx.h"
#include "undo/UndoState.h"

class CUndoable;

class CUndoManager {
public:
    enum {
        UCF_COALESCE = 0x01,       // merge with the previous state of the same control and code
        UCF_INSIGNIFICANT = 0x02,  // not a modification; undone with its significant neighbour
    };
    enum { UA_NONE, UA_UNDO, UA_REDO };

    CUndoManager() = default;
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;
    virtual ~CUndoManager() = default;

    void SetRoot(CUndoable* root) { m_Root = root; }

    // Ignored while an undo or redo runs: restoring must not record.
    void NotifyUndoableEdit(int control, int code, unsigned flags = 0);
    // Withdraws the newest done state of that control and code (the edit failed).
    void CancelUndoableEdit(int control, int code);
    void Undo();
    void Redo();
    // A new project, or a restore that failed.
    void DiscardAllEdits();
    // Below 0 unlimited; 0 records nothing.
    void SetLevels(int levels);
    int GetLevels() const { return m_Levels; }
    void UpdateTitles();

    bool CanUndo() const { return m_CanUndo; }
    bool CanRedo() const { return m_CanRedo; }
    const std::string& GetUndoTitle() const { return m_UndoTitle; }
    const std::string& GetRedoTitle() const { return m_RedoTitle; }
    // UA_UNDO or UA_REDO while the root saves or restores for them.
    int GetAction() const { return m_Action; }
    int GetPos() const { return m_Pos; }
    int GetSize() const { return m_State.GetSize(); }
    const CUndoState& GetState(int index) const { return m_State[index]; }

protected:
    // The project became modified (true), or the history was discarded (false).
    virtual void OnModify(bool modified) { (void)modified; }

private:
    int FindPrevSignificant() const;
    int FindNextSignificant() const;
    // False when the root discarded the history while restoring.
    bool Swap(int index);

    CUndoable* m_Root = nullptr;
    CArrayEx<CUndoState> m_State;
    bool m_CanUndo = false;
    bool m_CanRedo = false;
    int m_Pos = 0;  // states before it are done, the rest can be redone
    int m_Levels = INT_MAX;
    int m_ModCount = 0;
    int m_Action = UA_NONE;
    std::string m_UndoTitle;
    std::string m_RedoTitle;
};
