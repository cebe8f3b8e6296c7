#pragma once
// Each thread has its own C random generator: the program's rand and srand
// (exported to plugins by the executables) act on the calling thread's state,
// so a fixed seed repeats whatever other threads do. The initial state equals
// srand(1).
#include <cstdint>
#include <cstdlib>

// Seeds the calling stage thread's generator from the engine's options.
void SeedThreadRandom(bool useTime, int seed);

// The calling thread's generator, for a thread that calls a plugin on
// another's behalf (WatchedCall.h) and hands the state back after.
uint64_t GetThreadRandomState();
void SetThreadRandomState(uint64_t state);
