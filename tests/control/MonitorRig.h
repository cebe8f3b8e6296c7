#pragma once
// The engine stack below the application's main engine, with the monitor:
// a headless, unpaced renderer whose display counts the frames it shows and
// lets a test wait until a number of further frames went by, and a monitor
// view that counts what it was told.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>

#include "control/ClipEngine.h"
#include "control/MonitorHook.h"
#include "freeframe/FFTestRig.h"

class CFrameCounter : public CRenderDisplay {
public:
    void SetVideoFormat(int, int, int) override {}
    // Each target is reached once: the frame that reaches it takes it back
    // (to 0, none) before it signals, so a later wait never sees an old one.
    bool RenderFrame(const uint8_t*, uint8_t) override
    {
        const uint32_t shown = ++m_Shown;
        uint32_t target = m_Target.load();
        if (target && shown >= target && m_Target.compare_exchange_strong(target, 0)) m_Reached.Set();
        return true;
    }
    // Waits until n more frames have been shown.
    bool WaitFrames(uint32_t n)
    {
        m_Target = m_Shown.load() + n;
        return m_Reached.Wait(20000) == WAIT_OBJECT_0;
    }

private:
    std::atomic<uint32_t> m_Shown{0};
    std::atomic<uint32_t> m_Target{0};
    WEvent m_Reached{false, false};
};

struct CCountingView : CMonitorView {
    int Refreshes = 0;
    int Clears = 0;
    void Refresh() override { Refreshes++; }
    void Clear() override { Clears++; }
};

using CMonitorEngine = CMonitorHook<CClipEngine>;

struct CMonitorRig {
    CFrameCounter Display;  // outlives the render thread
    CRenderer Renderer;
    CMonitorEngine Engine{&Renderer};
    CCountingView View;

    CMonitorRig()
    {
        Renderer.SetDisplay(&Display);
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetVideoFormat(64, 48, 32);
        Engine.SetMonitorView(&View);
    }
    ~CMonitorRig() { Engine.Run(false); }
    void Load(std::initializer_list<std::string> paths)
    {
        for (const std::string& p : paths) ASSERT_TRUE(Engine.InsertPlugin(Engine.GetSlotCount(), p)) << p;
    }
    CFrameQueue& Queue() { return Renderer.GetMonitorQueue(); }
    // The first byte of the frame the monitor would show next: the queue is
    // emptied, and read again after frames made since have been shown; -1
    // when nothing came.
    int NextMonitorByte()
    {
        EXPECT_TRUE(Engine.FlushQueue(Queue()));
        EXPECT_TRUE(Display.WaitFrames(4));
        tagFRAME* f;
        if (Queue().Read(f) != QR_SUCCESS) return -1;
        const int b = f->Buf[0];
        EXPECT_TRUE(Engine.DropFrame(f));
        return b;
    }
    bool StageHasQueue(int slot)
    {
        const CFFPluginEx* s = Engine.GetStage(slot);
        return s && s->GetOutputs().Find(&Queue()) >= 0;
    }
};

// The clip player stand-in fills its frames with 0x33; Invert makes 0xCC of it.
inline const std::string kClip = TestPluginPath("ReelixClip");
inline const std::string kInvert = PluginPath("Invert");
constexpr int kClipByte = 0x33, kInvertedByte = 0xCC;
