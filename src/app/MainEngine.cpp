/*
 * Wraps the engine's state changes with what the user interface needs around them: undo records,
 * messages, the wait cursor and calls to the main frame. An edit passes through SetDirty and
 * OnModify to mark the document, and OnEndBatch then refreshes the views. Create stores the window
 * and its undo manager, so it has to come before Run, Pause and OpenClip, which use them directly.
 */
#include "app/MainEngine.h"

#include <QFile>

#include "app/MainFrame.h"
#include "app/VantorApp.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"
#include "views/VantorView.h"

CMainEngine::CMainEngine(CRenderer* renderer) : CRecorderHook(renderer)
{
    const QString player = CPersist::GetString(CPersist::SETTINGS, "ClipPlayerPath");
    if (!player.isEmpty()) SetClipPlayerPath(QFile::encodeName(player).toStdString());
}

bool CMainEngine::Create(CMainFrame* mainFrame)
{
    m_MainFrame = mainFrame;
    m_UndoManager = &mainFrame->GetUndoManager();
    // The watchdog thread only posts; the main window stops, tells and restarts.
    SetStallHook([mainFrame](CEngineThread*) { mainFrame->PostEngineStall(); });
    SetHangHook([mainFrame] { mainFrame->PostEngineHang(); });
    return CEngine::Create();
}

bool CMainEngine::Run(bool run)
{
    if (run == m_IsRunning) return true;
    CVantorApp::CWaitCursor wait;
    if (!run) m_MainFrame->SetViewsRunning(false);
    if (!CRecorderHook::Run(run)) return false;
    // Started while paused, the engine leaves the view timer off; Pause(false) turns it on later.
    if (run && !m_IsPaused) m_MainFrame->SetViewsRunning(true);
    return true;
}

bool CMainEngine::Pause(bool pause)
{
    if (pause == m_IsPaused) return true;
    if (!CRecorderHook::Pause(pause)) return false;
    m_MainFrame->SetViewsRunning(!pause);
    return true;
}

void CMainEngine::OnError(int code, const char* name)
{
    OnError(code, name, {});
}

void CMainEngine::OnError(int code, const char* name, const std::string& reason)
{
    ShowMessage(GetErrorText(code, name, reason));
}

void CMainEngine::SetDirty()
{
    // m_WaitUp pairs the calls: three edits in one batch give a single +1 here and a single -1 in
    // OnEndBatch.
    if (!m_WaitUp) {
        CVantorApp::DoWaitCursor(1);
        m_WaitUp = true;
    }
    CRecorderHook::SetDirty();
    OnModify();
}

void CMainEngine::OnModify()
{
    // There is no window until Create, and changes made during a restart are not the user's edits.
    if (m_MainFrame && !IsRestarting()) m_MainFrame->OnProjectModified();
}

void CMainEngine::OnEndBatch()
{
    m_MainFrame->UpdateViews();
    if (m_WaitUp) {
        CVantorApp::DoWaitCursor(-1);
        m_WaitUp = false;
    }
}

// Clips and slots ----------------------------------------------------------------

bool CMainEngine::OpenClip(int slot, const std::string& path)
{
    // The menu passes -1 and so gets the current slot, which may be invalid too; hence the second
    // test below.
    if (!IsValidSlot(slot)) slot = m_CurSel;
    const char* clip = path.c_str();
    bool ok;
    if (IsValidSlot(slot) && !GetStage(slot)) {
        // Noted before the load, while the slot is still empty, and cancelled on failure so that
        // no undo step remains for a clip that never opened.
        m_UndoManager->NotifyUndoableEdit(slot, CVantorView::UCODE_LOAD);
        ok = OpenClipInSlot(slot, clip, true);
        if (!ok) m_UndoManager->CancelUndoableEdit(slot, CVantorView::UCODE_LOAD);
    } else if (IsClipPlayer(slot)) {
        ok = SetClipWithUndo(slot, path);
    } else if (const int player = FindClipPlayer(); player >= 0) {
        // With another plugin in slot 3 and the first clip player in slot 5, a clip meant for slot
        // 3 goes to slot 5.
        ok = SetClipWithUndo(player, path);
    } else {
        // The insert selects slot 0; SetCurSel records the selection before.
        ok = OpenClipInSlot(0, clip, false);
        if (ok) m_UndoManager->NotifyUndoableEdit(0, CVantorView::UCODE_INSERT);
    }
    if (!ok) ShowMessage(GetClipErrorText(path));
    return ok;
}

bool CMainEngine::SetClipWithUndo(int slot, const std::string& path)
{
    m_UndoManager->NotifyUndoableEdit(slot, CVantorView::UCODE_OPEN_CLIP);
    if (SetClip(slot, path.c_str())) return true;
    m_UndoManager->CancelUndoableEdit(slot, CVantorView::UCODE_OPEN_CLIP);
    return false;
}

// The run-list update at the batch's end moves the monitor to the output
// when the old stage goes; it comes back to the slot's new stage.
template <class TLoad>
bool CMainEngine::KeepMonitor(int slot, TLoad load)
{
    // Read before the load, because the end of the batch may change it.
    const bool monitored = slot >= 0 && slot == GetMonitorSlot();
    bool ok;
    {
        CBatchScope batch(*this);
        ok = load();
    }
    // Must follow the closing brace above, where the batch ends; it runs after a failed load too.
    if (monitored) SetMonitorSlot(slot);
    return ok;
}

bool CMainEngine::LoadPlugin(int slot, const std::string& path)
{
    return KeepMonitor(slot, [&] { return CClipEngine::LoadPlugin(slot, path); });
}

bool CMainEngine::LoadPluginInfo(int slot, const CFFPlugInfo& info)
{
    return KeepMonitor(slot, [&] { return CClipEngine::LoadPluginInfo(slot, info); });
}

void CMainEngine::SetCurSel(int slot)
{
    const int old = GetCurSel();
    if (slot == old || !m_MainFrame) return CRecorderHook::SetCurSel(slot);
    // Noted before the base call, while the old selection is still current.
    m_UndoManager->NotifyUndoableEdit(
        0, CVantorView::UCODE_SELECTION, CUndoManager::UCF_COALESCE | CUndoManager::UCF_INSIGNIFICANT);
    CRecorderHook::SetCurSel(slot);
    m_MainFrame->OnSelectionChange(old, slot);
}

void CMainEngine::SetBypass(int slot, bool bypass)
{
    CRecorderHook::SetBypass(slot, bypass);
    if (m_MainFrame) m_MainFrame->OnBypassChange(slot, bypass);
}
