/*
 * Passes frame pointers between threads through a ring guarded by one mutex, with a condition for
 * each direction. Write and Read share one pattern: act if the ring allows it, otherwise call
 * Block and test the ring again, so a wake-up is only a hint and never a promise. Block spins
 * first, then sleeps until the other side, the stop event, the deadline or the stall detector ends
 * the wait. Create has to come first, as it supplies the ring and the stop event that every wait
 * depends on.
 */
#include "engine/FrameQueue.h"

#include <algorithm>

const char* GetQueueResultName(QUEUE_RESULT r)
{
    switch (r) {
    case QR_SUCCESS: return "Success";
    case QR_TIMEOUT: return "Timeout";
    case QR_ESCAPED: return "Escaped";
    default: return "Error";
    }
}

CFrameQueue::~CFrameQueue()
{
    // The watch carries a pointer to this queue, so it is taken off before the ring and the
    // members go.
    WEvent::Unwatch(m_StopWatch);
    FreeRing();
}

void CFrameQueue::FreeRing()
{
    delete[] m_Start;
    m_Start = m_End = m_WritePos = m_ReadPos = nullptr;
    m_Capacity = 0;
    m_Count = 0;
}

bool CFrameQueue::Create(unsigned capacity, WEvent* stopEvent, uint32_t timeoutMs)
{
    WEvent::Unwatch(m_StopWatch);
    FreeRing();
    m_StopEvent = stopEvent;
    m_Timeout = timeoutMs;
    // Without an event the capacity stays 0, so Read and Write both return QR_ERROR instead of
    // waiting.
    if (!stopEvent) return false;
    m_StopWatch.OnSet = &CFrameQueue::OnStop;
    m_StopWatch.Arg = this;
    stopEvent->Watch(m_StopWatch);
    return SetSize(capacity);
}

// Called by the stop event's Set: every blocked operation leaves its wait.
void CFrameQueue::OnStop(void* self)
{
    auto* q = static_cast<CFrameQueue*>(self);
    bool space, data;
    {
        // Block tests the event and counts itself as a waiter without letting go of this lock in
        // between. A thread is therefore either counted here and woken, or has yet to make its
        // test.
        std::lock_guard<std::mutex> lock(q->m_Lock);
        space = q->m_SpaceWaiters > 0;
        data = q->m_DataWaiters > 0;
    }
    if (space) q->m_SpaceCond.notify_all();
    if (data) q->m_DataCond.notify_all();
}

bool CFrameQueue::SetSize(unsigned capacity)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // An unchanged capacity keeps the ring's memory and only resets the positions.
    if (capacity != m_Capacity) {
        delete[] m_Start;
        m_Start = nullptr;
        m_Capacity = 0;
        if (capacity) {
            m_Start = new (std::nothrow) tagFRAME*[capacity];
            if (!m_Start) return false;
        }
        m_Capacity = capacity;
        m_End = m_Start + capacity;
    }
    m_WritePos = m_ReadPos = m_Start;
    m_Count = 0;
    return true;
}

namespace {

thread_local std::atomic<bool>* t_Running = nullptr;  // the calling thread's flag

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

void CFrameQueue::SetThreadRunningFlag(std::atomic<bool>* running)
{
    t_Running = running;
}

void CFrameQueue::SetSpin(const std::atomic<bool>* writer, const std::atomic<bool>* reader)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Writer = writer;
    m_Reader = reader;
    // What was learned about the previous pair of threads says nothing about the new one.
    m_SpinBudget = kStartSpin;
}

bool CFrameQueue::IsReady(bool reading) const
{
    const unsigned n = m_Count.load(std::memory_order_relaxed);
    return reading ? n > 0 : n < m_Capacity;
}

