#pragma once
// The control block a plugin's separate process (vantor-plughost) and the
// program share, one shared memory page set per library: one call at a time
// crosses it. The program fills the call and bumps Request; the host makes
// it and sets Answer to Request; each side waits on the other's word with a
// futex. Pointers never cross: frames go by serial (their file reaches the
// host once, over the socket, with SCM_RIGHTS), records and texts are copied
// into Data, and results that point at records come back copied into Data.
//
// The host is started with the socket as fd 3 and the block as fd 4, the
// library path as its argument; its first answer (Answer 1, unasked) is the
// load.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

struct CIsolateBlock {
    static constexpr int kSocketFd = 3;
    static constexpr int kBlockFd = 4;
    static constexpr uint32_t kMaxFrames = 65;  // the output and up to 64 inputs
    static constexpr uint32_t kDataSize = 65536;
    // Codes of the host's own beside plugMain's.
    static constexpr uint32_t kQuit = 0xFFFF0000u;

    struct CFrameRef {
        uint64_t Serial;  // 0: no frame (a null pointer)
    };

    std::atomic<uint32_t> Request;
    std::atomic<uint32_t> Answer;
    uint32_t Code;
    uint32_t FrameCount;
    uint64_t Arg;
    uint64_t Instance;
    uint64_t Result;
    // The load's outcome: adapted (frei0r) and R, G, B, A; Data holds the
    // error text when Result is 0.
    uint32_t Adapted;
    uint32_t RGBA;
    CFrameRef Frames[kMaxFrames];
    char Data[kDataSize];
};

// Waits a little (some 50 us) while word holds value, without sleeping: a
// call and its answer usually cross within it, and a sleeping side takes
// tens of microseconds to wake. True when the word changed.
inline bool SpinWhile(const std::atomic<uint32_t>& word, uint32_t value)
{
    for (int i = 0; i < 2000; i++) {
        if (word.load(std::memory_order_acquire) != value) return true;
        __builtin_ia32_pause();
    }
    return false;
}

// Waits while word holds value, at most timeoutMs (negative: without limit).
inline void FutexWait(std::atomic<uint32_t>& word, uint32_t value, int timeoutMs)
{
    timespec t{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, value, timeoutMs < 0 ? nullptr : &t,
            nullptr, 0);
}

inline void FutexWake(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}
