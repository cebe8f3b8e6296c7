#pragma once
// The monitor's tap: adds the renderer's monitor queue to one stage's
// outputs, so the stage writes each frame there too, without stopping the
// engine. The queue has time-out 0, so a monitor that does not read only
// makes the stage drop its copy. A running stage is held between frames
// while its output list changes: parked at a command boundary, or, when it
// is load-balanced, caught as its helpers pass the turn token. While the
// engine is paused nothing is touched: the choice is applied on resume.
// While the monitor is hidden nothing is attached. The stage is known by its
// serial, so it is found again after slot edits, and a stage that was
// deleted is never touched. User-interface thread only.
#include "platform/Event.h"

class CFFEngine;
class CFFPluginEx;
class CFrameQueue;

class CEngineTap {
public:
    explicit CEngineTap(CFFEngine& engine) : m_Engine(engine) {}

    void SetQueue(CFrameQueue* queue) { m_Queue = queue; }
    CFrameQueue* GetQueue() const { return m_Queue; }

    bool Attach(CFFPluginEx* stage);
    bool Detach();
    // After a connect rebuilt the outputs, with the threads parked.
    void Reconnect();
    bool OnPause(bool pause);
    bool SetHidden(bool hidden);
    // The monitored stage's slot; -1 when none, or when it is gone (then it
    // is forgotten).
    int GetSlot();
    int GetSerial() const { return m_Serial; }
    bool IsHidden() const { return m_Hidden; }

private:
    CFFPluginEx* FindStage(int serial) const;
    bool AddToStage(CFFPluginEx* stage);
    bool RemoveFromStage(CFFPluginEx* stage);
    bool HoldStage(CFFPluginEx& stage, bool enter);
    bool CatchHelpers(CFFPluginEx& stage);
    void ReleaseHelpers(CFFPluginEx& stage);

    CFFEngine& m_Engine;
    CFrameQueue* m_Queue = nullptr;
    int m_Serial = 0;       // of the monitored stage; 0: the output
    int m_PauseSerial = 0;  // attached when the engine paused; 0: none
    WEvent m_SyncEvent{false, false};
    bool m_Hidden = false;
    bool m_Paused = false;
};