// With the lock released, so the other side sees no waiter and makes no wake-up
// call; the budget doubles after a spin that paid and halves after one that did not.
bool CFrameQueue::Spin(std::unique_lock<std::mutex>& lock, bool reading)
{
    const std::atomic<bool>* other = reading ? m_Writer : m_Reader;
    // Copied under the lock, because other threads may adjust the member while this one spins
    // unlocked.
    const unsigned budget = m_SpinBudget;
    if (!other) return false;
    lock.unlock();
    bool ready = false;
    // Once the other side sleeps, no frame is about to come and the spin ends. That counts as not
    // paid: a budget of 256 becomes 128, while a paid one becomes 512.
    for (unsigned i = 0; i < budget && !ready && other->load(std::memory_order_relaxed); i++) {
        CpuRelax();
        ready = IsReady(reading) || m_StopEvent->IsSet();
    }
    lock.lock();
    m_SpinBudget = ready ? std::min(budget * 2, kMaxSpin) : std::max(budget / 2, kMinSpin);
    return ready;
}

QUEUE_RESULT CFrameQueue::Block(std::unique_lock<std::mutex>& lock, bool reading,
                                std::chrono::steady_clock::time_point& deadline)
{
    if (m_StopEvent->IsSet()) return QR_ESCAPED;
    const uint32_t timeout = GetTimeout();
    if (timeout == 0) return QR_TIMEOUT;
    // Success may also mean that the stop ended the spin; the caller's loop then finds the ring
    // unchanged and the next Block returns QR_ESCAPED.
    if (Spin(lock, reading) || IsReady(reading)) return QR_SUCCESS;
    if (m_StopEvent->IsSet()) return QR_ESCAPED;
    // Set once per operation. A reader with 100 ms that is woken after 30 ms and finds the frame
    // already taken waits only the remaining 70 ms.
    if (!m_StallWatched && timeout != INFINITE && deadline == std::chrono::steady_clock::time_point{})
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::condition_variable& cond = reading ? m_DataCond : m_SpaceCond;
    unsigned& waiters = reading ? m_DataWaiters : m_SpaceWaiters;
    // Counted before the wait releases the lock, since the other side notifies only when it sees a
    // waiter.
    waiters++;
    if (t_Running) t_Running->store(false, std::memory_order_relaxed);
    bool timedOut = false;
    if (m_StallWatched) {
        const unsigned expiries = m_Expiries;
        cond.wait(lock);
        // A changed count means the detector ended the wait. A counter, unlike a flag, is seen by
        // all waiters and needs no reset.
        timedOut = m_Expiries != expiries;
    } else if (timeout == INFINITE) {
        cond.wait(lock);
    } else {
        timedOut = cond.wait_until(lock, deadline) == std::cv_status::timeout;
    }
    waiters--;
    if (t_Running) t_Running->store(true, std::memory_order_relaxed);
    // The stop wins over a frame or room that came with it.
    if (m_StopEvent->IsSet()) return QR_ESCAPED;
    return timedOut ? QR_TIMEOUT : QR_SUCCESS;
}

QUEUE_RESULT CFrameQueue::Write(tagFRAME* frame)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    std::chrono::steady_clock::time_point deadline{};  // set at the first block
    for (;;) {
        if (m_Count < m_Capacity) {
            *m_WritePos = frame;
            // With three slots, a write to slot 2 moves the position back to slot 0. Full and
            // empty rings both have equal positions, so only m_Count tells them apart.
            if (++m_WritePos == m_End) m_WritePos = m_Start;
            // Changes happen under the lock, so a plain load and store is enough; the atomic
            // serves those who read without it.
            m_Count.store(m_Count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            m_Passed++;
            const bool wake = m_DataWaiters > 0;
            lock.unlock();
            if (wake) m_DataCond.notify_one();
            return QR_SUCCESS;
        }
        if (!m_StopEvent) return QR_ERROR;
        const QUEUE_RESULT r = Block(lock, false, deadline);
        // Room that appeared just as the time ran out is still used. On any returned failure the
        // frame was not queued and stays with the caller.
        if (r != QR_SUCCESS && !(r == QR_TIMEOUT && m_Count < m_Capacity)) return r;
    }
}

