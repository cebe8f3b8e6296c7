#pragma once
// Manual- and auto-reset events with waits on one or several of them.
//
// Built on a mutex per event and a condition variable per waiting thread, so
// an uncontended Set or Reset costs no system call and sanitizers see every
// hand-over. A wait on several events reports the lowest-numbered one that is
// signaled, so callers put the stop event first.
//
// An object that waits by its own means (a frame queue on its own condition)
// watches an event instead: it tests IsSet under its own lock before it
// blocks, and Set calls it back, so its waits never touch the event's lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

enum {
    WAIT_OBJECT_0 = 0,      // WAIT_OBJECT_0 + i: event i was signaled
    WAIT_TIMEOUT = -1,
    WAIT_FAILED = -2,
};

class WEvent;

// One watcher of one event, linked into the event while watching.
struct WEventWatch {
    void (*OnSet)(void* arg) = nullptr;  // called by Set with the event's lock held
    void* Arg = nullptr;
    WEvent* Event = nullptr;  // null when not watching
    WEventWatch* Prev = nullptr;
    WEventWatch* Next = nullptr;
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
    // The state without the lock; for manual-reset events.
    bool IsSet() const { return m_State.load(std::memory_order_acquire); }
    // Calls watch.OnSet at every Set until Unwatch or the event's end.
    void Watch(WEventWatch& watch);
    static void Unwatch(WEventWatch& watch);
    // Waits for this event alone; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    int Wait(uint32_t timeoutMs = INFINITE);

private:
    friend int WaitForEvents(WEvent* const* events, int count, uint32_t timeoutMs);
    struct CWaiterLink;

    bool TryTake();  // with m_Lock held: consume if signaled
    std::mutex m_Lock;
    std::atomic<bool> m_State;  // written under m_Lock
    const bool m_Manual;
    CWaiterLink* m_Waiters = nullptr;  // intrusive list, no allocation
    WEventWatch* m_Watches = nullptr;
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
