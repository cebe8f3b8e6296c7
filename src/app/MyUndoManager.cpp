/*
 * Connects the undo history to the document's modified flag, the Edit menu and the option for the
 * number of levels. The level hook captures this object, so it must not be called after the
 * manager is gone.
 */
#include "app/MyUndoManager.h"

#include <QAction>

#include "app/VantorDoc.h"
#include "platform/StringTable.h"
#include "settings/ApplyOptions.h"
#include "settings/OptionsInfo.h"

namespace {

void SetCommand(QAction& action, int textId, const std::string& title, bool can)
{
    action.setText(QString::fromStdString(FormatStr(textId, title)).trimmed());
    // This can only switch a command off. The enable state must be set afresh before each update,
    // or a command once disabled would stay so.
    action.setEnabled(action.isEnabled() && can);
}

}  // namespace

CMyUndoManager::CMyUndoManager(CVantorDoc& doc, const COptionsInfo& options, CApplyOptions& apply)
    : m_Doc(doc), m_Options(options)
{
    apply.SetUndoLevelsHook([this](int levels) { SetLevels(levels); });
}

void CMyUndoManager::UpdateMenu(QAction& undo, QAction& redo) const
{
    SetCommand(undo, IDS_UNDO_COMMAND, GetUndoTitle(), CanUndo());
    SetCommand(redo, IDS_REDO_COMMAND, GetRedoTitle(), CanRedo());
}

void CMyUndoManager::OnModify(bool modified)
{
    // The option is read at each call, so switching it takes effect without recreating the
    // manager.
    if (m_Options.SaveChgsWarn) m_Doc.SetModifiedFlag(modified);
}
