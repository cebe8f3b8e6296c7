#pragma once
// A bounded first-in-first-out ring of frame pointers between engine threads.
// Blocked reads and writes wait up to the time-out and end at once when the
// engine's stop event is signaled; a queue with room (write) or with a frame
// (read) completes even while it is signaled. Waits block on the queue's own
// lock and conditions only, and watch the stop event rather than wait on it,
// so no lock is shared by all stages; a waiter is woken after the lock is
// released, and only when one waits. While a stall detector watches the
// queue, a blocked operation arms no timer: it waits until the detector finds
// that no frame has passed for the whole time-out and expires it. With
// spinning on, an operation about to block first spins briefly (an adaptive,
// bounded number of pause instructions) while the thread on the other side
// runs, so a frame that comes within microseconds costs no sleep and no
// wake-up. A queue made a stack hands out the frame written last first: the
// engine's free queue, so that a stage writes into memory still in cache and
// an unused part of the pool stays untouched.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "engine/Frame.h"
#include "platform/ArrayEx.h"
#include "platform/Event.h"

enum QUEUE_RESULT {
    QR_SUCCESS,
    QR_TIMEOUT,
    QR_ESCAPED,
    QR_ERROR,
};

const char* GetQueueResultName(QUEUE_RESULT r);

class CFrameQueue {
public:
    CFrameQueue() = default;
    ~CFrameQueue();
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    bool Create(unsigned capacity, WEvent* stopEvent, uint32_t timeoutMs);
    bool SetSize(unsigned capacity);  // empties the queue; only while nobody waits on it
    QUEUE_RESULT Read(tagFRAME*& frame);
    QUEUE_RESULT Write(tagFRAME* frame);
    void Flush();  // the frames in it are not released
    void GetFrames(CArrayEx<tagFRAME*>& frames);
    void Dump(FILE* fp);

    unsigned GetCount() const { return m_Count.load(std::memory_order_relaxed); }
    unsigned GetSize() const { return m_Capacity; }
    uint32_t GetTimeout() const { return m_Timeout.load(std::memory_order_relaxed); }
    void SetTimeout(uint32_t ms) { m_Timeout.store(ms, std::memory_order_relaxed); }
    bool IsCreated() const { return m_StopWatch.Event != nullptr; }
    void SetStack(bool stack) { m_Stack = stack; }  // only while nobody uses the queue
    // The running flags of the threads that write and read the queue, for
    // spinning; null: never spin waiting for that side. Only where they can
    // have cores of their own.
    void SetSpin(const std::atomic<bool>* writer, const std::atomic<bool>* reader);
    // The calling thread's flag, cleared while it sleeps in a queue; null for
    // threads nobody spins on.
    static void SetThreadRunningFlag(std::atomic<bool>* running);
    // Also forgets what the detector saw. Turned off only while nobody waits.
    void SetStallWatched(bool watched);
    // For the detector, every period of elapsedMs: when an operation has been
    // blocked with no frame passing for the whole time-out, ends every blocked
    // operation with QR_TIMEOUT and returns true.
    bool ExpireStalled(uint32_t elapsedMs);

private:
    void FreeRing();
    static void OnStop(void* self);
    // With the lock held: waits for a frame (reading) or room until woken, the
    // deadline (set at the first block of an operation) or the stop;
    // QR_SUCCESS when woken.
    QUEUE_RESULT Block(std::unique_lock<std::mutex>& lock, bool reading, std::chrono::steady_clock::time_point& deadline);
    bool IsReady(bool reading) const;
    bool Spin(std::unique_lock<std::mutex>& lock, bool reading);  // true when ready or stopped

    static constexpr unsigned kStartSpin = 256, kMinSpin = 16, kMaxSpin = 4096;  // pause instructions

    tagFRAME** m_Start = nullptr;  // ring start
    tagFRAME** m_End = nullptr;    // one past the ring end
    tagFRAME** m_WritePos = nullptr;
    tagFRAME** m_ReadPos = nullptr;
    unsigned m_Capacity = 0;
    bool m_Stack = false;  // reads take from the write end
    std::atomic<unsigned> m_Count{0};  // views read it without the lock
    std::mutex m_Lock;
    std::condition_variable m_SpaceCond;  // writers wait for room
    std::condition_variable m_DataCond;   // readers wait for a frame
    unsigned m_SpaceWaiters = 0;          // under the lock
    unsigned m_DataWaiters = 0;
    WEvent* m_StopEvent = nullptr;  // borrowed
    WEventWatch m_StopWatch;
    // Stall watching, under the lock.
    bool m_StallWatched = false;
    unsigned m_Passed = 0;      // frames read or written
    unsigned m_Expiries = 0;    // stalls ended so far
    unsigned m_SeenPassed = 0;  // m_Passed at the detector's last look
    bool m_SeenBlocked = false;
    uint32_t m_BlockedMs = 0;   // blocked with nothing passing, as the detector counts
    unsigned m_SpinBudget = kStartSpin;  // under the lock
    const std::atomic<bool>* m_Writer = nullptr;  // running flags of the two sides
    const std::atomic<bool>* m_Reader = nullptr;
    std::atomic<uint32_t> m_Timeout{INFINITE};
};
