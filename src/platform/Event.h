#pragma once
// Manual- and auto-reset events with waits on one or several of them.
//
// Built on a mutex per event and a condition variable per waiting thread, so
// an uncontended Set or Reset costs no system call and sanitizers see every
// hand-over. A wait on several events reports the lowest-numbered one that is
// signaled, so callers put the stop event first.

#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

enum {
    WAIT_OBJECT_0 = 0,      // WAIT_OBJECT_0 + i: event i was signaled
    WAIT_TIMEOUT = -1,
    WAIT_FAILED = -2,
};

class WEvent {
public:
    explicit WEvent(bool manualReset = false, bool initialState = false);
    ~WEvent();
    WEvent(const WEvent&) = delete;
    WEvent& operator=(const WEvent&) = delete;

    void Set();
    void Reset();
    bool IsManualReset() const { return m_Manual; }
    // Waits for this event alone; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    int Wait(uint32_t timeoutMs = INFINITE);

private:
    friend int WaitForEvents(WEvent* const* events, int count, uint32_t timeoutMs);
    struct CWaiterLink;

    bool TryTake();  // with m_Lock held: consume if signaled
    std::mutex m_Lock;
    bool m_State;
    const bool m_Manual;
    CWaiterLink* m_Waiters = nullptr;  // intrusive list, no allocation
};

// Waits until one of the events is signaled (an auto-reset event is consumed
// by exactly one waiter). Returns WAIT_OBJECT_0 + index of the lowest signaled
// event, WAIT_TIMEOUT, or WAIT_FAILED for bad arguments. At most 8 events.
int WaitForEvents(WEvent* const* events, int count, uint32_t timeoutMs);

inline int WaitForTwo(WEvent& first, WEvent& second, uint32_t timeoutMs)
{
    WEvent* ev[2] = {&first, &second};
    return WaitForEvents(ev, 2, timeoutMs);
}
