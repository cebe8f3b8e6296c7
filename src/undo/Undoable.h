#pragma once
// The object whose edits the undo manager records: it saves the present state
// of what a state's code and control name into the state, makes a state's
// content the present state, and names a state's code for the Edit menu.
#include <string>

class CUndoState;

class CUndoable {
public:
    virtual ~CUndoable() = default;
    virtual void SaveUndoState(CUndoState& state) = 0;
    virtual void RestoreUndoState(const CUndoState& state) = 0;
    virtual std::string GetUndoTitle(const CUndoState& state) = 0;
};
