#include "control/EngineTap.h"

#include "engine/PluginHelper.h"
#include "freeframe/FFEngine.h"
#include "freeframe/FFPluginEx.h"
#include "platform/StringTable.h"

CFFPluginEx* CEngineTap::FindStage(int serial) const
{
    if (!serial) return nullptr;
    const int runIdx = m_Engine.FindSerial(serial);
    return runIdx < 0 ? nullptr : static_cast<CFFPluginEx*>(m_Engine.GetPlugin(runIdx));
}

bool CEngineTap::Attach(CFFPluginEx* stage)
{
    if (!stage) return Detach();
    if (stage->GetSerial() == m_Serial) return true;
    if (!m_Hidden && !m_Paused) {
        const int was = m_Serial;
        if (!Detach()) return false;
        if (!AddToStage(stage)) {
            if (AddToStage(FindStage(was))) m_Serial = was;  // the old source stays
            return false;
        }
    }
    m_Serial = stage->GetSerial();
    return true;
}

bool CEngineTap::Detach()
{
    if (!m_Serial) return true;
    if (!m_Hidden && !m_Paused && !RemoveFromStage(FindStage(m_Serial))) return false;
    m_Serial = 0;
    return true;
}

void CEngineTap::Reconnect()
{
    m_Paused = false;
    if (m_Hidden) return;
    if (CFFPluginEx* stage = FindStage(m_Serial)) stage->AddOutput(m_Queue);
}

bool CEngineTap::OnPause(bool pause)
{
    if (pause == m_Paused) return true;
    m_Paused = pause;
    if (pause) {
        m_PauseSerial = m_Hidden ? 0 : m_Serial;
        return true;
    }
    const int was = m_PauseSerial;
    m_PauseSerial = 0;
    if (was == m_Serial && !m_Hidden) return true;
    if (was && !RemoveFromStage(FindStage(was))) return false;
    // The output may have left a frame in the queue while it was monitored.
    if (!m_Engine.FlushQueue(*m_Queue)) return false;
    return m_Hidden || AddToStage(FindStage(m_Serial));
}

bool CEngineTap::SetHidden(bool hidden)
{
    if (hidden == m_Hidden) return true;
    m_Hidden = hidden;
    // Paused, the resume applies the change.
    if (m_Paused || !m_Serial) return true;
    CFFPluginEx* stage = FindStage(m_Serial);
    return hidden ? RemoveFromStage(stage) : AddToStage(stage);
}

int CEngineTap::GetSlot()
{
    if (!m_Serial) return -1;
    if (const CFFPluginEx* stage = FindStage(m_Serial)) return stage->GetSlotIdx();
    m_Serial = 0;
    return -1;
}

// A stage that does not run gets the queue with the next connect.
bool CEngineTap::AddToStage(CFFPluginEx* stage)
{
    if (!stage || !stage->IsRunning()) return true;
    if (!HoldStage(*stage, true)) return false;
    stage->AddOutput(m_Queue);
    return HoldStage(*stage, false);
}

// No frame of the old source may stay in the queue.
bool CEngineTap::RemoveFromStage(CFFPluginEx* stage)
{
    if (!stage || !stage->IsRunning()) return true;
    if (!HoldStage(*stage, true)) return false;
    const bool removed = stage->RemoveOutput(m_Queue);
    if (!HoldStage(*stage, false)) return false;
    return m_Engine.FlushQueue(*m_Queue) && removed;
}

bool CEngineTap::HoldStage(CFFPluginEx& stage, bool enter)
{
    if (stage.GetHelperCount()) {
        if (enter) return CatchHelpers(stage);
        ReleaseHelpers(stage);
        return true;
    }
    if (enter) return stage.PauseAtCommand();
    stage.SetRetry(false);
    if (stage.CWorkerThread::Run(true)) return true;
    stage.ReportRunError(true);
    return false;
}

// Helper 0 hands the turn to the sync event instead of helper 1: when it is
// set, helper 0 has just written, helper 1 waits for a turn nobody gives,
// and no helper writes until the token goes on.
bool CEngineTap::CatchHelpers(CFFPluginEx& stage)
{
    m_SyncEvent.Reset();
    const int n = stage.GetHelperCount();
    CPluginHelper& first = stage.GetHelper(0);
    WEvent* next = first.ExchangeNextTurn(&m_SyncEvent);
    const auto timeout = static_cast<uint32_t>(n) * static_cast<uint32_t>(m_Engine.GetFrameTimeout());
    if (m_SyncEvent.Wait(timeout) == WAIT_OBJECT_0) return true;
    first.ExchangeNextTurn(next);
    // Helper 0 may have passed the token to the sync event just now.
    if (m_SyncEvent.Wait(0) == WAIT_OBJECT_0) next->Set();
    return false;
}

void CEngineTap::ReleaseHelpers(CFFPluginEx& stage)
{
    const int n = stage.GetHelperCount();
    WEvent& next = stage.GetHelper(1 % n).GetTurnEvent();
    stage.GetHelper(0).ExchangeNextTurn(&next);
    next.Set();
}
