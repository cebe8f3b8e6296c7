#pragma once
// A thread with an acknowledged park, resume and kill handshake. The
// controller (the user-interface thread) parks and resumes it synchronously;
// the thread parks itself in WaitForResume.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include "platform/Event.h"

class CWorkerThread {
public:
    using ThreadFn = void (*)(void* arg);

    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread and waits until it has parked; priority is the
    // system's normal one, stackSize 0 the default.
    bool Create(ThreadFn fn, void* arg, int priority, size_t stackSize, uint32_t timeoutMs);
    bool Run(bool run);
    bool Destroy();
    bool IsRunning() const { return m_IsRunning; }
    bool IsCreated() const { return m_HasThread; }
    // Thread side: park until resumed; false if the thread must end.
    bool WaitForResume();

    // May change while the thread runs; it only bounds waits.
    void SetTimeout(uint32_t ms) { m_Timeout.store(ms, std::memory_order_relaxed); }
    uint32_t GetTimeout() const { return m_Timeout.load(std::memory_order_relaxed); }
    pthread_t GetHandle() const { return m_Thread; }
    bool IsPauseRequested() const { return m_PauseReq.load(std::memory_order_acquire); }
    void RequestPause() { m_PauseReq.store(true, std::memory_order_release); }
    bool IsKilled() const { return m_Kill.load(std::memory_order_acquire); }
    void SetSystemName(const char* name);

protected:
    std::atomic<uint32_t> m_Timeout{5000};
    std::atomic<bool> m_PauseReq{false};
    std::atomic<bool> m_Kill{false};
    bool m_IsRunning = false;
    // Auto-reset: the thread consumes each resume, so a thread that parks
    // again at once cannot slip through on the previous one.
    WEvent m_ResumeEvent{false, false};
    WEvent m_RunAckEvent{true, false};
    WEvent m_PauseAckEvent{true, false};

private:
    static void* Trampoline(void* self);
    pthread_t m_Thread{};
    bool m_HasThread = false;
    ThreadFn m_Fn = nullptr;
    void* m_Arg = nullptr;
    WEvent m_ExitEvent{true, false};
};
