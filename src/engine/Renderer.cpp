#include "engine/Renderer.h"

#include "engine/Engine.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

CRenderer::CRenderer()
{
    m_Name = "Renderer";
}

CRenderer::~CRenderer()
{
    Destroy();
    StopTimer();
}

bool CRenderer::CreateRenderer()
{
    if (!m_MonitorQueue.Create(1, m_Engine->GetStopEvent(), 0)) {
        ShowMessage(IDS_ENGINE_ERR_CREATE_QUEUE);
        return false;
    }
    if (!m_WaitTimer.Create()) {
        ShowMessage(IDS_REND_ERR_CREATE_TIMER);
        return false;
    }
    if (!ResizeHistory(m_Engine->GetHistorySize()) || !CreateThread()) {
        ShowMessage(IDS_REND_ERR_CREATE_THREAD);
        return false;
    }
    return true;
}

bool CRenderer::StartTimer(int periodMs)
{
    StopTimer();
    if (periodMs <= 0) return false;
    if (m_UseMMTimer) {
        if (!m_MMTimer.Start(static_cast<uint32_t>(periodMs), &m_MMTimerEvent)) return false;
        m_TimerEvent = &m_MMTimerEvent;
        return true;
    }
    if (!m_WaitTimer.Set(static_cast<uint32_t>(periodMs))) return false;
    m_TimerEvent = &m_WaitTimer.GetEvent();
    return true;
}

void CRenderer::StopTimer()
{
    if (m_MMTimer.IsRunning())
        m_MMTimer.Stop();
    else
        m_WaitTimer.Cancel();
    m_MMTimerEvent.Reset();
}

bool CRenderer::RunThread(bool run)
{
    if (!CWorkerThread::Run(run)) {
        ReportRunError(run);
        return false;
    }
    return true;
}

bool CRenderer::Run(bool run)
{
    if (run) {
        m_IsPausedOut = false;
        if (m_LockFrameRate && !m_SingleStep && !StartTimer(m_TimerPeriod)) return false;
        m_CurFrame = nullptr;
        SetRetry(false);
        return RunThread(true);
    }
    SetRetry(false);
    const bool ok = RunThread(false);
    if (m_LockFrameRate) StopTimer();
    return ok;
}

bool CRenderer::Pause(bool pause)
{
    SetRetry(true);
    if (!RunThread(!pause)) return false;
    m_IsPausedOut = pause;
    return true;
}

void CRenderer::DetachSurfaces()
{
    if (m_Display) m_Display->DetachSurfaces();
}

bool CRenderer::SetVideoFormat(int width, int height, int bitCount)
{
    CStopScope stop(*this, false);
    m_FrameWidth = width;
    m_FrameHeight = height;
    m_BitCount = bitCount;
    if (m_Display) m_Display->SetVideoFormat(width, height, bitCount);
    return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

bool CRenderer::SetTimerPeriod(int ms)
{
    if (ms == m_TimerPeriod) return true;
    // Restarting a running timer keeps the thread pacing at the new period.
    const bool running = IsRunning() && m_LockFrameRate && !m_SingleStep;
    if (running && !StartTimer(ms)) return false;
    m_TimerPeriod = ms;
    return true;
}

bool CRenderer::SetLockFrameRate(bool lock)
{
    if (lock == m_LockFrameRate) return true;
    CStopScope stop(*this, false);
    m_LockFrameRate = lock;
    return true;
}

bool CRenderer::SetUseMMTimer(bool use)
{
    if (use == m_UseMMTimer) return true;
    CStopScope stop(*this, false);
    m_UseMMTimer = use;
    return true;
}

void CRenderer::SetMonitorOutput(bool on)
{
    if (!on && m_MonitorOutput && IsRunning()) FlushMonitorQueue();
    m_MonitorOutput = on;
}

bool CRenderer::FlushMonitorQueue()
{
    CStopScope stop(*this, false);
    return m_Engine->FlushQueue(m_MonitorQueue);
}

CRenderer::CStopScope::CStopScope(CRenderer& renderer, bool run)
    : m_Renderer(renderer), m_WasRunning(renderer.IsRunning())
{
    if (run != m_WasRunning) {
        if (run)
            m_Renderer.Run(true);
        else
            m_Renderer.Run(false);
    }
}

CRenderer::CStopScope::~CStopScope()
{
    if (m_Renderer.IsRunning() != m_WasRunning) m_Renderer.Run(m_WasRunning);
}

bool CRenderer::RenderFrame()
{
    return !m_Display || m_Display->RenderFrame(m_CurFrame.load(std::memory_order_relaxed)->Buf);
}

bool CRenderer::Work()
{
    while (!IsPauseRequested()) {
        if (m_LockFrameRate) {
            WEvent* tick = m_TimerEvent.load();
            if (!tick || tick->Wait(5000) != WAIT_OBJECT_0) {
                if (!m_SingleStep) {
                    ShowMessage(IDS_REND_ERR_TIMER_WAIT);
                    break;
                }
                RequestPause();  // single step: this frame is the last
            }
        }
        if (m_Engine->GetPluginCount() == 0) {
            // Nothing to show: idle until the engine stops instead of spinning.
            if (!m_LockFrameRate) m_Engine->GetStopEvent()->Wait(100);
            continue;
        }
        tagFRAME* frame;
        if (!ReadQueue(*m_Engine->GetRenderQueue(), frame)) return GiveUp();
        m_CurFrame = frame;
        AddHistorySample(true);
        RenderFrame();
        AddHistorySample(false);
        m_FrameCount.fetch_add(1, std::memory_order_relaxed);
        if (m_MonitorOutput && m_MonitorQueue.GetCount() == 0 && m_MonitorQueue.Write(frame) == QR_SUCCESS)
            continue;  // the monitor now holds the reference
        if (!ReleaseFrame(frame)) return GiveUp();
    }
    return WaitForResume();
}

void CRenderer::Dump(FILE* fp)
{
    m_Engine->DumpThreadState(fp, m_Name, *this);
    std::fputs("  Monitor: ", fp);
    m_MonitorQueue.Dump(fp);
}
