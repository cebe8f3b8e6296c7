#pragma once
// Plugins that read members their constructor never set show whatever the
// heap held there before: a fresh process mostly gives zeros, a long-running
// one old data, so the same project would look different in every program
// and run. While a CZeroAllocScope lives on a thread, the program's global
// operator new (which the executables export, so plugins' allocations come
// here too) returns zero-filled memory on that thread. The C library's
// malloc is not covered.
class CZeroAllocScope {
public:
    CZeroAllocScope();
    ~CZeroAllocScope();
    CZeroAllocScope(const CZeroAllocScope&) = delete;
    CZeroAllocScope& operator=(const CZeroAllocScope&) = delete;
};
