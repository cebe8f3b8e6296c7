#include "engine/Renderer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/BitmapFile.h"
#include "engine/Engine.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {
constexpr int FULL_SCREEN_ATTEMPTS = 10;
constexpr auto FULL_SCREEN_RETRY_DELAY = std::chrono::milliseconds(500);
constexpr uint32_t SINGLE_STEP_TIMEOUT = 5000;
}  // namespace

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
        if (m_IsPausedOut) {
            m_IsPausedOut = false;
            DropStill();
        }
        if (m_Engine->GetPluginCount() == 0 && m_Display) m_Display->Repaint();
        if (m_LockFrameRate && !m_SingleStep && !StartTimer(m_TimerPeriod)) return false;
        SetRetry(false);
        return RunThread(true);
    }
    SetRetry(false);
    const bool ok = RunThread(false);
    if (m_LockFrameRate) StopTimer();
    if (ok) ReleaseCurFrame();
    return ok;
}

// With the thread parked: the frame kept for the still goes back to the pool.
void CRenderer::ReleaseCurFrame()
{
    if (tagFRAME* frame = m_CurFrame.exchange(nullptr, std::memory_order_relaxed)) m_Engine->DropFrame(frame);
}

bool CRenderer::Pause(bool pause)
{
    SetRetry(true);
    if (!RunThread(!pause)) return false;
    m_IsPausedOut = pause;
    if (pause)
        MakeStill();
    else
        DropStill();
    return true;
}

bool CRenderer::IsDrawing() const
{
    return IsRunning() && m_Engine->GetPluginCount() > 0;
}

