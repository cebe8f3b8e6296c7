#pragma once
// The engine's output stage: a thread that takes finished frames from the
// render queue, paces them with a periodic timer (or runs as fast as frames
// come), shows each through a display, and can hand it on to the monitor.
// Paused, it keeps a still of the last shown frame, which it can export as a
// bitmap and replace by single steps.
#include <cstdint>
#include <cstdio>

#include "engine/EngineThread.h"
#include "platform/ArrayEx.h"
#include "platform/Timer.h"

// Where the renderer shows frames: an output window, or nothing (headless).
// RenderFrame is called on the render thread and must not wait for the user
// interface; the rest on the user-interface thread, with the thread parked
// where the frame format or the surfaces change. 32-bit frames come in the
// last stage's pixel order (PIXEL_BGRA or PIXEL_RGBA): a display reads them in
// that order rather than have the renderer swap every frame.
class CRenderDisplay {
public:
    virtual ~CRenderDisplay() = default;
    virtual void SetVideoFormat(int width, int height, int bitCount) = 0;
    virtual bool RenderFrame(const uint8_t* pixels, uint8_t order) = 0;
    // No display resource may point into frame memory after this.
    virtual void DetachSurfaces() {}
    // The renderer is not drawing (or has a new still): paint black or the still.
    virtual void Repaint() {}
    // One attempt to enter or leave full screen; false if it may be retried.
    virtual bool SwitchFullScreen(bool /*full*/) { return false; }
    // After every attempt failed: the window gets its frame back.
    virtual void RestoreFrame() {}
    // In full screen: the output is on another screen than the main window.
    virtual bool IsOnOtherMonitor() const { return false; }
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
    bool SetFullScreen(bool full);
    // Shows exactly one more frame while the output is paused.
    bool SingleStep();
    // Writes the still as an uncompressed 24-bit bitmap file.
    bool ExportFrame(const char* path);

    int GetTimerPeriod() const { return m_TimerPeriod; }
    bool GetLockFrameRate() const { return m_LockFrameRate; }
    bool GetUseMMTimer() const { return m_UseMMTimer; }
    bool GetMonitorOutput() const { return m_MonitorOutput; }
    bool IsPausedOut() const { return m_IsPausedOut; }
    bool IsFullScreen() const { return m_IsFullScreen; }
    bool IsOnOtherMonitor() const { return m_OnOtherMonitor; }
    bool InModeChange() const { return m_InModeChange; }
    // The still: the last shown frame as 24-bit B, G, R pixels at frame size,
    // rows as in frame memory (top row first); empty when there is none.
    const CArrayEx<uint8_t>& GetStill() const { return m_Still; }
    bool HasStill() const { return !m_Still.IsEmpty(); }
    // The output window paints itself only while this is false.
    bool IsDrawing() const;
    int GetFrameWidth() const { return m_FrameWidth; }
    int GetFrameHeight() const { return m_FrameHeight; }
    int GetBitCount() const { return m_BitCount; }
    // Frames on it are shared with the renderer and keep their pixel order.
    CFrameQueue& GetMonitorQueue() { return m_MonitorQueue; }
    // The frame shown last; the renderer keeps its reference until the next
    // one is read, so that a pause can still copy it.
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
    void MakeStill();
    void DropStill();
    void EndStep();
    void ReleaseCurFrame();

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
    bool m_IsFullScreen = false;
    bool m_OnOtherMonitor = false;
    bool m_InModeChange = false;
    CArrayEx<uint8_t> m_Still;
    std::atomic<bool> m_SingleStep{false};
    WEvent m_StepEvent{false, false};  // the single step's frame has been shown
    std::atomic<bool> m_MonitorOutput{false};
    bool m_LockFrameRate = true;
    bool m_UseMMTimer = false;
    CFrameQueue m_MonitorQueue;
};
