#include "engine/Frame.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

const size_t kPageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// A shared memory file beyond the file size limit (ulimit -f) is refused
// with SIGXFSZ, which ends the program unless it is ignored.
bool FitsFileLimit(size_t bytes)
{
    rlimit r{};
    return getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= bytes;
}

// Every shared frame holds a file descriptor. The soft limit on them is
// usually 1024 for the sake of select(), which neither the program nor its
// libraries use (they poll): it is
// raised to the hard limit once, and frames take at most half of it, so
// that files, sockets and devices always find descriptors.
std::atomic<int> g_SharedFrames{0};

int SharedFrameBudget()
{
    static const int budget = [] {
        rlimit r{};
        if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 0;
        if (r.rlim_cur < r.rlim_max) {
            rlimit raised = r;
            raised.rlim_cur = r.rlim_max;
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
        }
        const rlim_t half = r.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : r.rlim_cur / 2;
        return static_cast<int>(std::min<rlim_t>(half, rlim_t{1} << 20));
    }();
    return budget;
}

int CreateFrameFile(size_t bytes)
{
    if (!FitsFileLimit(bytes)) return -1;
    if (g_SharedFrames.fetch_add(1, std::memory_order_relaxed) >= SharedFrameBudget()) {
        g_SharedFrames.fetch_sub(1, std::memory_order_relaxed);
        return -1;
    }
    const int fd = memfd_create("vantor-frame", MFD_CLOEXEC);
    if (fd < 0) g_SharedFrames.fetch_sub(1, std::memory_order_relaxed);
    return fd;
}

void CloseFrameFile(int fd)
{
    if (fd < 0) return;
    close(fd);
    g_SharedFrames.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace

tagFRAME* tagFRAME::Alloc(size_t size)
{
    constexpr size_t kGuard = 1024;
    const size_t bytes = (offsetof(tagFRAME, Buf) + size + kGuard + kPageSize - 1) / kPageSize * kPageSize;
    void* p = MAP_FAILED;
    int fd = CreateFrameFile(bytes);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        // Without the shared file the frame is the process's own, and no
        // separate process can take it.
        CloseFrameFile(fd);
        fd = -1;
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (p == MAP_FAILED) return nullptr;
    static std::atomic<uint64_t> s_Serial{0};
    auto* f = new (p) tagFRAME;
    f->Mark = kMark;
    f->Fd = fd;
    f->Serial = ++s_Serial;
    f->RefCount.store(0, std::memory_order_relaxed);
    f->Idx = 0;
    f->Order = PIXEL_BGRA;
    f->MapBytes = bytes;
    return f;
}

void tagFRAME::Free(tagFRAME* frame)
{
    if (!frame) return;
    const size_t bytes = frame->MapBytes;
    const int fd = frame->Fd;
    frame->~tagFRAME();
    // The mark is cleared in the memory a plugin host may still map, so the
    // host learns the frame is gone; volatile, as a store to an object whose
    // life is over would be dropped as dead.
    *reinterpret_cast<volatile uint32_t*>(frame) = 0;
    munmap(frame, bytes);
    CloseFrameFile(fd);
}

const tagFRAME* tagFRAME::Of(const void* pixels)
{
    const auto at = reinterpret_cast<uintptr_t>(pixels) - offsetof(tagFRAME, Buf);
    if (!pixels || at % kPageSize != 0) return nullptr;
    const auto* f = reinterpret_cast<const tagFRAME*>(at);
    return f->Mark == kMark ? f : nullptr;
}

// In blocks of four pixels, so that the compiler uses vector instructions at
// any optimisation level: at 1920x1080 a plain loop takes five times as long.
void SwapRedBlue(const uint32_t* src, uint32_t* dst, size_t count)
{
    typedef uint32_t CPixels __attribute__((vector_size(16)));
    constexpr size_t kLanes = sizeof(CPixels) / sizeof(uint32_t);
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        CPixels p;
        std::memcpy(&p, src + i, sizeof p);
        p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        std::memcpy(dst + i, &p, sizeof p);
    }
    for (; i < count; i++) {
        const uint32_t p = src[i];
        dst[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
}

// Orders differ only at 32 bits: only 32-bit stages work in R, G, B, A.
void CopyPixels(const tagFRAME& src, tagFRAME& dst, size_t size, uint8_t order)
{
    if (src.Order == order)
        std::memcpy(dst.Buf, src.Buf, size);
    else
        SwapRedBlue(reinterpret_cast<const uint32_t*>(src.Buf), reinterpret_cast<uint32_t*>(dst.Buf), size / 4);
    dst.Order = order;
}

void SetPixelOrder(tagFRAME& frame, size_t size, uint8_t order)
{
    if (frame.Order == order) return;
    auto* p = reinterpret_cast<uint32_t*>(frame.Buf);
    SwapRedBlue(p, p, size / 4);
    frame.Order = order;
}
