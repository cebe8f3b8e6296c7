#pragma once
// One frame of the engine's pool: a reference count, the pool index and the
// pixels, in one block that never moves. Frames travel between threads by
// pointer only. The pixels start on a cache line of their own: plugins with
// vector code (frei0r requires 16-byte alignment) take them as they are, and
// the header's atomic count shares no line with pixel writes.
//
// 32-bit pixels are B, G, R, A in memory, unless a run of stages whose
// plugins work in R, G, B, A passes them on in that order: red and blue are
// then swapped only where such a run begins and ends, not around every stage.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct tagFRAME {
    uint32_t Mark;                  // kMark while the block is a frame
    std::atomic<int32_t> RefCount;  // holders that still have to release it; 0 while free
    int32_t Idx;                    // pool index, for diagnostics
    uint8_t Order;                  // PIXEL_BGRA or PIXEL_RGBA
    size_t MapBytes;                // length of the block's own mapping
    int32_t Fd;                     // the shared memory file the block maps, or -1
    uint64_t Serial;                // unique in the process, never reused
    alignas(64) uint8_t Buf[64];    // the pixels; really frame-size bytes long

    // Allocates a frame with room for size pixel bytes plus guard room (some
    // plugins read a little past the end); null when out of memory. The
    // block is mapped on its own, so its pixels are zero and take memory only
    // once touched: frames of the pool that are never handed out cost none.
    // The block is a shared memory file (Fd), so that a plugin's separate
    // process can map the same pixels; that costs nothing per frame. Where
    // the system refuses the file, the block is the process's own (Fd -1).
    static tagFRAME* Alloc(size_t size);
    // The frame whose pixels begin at pixels, or null for memory that is no
    // frame's (checked by the block's alignment and a mark in its header).
    static const tagFRAME* Of(const void* pixels);
    static void Free(tagFRAME* frame);

    static constexpr uint32_t kMark = 0x56464D52;
};
static_assert(offsetof(tagFRAME, Buf) == 64, "pixels start on their own cache line");
static_assert(offsetof(tagFRAME, Mark) == 0, "the mark outlives the frame at the block's start");

enum : uint8_t { PIXEL_BGRA, PIXEL_RGBA };

// The pixel orders of one processing call, as bits: input i is R, G, B, A
// (ORDER_INPUT(i)); the output is to be R, G, B, A (ORDER_OUTPUT). 0 for the
// engine's own order throughout.
constexpr uint32_t ORDER_INPUT(int i) { return 1u << i; }
constexpr uint32_t ORDER_OUTPUT = 1u << 31;

// Copies count 32-bit pixels with red and blue swapped; src may be dst.
void SwapRedBlue(const uint32_t* src, uint32_t* dst, size_t count);
// Copies a frame's pixels into another frame in the given order.
void CopyPixels(const tagFRAME& src, tagFRAME& dst, size_t size, uint8_t order);
// Brings a frame nobody else holds into the given order, in place.
void SetPixelOrder(tagFRAME& frame, size_t size, uint8_t order);
