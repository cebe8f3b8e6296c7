/*
 * Runs a function on a thread that a controller can park, resume and end, with bounded waits for
 * its acknowledgements. Create waits for the first park, Run switches between parked and running,
 * and Destroy parks the thread, sets the kill flag and resumes it so that WaitForResume returns
 * false. Pausing is cooperative: the thread function has to notice the request and call
 * WaitForResume itself.
 */
#include "platform/WorkerThread.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::atomic<int> g_Abandoned{0};
}  // namespace

CWorkerThread::~CWorkerThread()
{
    Destroy();
}

void* CWorkerThread::Trampoline(void* self)
{
    auto* t = static_cast<CWorkerThread*>(self);
    t->m_Fn(t->m_Arg);
    // Lets Destroy wait with a time limit, which pthread_join lacks.
    t->m_ExitEvent.Set();
    return nullptr;
}

bool CWorkerThread::Create(ThreadFn fn, void* arg, int /*priority*/, size_t stackSize, uint32_t timeoutMs)
{
    if (m_HasThread && !Destroy()) return false;
    SetTimeout(timeoutMs);
    m_ResumeEvent.Reset();
    m_RunAckEvent.Reset();
    m_PauseAckEvent.Reset();
    m_ExitEvent.Reset();
    m_PauseReq = true;
    m_Kill = false;
    m_IsRunning = false;
    m_Fn = fn;
    m_Arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize) pthread_attr_setstacksize(&attr, stackSize);
    const int err = pthread_create(&m_Thread, &attr, &CWorkerThread::Trampoline, this);
    pthread_attr_destroy(&attr);
    if (err != 0) return false;
    // Set before the wait, so that Destroy can still join the thread when Create returns false.
    m_HasThread = true;
    // A thread whose set-up failed ends at once instead of parking.
    return WaitForTwo(m_PauseAckEvent, m_ExitEvent, GetTimeout()) == WAIT_OBJECT_0;
}

void CWorkerThread::SetSystemName(const char* name)
{
    if (!m_HasThread) return;
    // The system keeps at most 15 bytes.
    std::string n(name ? name : "");
    if (n.size() > 15) n.resize(15);
    pthread_setname_np(m_Thread, n.c_str());
}

bool CWorkerThread::Run(bool run)
{
    if (run == m_IsRunning) return true;
    if (run) {
        // Only the controller clears the run acknowledgement, so it cannot be
        // missed when the thread parks again at once.
        m_RunAckEvent.Reset();
        m_PauseReq = false;
        m_ResumeEvent.Set();
        if (m_RunAckEvent.Wait(GetTimeout()) != WAIT_OBJECT_0) {
            m_ResumeEvent.Reset();  // a late thread must not resume on it
            return false;
        }
    } else {
        m_PauseReq = true;
        if (m_PauseAckEvent.Wait(GetTimeout()) != WAIT_OBJECT_0) return false;
    }
    m_IsRunning = run;
    return true;
}

bool CWorkerThread::WaitForResume()
{
    m_PauseAckEvent.Set();
    m_ResumeEvent.Wait(INFINITE);
    // Cleared before the run acknowledgement lets the controller go on; otherwise an immediate
    // Run(false) could take the old one for a new park.
    m_PauseAckEvent.Reset();
    m_RunAckEvent.Set();
    return !m_Kill;
}

bool CWorkerThread::Destroy()
{
    if (!m_HasThread) return true;
    if (WaitForExit(0)) {  // ended on its own (failed set-up)
        pthread_join(m_Thread, nullptr);
        m_HasThread = false;
        m_IsRunning = false;
        return true;
    }
    Run(false);
    // Set before the resume, as WaitForResume reads it right after waking.
    m_Kill = true;
    Run(true);
    // On a time-out the thread stays owned, so the caller can try again or call Abandon.
    if (!WaitForExit(GetTimeout())) return false;
    pthread_join(m_Thread, nullptr);
    m_HasThread = false;
    m_IsRunning = false;
    return true;
}

void CWorkerThread::Abandon()
{
    if (!m_HasThread) return;
    pthread_detach(m_Thread);
    m_HasThread = false;
    m_IsRunning = false;
    g_Abandoned.fetch_add(1, std::memory_order_relaxed);
}

void CWorkerThread::SleepForGood()
{
    for (;;) pause();
}

void CWorkerThread::ExitIfAbandoned(int status)
{
    if (g_Abandoned.load(std::memory_order_relaxed) == 0) return;
    // Needed because _exit does not flush the standard streams.
    std::fflush(nullptr);
    _exit(status);
}
