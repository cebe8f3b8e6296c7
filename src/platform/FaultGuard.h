#pragma once
// Contains a fault raised by plugin code. A SIGSEGV, SIGBUS, SIGFPE or SIGILL
// raised on a thread while it is inside RunGuarded is caught on that
// thread's alternate signal stack and unwound to RunGuarded, which then
// returns false with the signal and the address. A fault anywhere else goes
// on to the handler that was there before (by default: the program ends, as
// it always did).
//
// Limits: the code that faulted is abandoned where it stood, so whatever it
// held (its own locks, memory it allocated, a heap lock if it faulted inside
// malloc) stays held; its library must never be called or unloaded again.
// A fault that corrupted memory outside the plugin before it was raised is
// not undone.
#include <cstdint>

struct CPluginFault {
    int Signal = 0;
    uintptr_t Address = 0;
};

// Installs the handlers once; later calls do nothing.
void InstallFaultGuard();

// Runs fn(context); false with fault filled in when a fault was caught. The
// first call on a thread gives it an alternate signal stack (kept for the
// thread's life), so even a stack overflow is caught. No allocation or lock
// otherwise: it may run for every frame.
bool RunGuarded(void (*fn)(void*), void* context, CPluginFault& fault);

// Reports a fault that happened elsewhere on behalf of this thread's code (a
// plugin's separate process that ended): inside RunGuarded it unwinds there
// as a caught fault would, without running destructors on the way, so the
// caller holds nothing that needs one; outside it returns.
void RaiseCaughtFault(const CPluginFault& fault);
