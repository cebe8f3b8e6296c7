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
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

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

// One frame's file as it travels over the socket: its serial and mapping
// length, with the descriptor beside them.
struct CFrameMessage {
    uint64_t Serial = 0;
    uint64_t MapBytes = 0;
    iovec Io[2] = {{&Serial, sizeof Serial}, {&MapBytes, sizeof MapBytes}};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr Msg{nullptr, 0, Io, 2, Control, sizeof Control, 0};

    CFrameMessage() = default;
    CFrameMessage(const CFrameMessage&) = delete;
    CFrameMessage& operator=(const CFrameMessage&) = delete;

    void SetFd(int fd)
    {
        cmsghdr* c = CMSG_FIRSTHDR(&Msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    // The descriptor received, or -1.
    int GetFd()
    {
        const cmsghdr* c = CMSG_FIRSTHDR(&Msg);
        if (!c || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) return -1;
        int fd;
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        return fd;
    }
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