QUEUE_RESULT CFrameQueue::Read(tagFRAME*& frame)
{
    frame = nullptr;
    std::unique_lock<std::mutex> lock(m_Lock);
    std::chrono::steady_clock::time_point deadline{};  // set at the first block
    for (;;) {
        if (m_Count > 0) {
            if (m_Stack) {
                // The write position is one past the newest frame, so at slot 0 of three the
                // newest is in slot 2. The read position stays put in this mode.
                if (m_WritePos == m_Start) m_WritePos = m_End;
                frame = *--m_WritePos;
            } else {
                frame = *m_ReadPos;
                if (++m_ReadPos == m_End) m_ReadPos = m_Start;
            }
            m_Count.store(m_Count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            m_Passed++;
            const bool wake = m_SpaceWaiters > 0;
            lock.unlock();
            if (wake) m_SpaceCond.notify_one();
            return QR_SUCCESS;
        }
        if (!m_StopEvent) return QR_ERROR;
        const QUEUE_RESULT r = Block(lock, true, deadline);
        if (r != QR_SUCCESS && !(r == QR_TIMEOUT && m_Count > 0)) return r;
    }
}

void CFrameQueue::SetStallWatched(bool watched)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_StallWatched = watched;
    // This alone makes the next look take a fresh snapshot, whatever m_SeenPassed holds.
    m_SeenBlocked = false;
    m_BlockedMs = 0;
}

// A period counts only when the detector saw an operation blocked at its
// start and at its end with nothing passed between: a stall is never found
// before the time-out, and at most one period after it.
bool CFrameQueue::ExpireStalled(uint32_t elapsedMs)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const bool blocked = m_SpaceWaiters + m_DataWaiters > 0;
        if (!blocked || m_Passed != m_SeenPassed || !m_SeenBlocked) {
            m_SeenPassed = m_Passed;
            m_SeenBlocked = blocked;
            m_BlockedMs = 0;
            return false;
        }
        const uint32_t timeout = GetTimeout();
        if (timeout == INFINITE) return false;
        // With a time-out of 1000 ms and looks every 300 ms, the first look takes the snapshot,
        // the next four count 300, 600, 900 and 1200, and the last of them expires the wait.
        m_BlockedMs += elapsedMs;
        if (m_BlockedMs < timeout) return false;
        m_Expiries++;
        m_SeenBlocked = false;
        m_BlockedMs = 0;
    }
    m_SpaceCond.notify_all();
    m_DataCond.notify_all();
    return true;
}

void CFrameQueue::Flush()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_WritePos = m_ReadPos = m_Start;
    m_Count = 0;
    const bool wake = m_SpaceWaiters > 0;
    lock.unlock();
    // The whole ring is free now, so several writers may go on, not just one.
    if (wake) m_SpaceCond.notify_all();
}

void CFrameQueue::GetFrames(CArrayEx<tagFRAME*>& frames)
{
    // Lists the frames oldest first and takes no reference, so a frame may leave the queue as soon
    // as the lock is released.
    std::lock_guard<std::mutex> lock(m_Lock);
    frames.SetSize(static_cast<int>(m_Count.load()));
    tagFRAME** p = m_ReadPos;
    for (int i = 0; i < frames.GetSize(); i++) {
        frames[static_cast<size_t>(i)] = *p;
        if (++p == m_End) p = m_Start;
    }
}

void CFrameQueue::Dump(FILE* fp)
{
    // Held while printing, so the listed frames cannot be read out meanwhile. Frame 3 with one
    // holder and frame 7 with two print as "3(1), 7(2)"; an empty queue prints a bare newline.
    std::lock_guard<std::mutex> lock(m_Lock);
    tagFRAME** p = m_ReadPos;
    for (unsigned i = 0; i < m_Count; i++) {
        if (i) std::fputs(", ", fp);
        std::fprintf(fp, "%d(%d)", (*p)->Idx, (*p)->RefCount.load());
        if (++p == m_End) p = m_Start;
    }
    std::fputc('\n', fp);
}
