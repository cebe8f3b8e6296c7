#pragma once
// An engine layer that runs the monitor with the engine: the source the
// monitor shows (the output, or one slot's stage through the tap), kept
// attached across connects, pauses and slot edits. When the monitored stage
// moves the monitor follows it; when it is deleted the monitor falls back to
// the output. What the user sees is the monitor view's, set by the
// interface (none when headless). User-interface thread only.
#include "control/EngineTap.h"
#include "engine/Renderer.h"
#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

// The monitor window, as the engine sees it.
class CMonitorView {
public:
    virtual ~CMonitorView() = default;
    virtual void Refresh() = 0;  // a paused output shows the renderer's still
    virtual void Clear() = 0;
};

template <class TEngine>
class CMonitorHook : public TEngine {
public:
    explicit CMonitorHook(CRenderer* renderer) : TEngine(renderer), m_Monitor(*this)
    {
        m_Monitor.SetQueue(&renderer->GetMonitorQueue());
    }

    void SetMonitorView(CMonitorView* view) { m_View = view; }
    CEngineTap& GetMonitor() { return m_Monitor; }
    int GetMonitorSlot() const { return m_MonitorSlot; }
    bool IsMonitorShown() const { return !m_Monitor.IsHidden(); }

    // -1 (or an empty or missing slot) monitors the output. On failure the
    // previous source stays monitored.
    bool SetMonitorSlot(int slot)
    {
        if (!this->GetStage(slot)) slot = -1;
        if (slot == m_MonitorSlot) return true;
        this->m_Renderer->SetMonitorOutput(slot < 0 && IsMonitorShown());
        const int was = m_MonitorSlot;
        m_MonitorSlot = -1;
        if (slot < 0) {
            if (!m_Monitor.Detach()) return Refuse(IDS_CANT_DETACH_MONITOR, was);
            if (this->IsPaused() && m_View) m_View->Refresh();
            return true;
        }
        CFFPluginEx* stage = this->GetStage(slot);
        if (!m_Monitor.Attach(stage)) return Refuse(IDS_CANT_ATTACH_MONITOR, was);
        if (!stage->InGraph()) ClearMonitor();  // it will not run
        m_MonitorSlot = slot;
        return true;
    }

    // The monitor bar was shown or hidden: hidden, nothing is attached and
    // the renderer passes nothing on.
    bool ShowMonitor(bool shown)
    {
        const bool ok = m_Monitor.SetHidden(!shown);
        this->m_Renderer->SetMonitorOutput(shown && m_MonitorSlot < 0);
        if (shown && m_View) m_View->Refresh();
        return ok;
    }

    bool Run(bool run) override
    {
        if (run == this->IsRunning()) return true;
        if (!TEngine::Run(run)) return false;
        if (!run) this->FlushQueue(*m_Monitor.GetQueue());
        return true;
    }
    // A paused output shows its still in the monitor too.
    bool Pause(bool pause) override
    {
        if (pause == this->IsPaused()) return true;
        if (!TEngine::Pause(pause) || !m_Monitor.OnPause(pause)) return false;
        if (pause && m_MonitorSlot < 0 && IsMonitorShown() && m_View) {
            this->FlushQueue(*m_Monitor.GetQueue());
            m_View->Refresh();
        }
        return true;
    }
    // The connect has just rebuilt every output list.
    bool Connect() override
    {
        if (!TEngine::Connect()) return false;
        m_Monitor.Reconnect();
        const CFFPluginEx* stage = this->GetStage(m_MonitorSlot);
        if (stage && !stage->InGraph() && m_View) m_View->Clear();
        return true;
    }
    void UpdateRunList() override
    {
        TEngine::UpdateRunList();
        if (m_MonitorSlot >= 0) SetMonitorSlot(m_Monitor.GetSlot());
    }

private:
    bool Refuse(int stringId, int was)
    {
        m_MonitorSlot = was;
        this->m_Renderer->SetMonitorOutput(was < 0 && IsMonitorShown());
        ShowMessage(stringId);
        return false;
    }
    void ClearMonitor()
    {
        this->m_Renderer->FlushMonitorQueue();
        if (m_View) m_View->Clear();
    }

    CEngineTap m_Monitor;
    CMonitorView* m_View = nullptr;
    int m_MonitorSlot = -1;
};
