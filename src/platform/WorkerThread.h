#pragma once
// A thread with an acknowledged park, resume and kill handshake. The
// controller (the user-interface thread) parks and resumes it synchronously;
// the thread parks itself in WaitForResume. A thread stuck where it can never
// be reached is abandoned instead: never parked, killed or joined again, it
// sleeps for good if it ever comes back, and what it stands on must outlive
// it, so the process then ends without its static destructors
// (ExitIfAbandoned).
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
    // Controller side: lets the thread go for good (see the top); the object
    // must then live as long as the process, but may run a new thread.
    void Abandon();
    // Thread side, for a thread that was abandoned: blocks it for the rest
    // of the process, touching nothing.
    [[noreturn]] static void SleepForGood();
    // At the end of main, with a thread abandoned in this process: ends the
    // process with status at once, standard streams flushed, and runs no
    // exit handler or static destructor, which could free what the thread
    // stands on or wait for it forever. Returns otherwise.
    static void ExitIfAbandoned(int status);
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
    // True once the thread function has returned.
    bool WaitForExit(uint32_t timeoutMs) { return m_ExitEvent.Wait(timeoutMs) == WAIT_OBJECT_0; }
    pthread_t m_Thread{};
    bool m_HasThread = false;
    ThreadFn m_Fn = nullptr;
    void* m_Arg = nullptr;
    WEvent m_ExitEvent{true, false};
};
