/*
 * Ties the engine's state changes to the wait cursor, the view timer and the messages. Create must
 * come first, as Run, Pause and OnEndBatch use m_MainFrame unchecked.
 */
#include "app/MainEngine.h"

#include "app/MainFrame.h"
#include "app/VantorApp.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

CMainEngine::CMainEngine(CRenderer* renderer) : CRecorderHook(renderer) {}

bool CMainEngine::Create(CMainFrame* mainFrame)
{
    m_MainFrame = mainFrame;
    // The watchdog thread only posts; the main window stops, tells and restarts.
    SetStallHook([mainFrame](CEngineThread*) { mainFrame->PostEngineStall(); });
    return CEngine::Create();
}

bool CMainEngine::Run(bool run)
{
    if (run == m_IsRunning) return true;
    CVantorApp::CWaitCursor wait;
    // Stopping halts the view timer before the engine goes down; starting waits until the engine
    // is up.
    if (!run) m_MainFrame->SetViewsRunning(false);
    if (!CRecorderHook::Run(run)) return false;
    // Started while paused, the engine leaves the timer stopped until Pause(false).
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
    ShowMessage(FormatStr(GetErrorStringId(code), name ? name : ""));
}

void CMainEngine::SetDirty()
{
    if (!m_WaitUp) {
        CVantorApp::DoWaitCursor(1);
        m_WaitUp = true;
    }
    CRecorderHook::SetDirty();
}

void CMainEngine::OnEndBatch()
{
    m_MainFrame->UpdateViews();
    // Three edits in a batch raise the cursor once, so it is lowered once.
    if (m_WaitUp) {
        CVantorApp::DoWaitCursor(-1);
        m_WaitUp = false;
    }
}
