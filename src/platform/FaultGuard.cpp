#include "platform/FaultGuard.h"

#include <setjmp.h>
#include <signal.h>

#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_Previous[sizeof kSignals / sizeof kSignals[0]];

thread_local sigjmp_buf* t_Jump = nullptr;
thread_local CPluginFault t_Fault;

// The thread's alternate signal stack, turned off before it is freed.
// Without the memory for it, faults are still caught on the thread's own
// stack: a guarded call may come from a destructor, which must not throw.
class CAltStack {
public:
    CAltStack() : m_Stack(new (std::nothrow) char[kSize])
    {
        if (!m_Stack) return;
        stack_t ss{};
        ss.ss_sp = m_Stack.get();
        ss.ss_size = kSize;
        m_Installed = sigaltstack(&ss, nullptr) == 0;
    }
    ~CAltStack()
    {
        if (!m_Installed) return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    std::unique_ptr<char[]> m_Stack;
    bool m_Installed = false;
};

void OnFault(int signal, siginfo_t* info, void*)
{
    // Only a fault of the code itself: a signal sent from outside is not.
    if (t_Jump && info->si_code > 0) RaiseCaughtFault({signal, reinterpret_cast<uintptr_t>(info->si_addr)});
    // Not ours: the handler from before takes it, when the faulting
    // instruction runs again or, for a signal that was sent, at once.
    for (size_t i = 0; i < std::size(kSignals); i++)
        if (kSignals[i] == signal) sigaction(signal, &g_Previous[i], nullptr);
    if (info->si_code <= 0) raise(signal);
}

}  // namespace

void InstallFaultGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnFault;
        // Not blocked in the handler, so nothing needs restoring after the jump.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); i++) sigaction(kSignals[i], &sa, &g_Previous[i]);
    });
}

void RaiseCaughtFault(const CPluginFault& fault)
{
    sigjmp_buf* jump = t_Jump;
    if (!jump) return;
    t_Jump = nullptr;
    t_Fault = fault;
    siglongjmp(*jump, 1);
}

bool RunGuarded(void (*fn)(void*), void* context, CPluginFault& fault)
{
    thread_local CAltStack altStack;
    sigjmp_buf jump;
    sigjmp_buf* const outer = t_Jump;
    if (sigsetjmp(jump, 0) != 0) {
        t_Jump = outer;
        fault = t_Fault;
        return false;
    }
    t_Jump = &jump;
    fn(context);
    t_Jump = outer;
    return true;
}
