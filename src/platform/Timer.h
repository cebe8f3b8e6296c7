#pragma once
// Periodic timers that set an auto-reset event on every tick, for pacing the
// output. Both keep an absolute schedule, so a late tick does not shift the
// ones after it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Event.h"

// The waitable timer: a timerfd (CLOCK_MONOTONIC) whose expirations a small
// thread turns into event signals.
class CWaitableTimer {
public:
    CWaitableTimer() = default;
    ~CWaitableTimer() { Close(); }
    CWaitableTimer(const CWaitableTimer&) = delete;
    CWaitableTimer& operator=(const CWaitableTimer&) = delete;

    bool Create();  // replaces an existing timer
    void Close();   // cancels and closes
    bool IsCreated() const { return m_Fd >= 0; }
    // First tick one period from now, then every period.
    bool Set(uint32_t periodMs);
    bool Cancel();
    WEvent& GetEvent() { return m_Event; }

private:
    void ThreadMain();
    int m_Fd = -1;
    int m_QuitFd = -1;
    std::thread m_Thread;
    WEvent m_Event{false, false};
};

// The high-resolution ("multimedia") timer: a thread sleeping to absolute
// times with millisecond resolution.
class CMMTimer {
public:
    CMMTimer() = default;
    ~CMMTimer() { Stop(); }
    CMMTimer(const CMMTimer&) = delete;
    CMMTimer& operator=(const CMMTimer&) = delete;

    // Sets event every period until Stop; restarts if already running.
    bool Start(uint32_t periodMs, WEvent* event);
    void Stop();
    bool IsRunning() const { return m_Thread.joinable(); }

private:
    void ThreadMain(uint32_t periodMs, WEvent* event);
    std::mutex m_Lock;
    std::condition_variable m_Cond;
    bool m_Quit = false;
    std::thread m_Thread;
};
