#include "platform/Event.h"

#include <array>
#include <chrono>

namespace {

struct CWaiter {
    std::mutex Lock;
    std::condition_variable Cond;
    // Remembers a poke that arrives before the thread sleeps, and filters out spurious wake-ups.
    bool Poked = false;
};

}  // namespace

struct WEvent::CWaiterLink {
    CWaiter* Waiter = nullptr;
    CWaiterLink* Prev = nullptr;
    CWaiterLink* Next = nullptr;
};

WEvent::WEvent(bool manualReset, bool initialState) : m_State(initialState), m_Manual(manualReset) {}

WEvent::~WEvent()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (WEventWatch* w = m_Watches; w; w = w->Next) w->Event = nullptr;
}

void WEvent::Watch(WEventWatch& watch)
{
    Unwatch(watch);
    std::lock_guard<std::mutex> lock(m_Lock);
    watch.Event = this;
    watch.Prev = nullptr;
    watch.Next = m_Watches;
    if (watch.Next) watch.Next->Prev = &watch;
    m_Watches = &watch;
}

void WEvent::Unwatch(WEventWatch& watch)
{
    WEvent* e = watch.Event;
    if (!e) return;
    std::lock_guard<std::mutex> lock(e->m_Lock);
    if (watch.Prev) watch.Prev->Next = watch.Next; else e->m_Watches = watch.Next;
    if (watch.Next) watch.Next->Prev = watch.Prev;
    watch.Event = nullptr;
}

void WEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_State.store(true, std::memory_order_release);
    for (WEventWatch* w = m_Watches; w; w = w->Next) w->OnSet(w->Arg);
    for (CWaiterLink* l = m_Waiters; l; l = l->Next) {
        CWaiter* w = l->Waiter;
        std::lock_guard<std::mutex> wl(w->Lock);
        w->Poked = true;
        w->Cond.notify_one();
    }
}

void WEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_State.store(false, std::memory_order_release);
}

bool WEvent::TryTake()
{
    if (!m_State.load(std::memory_order_relaxed)) return false;
    if (!m_Manual) m_State.store(false, std::memory_order_relaxed);
    return true;
}

int WEvent::Wait(uint32_t timeoutMs)
{
    WEvent* ev = this;
    return WaitForEvents(&ev, 1, timeoutMs);
}

int WaitForEvents(WEvent* const* events, int count, uint32_t timeoutMs)
{
    constexpr int kMax = 8;
    if (count <= 0 || count > kMax) return WAIT_FAILED;
    for (int i = 0; i < count; i++)
        if (!events[i]) return WAIT_FAILED;

    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == INFINITE;
    const Clock::time_point deadline = forever ? Clock::time_point{} : Clock::now() + std::chrono::milliseconds(timeoutMs);

    CWaiter waiter;
    std::array<WEvent::CWaiterLink, kMax> links;
    for (;;) {
        // Check in order and register on each event not yet signaled; the
        // check and the registration are atomic per event, so no Set is missed.
        int registered = 0;
        int got = -1;
        for (int i = 0; i < count && got < 0; i++) {
            WEvent* e = events[i];
            std::lock_guard<std::mutex> lock(e->m_Lock);
            if (e->TryTake()) {
                got = i;
                break;
            }
            if (timeoutMs == 0) continue;  // polling: nothing to wait for
            WEvent::CWaiterLink& l = links[static_cast<size_t>(i)];
            l.Waiter = &waiter;
            l.Prev = nullptr;
            l.Next = e->m_Waiters;
            if (l.Next) l.Next->Prev = &l;
            e->m_Waiters = &l;
            registered = i + 1;
        }
        bool timedOut = timeoutMs == 0;
        if (got < 0 && !timedOut) {
            std::unique_lock<std::mutex> wl(waiter.Lock);
            if (forever) {
                waiter.Cond.wait(wl, [&] { return waiter.Poked; });
            } else if (!waiter.Cond.wait_until(wl, deadline, [&] { return waiter.Poked; })) {
                timedOut = true;
            }
            waiter.Poked = false;
        }
        for (int i = 0; i < registered; i++) {
            WEvent* e = events[i];
            WEvent::CWaiterLink& l = links[static_cast<size_t>(i)];
            std::lock_guard<std::mutex> lock(e->m_Lock);
            if (l.Prev) l.Prev->Next = l.Next; else e->m_Waiters = l.Next;
            if (l.Next) l.Next->Prev = l.Prev;
        }
        if (got >= 0) return WAIT_OBJECT_0 + got;
        if (timedOut) {
            // A Set may have raced with the time-out: honour it.
            for (int i = 0; i < count; i++) {
                std::lock_guard<std::mutex> lock(events[i]->m_Lock);
                if (events[i]->TryTake()) return WAIT_OBJECT_0 + i;
            }
            return WAIT_TIMEOUT;
        }
    }
}
