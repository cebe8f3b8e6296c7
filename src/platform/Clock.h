#pragma once
#include <cstdint>
#include <pthread.h>

// Milliseconds of the monotonic clock, 32 bits, wrapping.
uint32_t GetTickCount32();

// Kernel plus user time of a thread in 100-ns units; false if unavailable.
bool GetThreadCPUTime(pthread_t thread, uint64_t& time100ns);