void CRenderer::MakeStill()
{
    const tagFRAME* frame = m_CurFrame.load(std::memory_order_relaxed);
    if (!frame) return;  // nothing shown yet: the window stays black
    // The monitor shows the still instead of a frame it may still hold.
    if (m_MonitorOutput) m_Engine->FlushQueue(m_MonitorQueue);
    const size_t pixels = static_cast<size_t>(m_FrameWidth) * static_cast<size_t>(m_FrameHeight);
    // A format that does not fit the engine's frames has no still.
    if (pixels * static_cast<size_t>(m_BitCount / 8) > static_cast<size_t>(m_Engine->GetFrameSize())) return;
    m_Still.SetSize(static_cast<int>(pixels * 3));
    const uint8_t* src = frame->Buf;
    uint8_t* dst = m_Still.GetData();
    switch (m_BitCount) {
    case 16:
        for (size_t i = 0; i < pixels; i++, src += 2, dst += 3) {
            const unsigned v = src[0] | (src[1] << 8);
            const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            dst[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
            dst[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            dst[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
        }
        break;
    case 24:
        std::memcpy(dst, src, pixels * 3);
        break;
    case 32: {
        const int b = frame->Order == PIXEL_RGBA ? 2 : 0;
        for (size_t i = 0; i < pixels; i++, src += 4, dst += 3) {
            dst[0] = src[b];
            dst[1] = src[1];
            dst[2] = src[2 - b];
        }
        break;
    }
    default:
        m_Still.RemoveAll();
        return;
    }
    if (m_Display) m_Display->Repaint();
}

void CRenderer::DropStill()
{
    m_Still.RemoveAll();
    m_Still.shrink_to_fit();
}

void CRenderer::DetachSurfaces()
{
    // The frames are about to be freed: forget the one shown last.
    m_CurFrame = nullptr;
    if (m_Display) m_Display->DetachSurfaces();
}

bool CRenderer::SetFullScreen(bool full)
{
    if (full == m_IsFullScreen) return true;
    if (!m_Display) return false;
    CStopScope stop(*this, false);
    m_InModeChange = true;
    bool ok = false;
    for (int i = 0; i < FULL_SCREEN_ATTEMPTS && !ok; i++) {
        if (i) std::this_thread::sleep_for(FULL_SCREEN_RETRY_DELAY);
        ok = m_Display->SwitchFullScreen(full);
    }
    m_InModeChange = false;
    if (!ok) {
        m_Display->RestoreFrame();
        return false;
    }
    m_IsFullScreen = full;
    m_OnOtherMonitor = full && m_Display->IsOnOtherMonitor();
    return true;
}

bool CRenderer::SingleStep()
{
    if (!m_IsPausedOut) return false;
    const bool monitor = m_MonitorOutput, lock = m_LockFrameRate;
    m_LockFrameRate = true;
    m_SingleStep = true;
    m_TimerEvent = nullptr;  // the first timer wait fails at once
    m_MonitorOutput = false;
    m_StepEvent.Reset();
    bool ok = m_Engine->Pause(false);
    if (ok) {
        ok = m_StepEvent.Wait(SINGLE_STEP_TIMEOUT) == WAIT_OBJECT_0;
        if (ok) ok = m_Engine->Pause(true);  // makes the new still
    }
    m_MonitorOutput = monitor;
    m_LockFrameRate = lock;
    m_SingleStep = false;
    // An unpaced output had no timer, and no stop would end one started here.
    return (!lock || StartTimer(m_TimerPeriod)) && ok;
}

// The step's frame is shown: tell the user-interface thread and wait for the
// pause that ends the step (it sets the stop event first) before parking, so
// that the park cannot slip through a resume that has not yet finished.
void CRenderer::EndStep()
{
    m_StepEvent.Set();
    m_Engine->GetStopEvent()->Wait(SINGLE_STEP_TIMEOUT);
}

bool CRenderer::ExportFrame(const char* path)
{
    CEngine::CPauseScope pause(*m_Engine, true);
    if (!pause.Succeeded() || !HasStill()) return false;
    FILE* fp = std::fopen(path, "wb");
    if (!fp) return false;
    const bool ok = WriteBitmapFile(fp, m_Still.GetData(), m_FrameWidth, m_FrameHeight, 24, PIXEL_BGRA);
    return std::fclose(fp) == 0 && ok;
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
    const bool flush = !on && m_MonitorOutput && IsRunning();
    m_MonitorOutput = on;  // first, or the thread restarted by the flush refills the queue
    if (flush) FlushMonitorQueue();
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
    const tagFRAME* frame = m_CurFrame.load(std::memory_order_relaxed);
    return !m_Display || m_Display->RenderFrame(frame->Buf, frame->Order);
}

bool CRenderer::Work()
{
    while (!IsPauseRequested()) {
        if (m_LockFrameRate) {
            WEvent* tick = m_TimerEvent.load();
            // While single-stepping there is no timer: the wait fails at once
            // and the one frame below is the last before the thread parks. The
            // stop event also ends the wait, so a period longer than the
            // handshake time-out cannot keep the thread from parking: the read
            // below then escapes and parks.
            MarkRunning(false);
            const int w = tick ? WaitForTwo(*m_Engine->GetStopEvent(), *tick, 5000) : WAIT_FAILED;
            MarkRunning(true);
            if (w != WAIT_OBJECT_0 && w != WAIT_OBJECT_0 + 1 && !m_SingleStep) {
                ShowMessage(IDS_REND_ERR_TIMER_WAIT);
                break;
            }
        }
        if (m_Engine->GetPluginCount() == 0) {
            if (m_SingleStep) {
                EndStep();
                break;
            }
            // Nothing to show: idle until the engine stops instead of spinning.
            if (!m_LockFrameRate) m_Engine->GetStopEvent()->Wait(100);
            continue;
        }
        tagFRAME* frame;
        if (!ReadQueue(*m_Engine->GetRenderQueue(), frame)) return GiveUp();
        tagFRAME* prev = m_CurFrame.exchange(frame, std::memory_order_relaxed);
        if (prev && !ReleaseFrame(prev)) return GiveUp();
        BeginCall();
        RenderFrame();
        EndCall();
        m_FrameCount.fetch_add(1, std::memory_order_relaxed);
        // The monitor shares the frame; the renderer keeps its own reference.
        if (m_MonitorOutput && m_MonitorQueue.GetCount() == 0) {
            frame->RefCount.fetch_add(1, std::memory_order_relaxed);
            if (m_MonitorQueue.Write(frame) != QR_SUCCESS) frame->RefCount.fetch_sub(1, std::memory_order_relaxed);
        }
        if (m_SingleStep) {
            EndStep();
            break;
        }
    }
    return WaitForResume();
}

void CRenderer::Dump(FILE* fp)
{
    m_Engine->DumpThreadState(fp, m_Name, *this);
    std::fputs("  Monitor: ", fp);
    m_MonitorQueue.Dump(fp);
}
