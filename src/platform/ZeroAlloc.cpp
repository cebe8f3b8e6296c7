#include "platform/ZeroAlloc.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int t_Depth = 0;  // scopes open on this thread
}

CZeroAllocScope::CZeroAllocScope() { t_Depth++; }

CZeroAllocScope::~CZeroAllocScope() { t_Depth--; }

// The plain and array forms, each also without exceptions; the aligned forms
// stay the library's. Every form of delete frees with free, so these need no
// delete of their own.
void* operator new(std::size_t size)
{
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = t_Depth ? std::calloc(1, size) : std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
