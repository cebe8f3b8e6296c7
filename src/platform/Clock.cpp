/*
 * Reads the POSIX clocks and scales their seconds and nanoseconds to the units callers use.
 */
#include "platform/Clock.h"

#include <ctime>

uint32_t GetTickCount32()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the value wraps after about 49.7 days; unsigned subtraction still
    // measures intervals across one wrap.
    return static_cast<uint32_t>(ms);
}

bool GetThreadCPUTime(pthread_t thread, uint64_t& time100ns)
{
    clockid_t cid;
    if (pthread_getcpuclockid(thread, &cid) != 0) return false;
    timespec ts;
    if (clock_gettime(cid, &ts) != 0) return false;
    time100ns = static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
    return true;
}
