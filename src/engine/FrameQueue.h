#pragma once
// A bounded first-in-first-out ring of frame pointers between engine threads.
// Blocked reads and writes wait up to the time-out and end at once when the
// engine's stop event is signaled; a queue with room (write) or with a frame
// (read) completes even while it is signaled.
#include <atomic>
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
    bool IsCreated() const { return m_DataEvent != nullptr; }

private:
    void FreeRing();

    tagFRAME** m_Start = nullptr;  // ring start
    tagFRAME** m_End = nullptr;    // one past the ring end
    tagFRAME** m_WritePos = nullptr;
    tagFRAME** m_ReadPos = nullptr;
    unsigned m_Capacity = 0;
    std::atomic<unsigned> m_Count{0};  // views read it without the lock
    WEvent* m_SpaceEvent = nullptr;    // auto-reset, set when a frame is removed
    WEvent* m_DataEvent = nullptr;     // manual-reset, set while frames are queued
    std::mutex m_Lock;
    WEvent* m_StopEvent = nullptr;  // borrowed
    std::atomic<uint32_t> m_Timeout{INFINITE};
};
