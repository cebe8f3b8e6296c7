/*
 * Turns periodic time into event signals in two ways, each with a background thread of its own.
 * CWaitableTimer's thread polls a kernel timer and a quit descriptor, so Set and Cancel only
 * reprogram the timer while the thread stays. CMMTimer's thread lives from Start to Stop and
 * computes the deadlines itself.
 */
#include "platform/Timer.h"

#include <chrono>
#include <system_error>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

bool CWaitableTimer::Create()
{
    Close();
    // Non-blocking: a cancel between the poll and the read must not hang the thread.
    m_Fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    m_QuitFd = eventfd(0, EFD_CLOEXEC);
    if (m_Fd < 0 || m_QuitFd < 0) {
        Close();
        return false;
    }
    try {
        m_Thread = std::thread(&CWaitableTimer::ThreadMain, this);
    } catch (const std::system_error&) {  // out of threads: the caller reports the timer it lacks
        Close();
        return false;
    }
    return true;
}

void CWaitableTimer::Close()
{
    if (m_Thread.joinable()) {
        uint64_t one = 1;
        (void)!write(m_QuitFd, &one, sizeof one);
        // Joined before the descriptors are closed, so the thread never polls a closed or reused
        // number.
        m_Thread.join();
    }
    if (m_Fd >= 0) close(m_Fd);
    if (m_QuitFd >= 0) close(m_QuitFd);
    m_Fd = m_QuitFd = -1;
    m_Event.Reset();
}

bool CWaitableTimer::Set(uint32_t periodMs)
{
    if (m_Fd < 0 || periodMs == 0) return false;
    itimerspec its{};
    its.it_interval.tv_sec = periodMs / 1000;
    its.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    // A zero first expiry would disarm the timer, so it starts with one full period: 1500 ms gives
    // 1 s and 500000000 ns.
    its.it_value = its.it_interval;
    m_Event.Reset();
    return timerfd_settime(m_Fd, 0, &its, nullptr) == 0;
}

bool CWaitableTimer::Cancel()
{
    if (m_Fd < 0) return false;
    itimerspec its{};
    const bool ok = timerfd_settime(m_Fd, 0, &its, nullptr) == 0;
    m_Event.Reset();
    return ok;
}

void CWaitableTimer::ThreadMain()
{
    pthread_setname_np(pthread_self(), "WaitableTimer");
    pollfd fds[2] = {{m_Fd, POLLIN, 0}, {m_QuitFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            uint64_t expirations;
            // The read clears the readiness, and several expirations missed since the last one
            // become a single signal.
            if (read(m_Fd, &expirations, sizeof expirations) == sizeof expirations) m_Event.Set();
        }
    }
}

bool CMMTimer::Start(uint32_t periodMs, WEvent* event)
{
    Stop();
    if (periodMs == 0 || !event) return false;
    m_Quit = false;
    try {
        m_Thread = std::thread(&CMMTimer::ThreadMain, this, periodMs, event);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CMMTimer::Stop()
{
    if (!m_Thread.joinable()) return;
    {
        // Under the lock, the flag cannot change between the thread's check and its sleep, which
        // would lose the wake-up.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Cond.notify_all();
    m_Thread.join();
}

void CMMTimer::ThreadMain(uint32_t periodMs, WEvent* event)
{
    pthread_setname_np(pthread_self(), "MMTimer");
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs);
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        if (m_Cond.wait_until(lock, next, [this] { return m_Quit; })) return;
        event->Set();
        next += period;
        // With a 10 ms period, a deadline of 100 and a wake at 125, next becomes 110, is already
        // past and moves to 135.
        const auto now = Clock::now();
        if (next < now) next = now + period;  // after a long hiccup, skip instead of bursting
    }
}
