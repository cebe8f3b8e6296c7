// Zero-filled allocations while a scope is open on the thread, through every
// form of new that the C++ library forwards to the program's operator new.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ZeroAlloc.h"

namespace {

constexpr size_t kSize = 3000;

// Leaves a freed block of kSize filled with junk for the next allocation of that size.
void LeaveJunk()
{
    static void* s_Guard = nullptr;  // keeps the junk from merging into the top of the heap
    void* p = std::malloc(kSize);
    std::memset(p, 0xAB, kSize);
    asm volatile("" : : "r"(p) : "memory");
    std::free(s_Guard);
    s_Guard = std::malloc(16);
    std::free(p);
}

bool IsZero(const void* p)
{
    asm volatile("" : : "r"(p) : "memory");
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + kSize, [](unsigned char c) { return c == 0; });
}

TEST(ZeroAlloc, EveryFormOfNewGivesZerosWhileAScopeIsOpen)
{
    const CZeroAllocScope outer;
    { const CZeroAllocScope inner; }  // closing a nested scope keeps the outer one

    LeaveJunk();
    void* single = ::operator new(kSize);
    EXPECT_TRUE(IsZero(single));
    ::operator delete(single);

    LeaveJunk();
    char* array = new char[kSize];
    EXPECT_TRUE(IsZero(array));
    delete[] array;

    LeaveJunk();
    char* nothrow = new (std::nothrow) char[kSize];
    ASSERT_NE(nothrow, nullptr);
    EXPECT_TRUE(IsZero(nothrow));
    delete[] nothrow;
}

}  // namespace
