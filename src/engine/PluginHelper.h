#pragma once
// A load-balancing helper: one of several threads that process a slow stage's
// frames in parallel. The stage hands frames out round robin; a turn token
// passed from helper to helper keeps the output in input order.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "engine/EngineThread.h"
#include "platform/ArrayEx.h"

class CPlugin;

class CPluginHelper : public CEngineThread {
public:
    CPluginHelper() = default;
    ~CPluginHelper() override;

    bool Create(CPlugin* owner, int index);
    void SetInputCount(int n);
    void Reset();
    void Dump(FILE* fp);
    int GetIndex() const { return m_Index; }
    const CArrayEx<tagFRAME*>& GetInFrames() const { return m_InFrame; }
    // The turn token's next holder. The monitor tap points helper 0's at an
    // event of its own to catch every helper between writes, then gives the
    // token back to the helper after it.
    WEvent* ExchangeNextTurn(WEvent* next) { return m_NextTurn.exchange(next, std::memory_order_acq_rel); }
    WEvent& GetTurnEvent() { return m_TurnEvent; }
    tagFRAME* GetOutFrame() const { return m_OutFrame; }

protected:
    bool Work() override;

private:
    friend class CPlugin;
    bool WriteToOwnerOutputs(tagFRAME* frame);
    bool ReleaseInFrames();

    CPlugin* m_Owner = nullptr;
    int m_Index = 0;
    CArrayEx<tagFRAME*> m_InFrame;  // handed over by the stage for the current frame
    CArrayEx<uint8_t*> m_InFrameBuf;
    tagFRAME* m_OutFrame = nullptr;
    bool m_Bypass = false;  // decided by the stage when it handed the frame over
    WEvent m_IdleEvent{false, false};
    WEvent m_GoEvent{false, false};
    WEvent m_TurnEvent{false, false};
    std::atomic<WEvent*> m_NextTurn{nullptr};
};
