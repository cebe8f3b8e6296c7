#pragma once
// The engine's output stage: a thread that takes finished frames from the
// render queue, paces them with a periodic timer (or runs as fast as frames
// come), shows each through a display, and can hand it on to the monitor.
#include <cstdint>
#include <cstdio>

#include "engine/EngineThread.h"
#include "platform/Timer.h"

// Where the renderer shows frames: an output window, or nothing (headless).
// Called on the render thread; must not wait for the user interface.
class CRenderDisplay {
public:
    virtual ~CRenderDisplay() = default;
    virtual void SetVideoFormat(int width, int height, int bitCount) = 0;
    virtual bool RenderFrame(const uint8_t* pixels) = 0;
    // No display resource may point into frame memory after this.
    virtual void DetachSurfaces() {}
};

class CRenderer : public CEngineThread {
public:
    CRenderer();
    ~CRenderer() override;

    void SetEngine(CEngine* engine) { m_Engine = engine; }
    bool CreateRenderer();
    void SetDisplay(CRenderDisplay* display) { m_Display = display; }

    bool Run(bool run);
    bool Pause(bool pause);
    void Dump(FILE* fp);
    void DetachSurfaces();

    bool SetVideoFormat(int width, int height, int bitCount);
    bool SetTimerPeriod(int ms);
    bool SetLockFrameRate(bool lock);
    bool SetUseMMTimer(bool use);
    void SetMonitorOutput(bool on);
    bool FlushMonitorQueue();

    int GetTimerPeriod() const { return m_TimerPeriod; }
    bool GetLockFrameRate() const { return m_LockFrameRate; }
    bool GetUseMMTimer() const { return m_UseMMTimer; }
    bool GetMonitorOutput() const { return m_MonitorOutput; }
    bool IsPausedOut() const { return m_IsPausedOut; }
    int GetFrameWidth() const { return m_FrameWidth; }
    int GetFrameHeight() const { return m_FrameHeight; }
    int GetBitCount() const { return m_BitCount; }
    CFrameQueue& GetMonitorQueue() { return m_MonitorQueue; }
    tagFRAME* GetCurFrame() const { return m_CurFrame.load(std::memory_order_relaxed); }

    // Runs or parks the render thread for the life of the scope.
    class CStopScope {
    public:
        CStopScope(CRenderer& renderer, bool run);
        ~CStopScope();

    private:
        CRenderer& m_Renderer;
        bool m_WasRunning;
    };

protected:
    bool Work() override;

private:
    bool StartTimer(int periodMs);
    void StopTimer();
    bool RenderFrame();
    bool RunThread(bool run);

    CRenderDisplay* m_Display = nullptr;
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_BitCount = 0;
    CWaitableTimer m_WaitTimer;
    CMMTimer m_MMTimer;
    WEvent m_MMTimerEvent{false, false};
    std::atomic<WEvent*> m_TimerEvent{nullptr};  // the period may change while the thread runs
    int m_TimerPeriod = 40;
    std::atomic<tagFRAME*> m_CurFrame{nullptr};
    bool m_IsPausedOut = false;
    bool m_SingleStep = false;
    std::atomic<bool> m_MonitorOutput{false};
    bool m_LockFrameRate = true;
    bool m_UseMMTimer = false;
    CFrameQueue m_MonitorQueue;
};
