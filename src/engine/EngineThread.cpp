#include "engine/EngineThread.h"

#include <new>

#include "engine/Engine.h"
#include "platform/Clock.h"

CEngineThread::~CEngineThread()
{
    // The thread writes samples into the ring, so it is ended before the ring is freed.
    Destroy();
    delete[] m_HistStart;
}

void CEngineThread::SetName(const std::string& name)
{
    m_Name = name;
    SetSystemName(name.c_str());
}

bool CEngineThread::CreateThread()
{
    if (!Create(&CEngineThread::ThreadMain, this, 0, 0, static_cast<uint32_t>(m_Engine->GetFrameTimeout())))
        return false;
    // SetName may have run before there was a thread to name, so the stored name is applied again.
    SetSystemName(m_Name.c_str());
    return true;
}

void CEngineThread::ThreadMain(void* self)
{
    auto* t = static_cast<CEngineThread*>(self);
    if (!t->InitThread()) {
        t->m_Engine->OnError(CEngine::ENGERR_INIT_THREAD, t->m_Name.c_str());
        return;
    }
    t->MarkRunning(true);
    CFrameQueue::SetThreadRunningFlag(&t->m_Running);
    t->OnThreadStart();
    while (t->Work()) {
    }
}

bool CEngineThread::InitThread()
{
    return true;
}

void CEngineThread::NoteQueueOp(CFrameQueue* q, int op, QUEUE_RESULT r, tagFRAME* f)
{
    m_QueueOp.Queue.store(q, std::memory_order_relaxed);
    m_QueueOp.Op.store(op, std::memory_order_relaxed);
    m_QueueOp.Result.store(r, std::memory_order_relaxed);
    m_QueueOp.Frame.store(f, std::memory_order_relaxed);
}

bool CEngineThread::HandleWaitResult(QUEUE_RESULT r)
{
    if (r == QR_TIMEOUT) {
        RequestPause();
        m_Engine->OnStall(this);
    }
    MarkRunning(false);
    const bool resumed = WaitForResume();
    MarkRunning(true);
    if (!resumed) return false;
    return m_Retry.load(std::memory_order_acquire);
}

// No deadline, so no timer per block. A stage and its helpers wait here only
// on each other, and whatever holds them up holds up a queue on their way too
// (the stage's inputs, its outputs, the pool): the stall detector, watching
// those, finds the stall.
bool CEngineThread::WaitEvent(WEvent& event)
{
    for (;;) {
        if (IsPauseRequested()) {
            if (!HandleWaitResult(QR_ESCAPED)) return false;
            continue;
        }
        const int w = WaitForTwo(*m_Engine->GetStopEvent(), event, INFINITE);
        if (w == WAIT_OBJECT_0 + 1) return true;
        if (!HandleWaitResult(w == WAIT_OBJECT_0 ? QR_ESCAPED : QR_ERROR)) return false;
    }
}

// A park request is honoured before the operation is tried, so a thread that
// never has to block (its queues always have room) still parks promptly.
bool CEngineThread::ReadQueue(CFrameQueue& queue, tagFRAME*& frame)
{
    for (;;) {
        frame = nullptr;
        const QUEUE_RESULT r = IsPauseRequested() ? QR_ESCAPED : queue.Read(frame);
        NoteQueueOp(&queue, 0, r, frame);
        if (r == QR_SUCCESS) return true;
        if (!HandleWaitResult(r)) return false;
    }
}

bool CEngineThread::WriteQueue(CFrameQueue& queue, tagFRAME* frame)
{
    return WriteLoop(queue, frame, false, true);
}

bool CEngineThread::WriteOutput(CFrameQueue& queue, tagFRAME* frame)
{
    // A queue with time-out 0 may lose frames: if it is full, the reference is released and the
    // result is still true, so the caller cannot tell a dropped frame from a delivered one.
    return WriteLoop(queue, frame, queue.GetTimeout() == 0, true);
}

bool CEngineThread::WriteLoop(CFrameQueue& queue, tagFRAME* frame, bool dropOnTimeout, bool parkFirst)
{
    for (;;) {
        const QUEUE_RESULT r = parkFirst && IsPauseRequested() ? QR_ESCAPED : queue.Write(frame);
        NoteQueueOp(&queue, 1, r, frame);
        if (r == QR_SUCCESS) return true;
        // A non-blocking consumer (the monitor) never holds up the engine:
        // when it has no room, its reference is dropped instead.
        if (r == QR_TIMEOUT && dropOnTimeout) return ReleaseFrame(frame);
        if (!HandleWaitResult(r)) return false;
    }
}

