#pragma once
// One frame of the engine's pool: a reference count, the pool index and the
// pixels, in one block that never moves. Frames travel between threads by
// pointer only. The pixels start on a cache line of their own: plugins with
// vector code (frei0r requires 16-byte alignment) take them as they are, and
// the header's atomic count shares no line with pixel writes.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct tagFRAME {
    std::atomic<int32_t> RefCount;  // holders that still have to release it; 0 while free
    int32_t Idx;                    // pool index, for diagnostics
    alignas(64) uint8_t Buf[64];    // the pixels; really frame-size bytes long

    // Allocates a frame with room for size pixel bytes plus guard room (some
    // plugins read a little past the end); null when out of memory.
    static tagFRAME* Alloc(size_t size);
    static void Free(tagFRAME* frame);
};
static_assert(offsetof(tagFRAME, Buf) == 64, "pixels start on their own cache line");
