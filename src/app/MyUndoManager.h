#pragma once
// The main window's undo history: the first edit marks the document modified
// (while the save changes warning is on, since without it nothing asks to
// save), the Edit menu shows what Undo and Redo would do, and the options
// set the number of levels.
#include "undo/UndoManager.h"

class QAction;
class CApplyOptions;
class COptionsInfo;
class CVantorDoc;

class CMyUndoManager : public CUndoManager {
public:
    CMyUndoManager(CVantorDoc& doc, const COptionsInfo& options, CApplyOptions& apply);

    // Run after the commands' enable states are set: the texts take the
    // titles, and a command with nothing to do is disabled.
    void UpdateMenu(QAction& undo, QAction& redo) const;

protected:
    void OnModify(bool modified) override;

private:
    CVantorDoc& m_Doc;
    const COptionsInfo& m_Options;
};