// The free queue always has room, so a release completes before any park and
// a parked thread never holds a frame that is neither free nor referenced.
bool CEngineThread::FreeFrame(tagFRAME* frame)
{
    if (WriteLoop(*m_Engine->GetFreeQueue(), frame, false, false)) return true;
    return !IsKilled();
}

bool CEngineThread::ReleaseFrame(tagFRAME* frame)
{
    // fetch_sub returns the count before the decrement: 2 means another holder remains, 1 means
    // this was the last. The acquire-release order makes the other holders' accesses finish before
    // the frame is reused.
    if (frame->RefCount.fetch_sub(1, std::memory_order_acq_rel) > 1) return true;
    return FreeFrame(frame);
}

void CEngineThread::ReportRunError(bool run)
{
    m_Engine->OnError(run ? CEngine::ENGERR_START_THREAD : CEngine::ENGERR_STOP_THREAD, m_Name.c_str());
}

bool CEngineThread::SetHistorySize(int n)
{
    // An unchanged size neither stops the engine nor clears the samples, unlike ResizeHistory.
    if (n == m_HistCapacity) return true;
    CEngine::CStopScope stop(*m_Engine, false);
    if (!stop.Succeeded()) return false;
    return ResizeHistory(n);
}

bool CEngineThread::ResizeHistory(int n)
{
    if (n < 0) return false;
    if (n == m_HistCapacity) {
        ClearHistory();
        return true;
    }
    // The new ring is allocated before the old one is freed, so a failure leaves the old ring and
    // its samples intact.
    auto* ring = n ? new (std::nothrow) tagPROCESS_HISTORY_SAMPLE[static_cast<size_t>(n)] : nullptr;
    if (n && !ring) return false;
    delete[] m_HistStart;
    m_HistStart = ring;
    m_HistCapacity = n;
    ClearHistory();
    return true;
}

void CEngineThread::ClearHistory()
{
    m_HistWrite = m_HistRead = m_HistCount = 0;
}

uint32_t CEngineThread::GetBusyTime() const
{
    const uint32_t since = m_BusySince.load(std::memory_order_relaxed);
    return since && since != kAbandoned ? (GetTickCount32() | 1) - since : 0;
}

// Whoever gives the thread up sees, through the start's release, all the
// thread wrote before the call: the frames and state of its stage.
bool CEngineThread::AbandonCall(uint32_t minBusyMs)
{
    uint32_t since = m_BusySince.load(std::memory_order_acquire);
    if (since == 0 || since == kAbandoned || (GetTickCount32() | 1) - since < minBusyMs) return false;
    if (!m_BusySince.compare_exchange_strong(since, kAbandoned, std::memory_order_acq_rel)) return false;
    m_Abandoned.store(true, std::memory_order_release);
    return true;
}

void CEngineThread::LetGo()
{
    Abandon();
    m_Abandoned.store(false, std::memory_order_relaxed);
}

void CEngineThread::BeginCall()
{
    m_BusySince.store(GetTickCount32() | 1, std::memory_order_release);
    AddHistorySample(true);
}

void CEngineThread::EndCall()
{
    if (m_BusySince.exchange(0, std::memory_order_acq_rel) == kAbandoned) CWorkerThread::SleepForGood();
    AddHistorySample(false);
}

void CEngineThread::AddHistorySample(bool start)
{
    if (m_HistCapacity == 0) return;
    m_HistStart[m_HistWrite] = {GetTickCount32(), static_cast<uint16_t>(start ? 1 : 0),
                                static_cast<uint16_t>(GetFrameCount() & 0xFFFF)};
    if (++m_HistWrite == m_HistCapacity) m_HistWrite = 0;
    // With capacity 3, the fourth sample overwrites slot 0 and moves the write index to 1; the
    // count stays 3 and reading now starts at 1, the oldest sample left.
    if (m_HistCount < m_HistCapacity)
        m_HistCount++;
    else
        m_HistRead = m_HistWrite;
}

void CEngineThread::GetHistory(CArrayEx<tagPROCESS_HISTORY_SAMPLE>& samples) const
{
    samples.SetSize(m_HistCount);
    int pos = m_HistRead;
    for (int i = 0; i < m_HistCount; i++) {
        samples[static_cast<size_t>(i)] = m_HistStart[pos];
        if (++pos == m_HistCapacity) pos = 0;
    }
}

bool CEngineThread::GetCPUTime(uint64_t& time100ns)
{
    if (!IsCreated()) return false;
    uint64_t total;
    if (!GetThreadCPUTime(GetHandle(), total)) return false;
    // Gives the time used since the previous successful call: totals of 500 and then 800 yield 500
    // and then 300.
    time100ns = total - m_PrevCPUTime;
    m_PrevCPUTime = total;
    return true;
}
