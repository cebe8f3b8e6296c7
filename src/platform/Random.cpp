/*
 * Defines srand and rand over one 64-bit state per thread: seeding sets it, rand adds a fixed step
 * and returns scrambled bits of the sum, and the get and set pair lets another thread carry the
 * sequence on.
 */
#include "platform/Random.h"

#include <cstdint>
#include <pthread.h>

#include "platform/Clock.h"

namespace {
thread_local uint64_t t_RandState = 1;
}

extern "C" {

void srand(unsigned seed) noexcept
{
    t_RandState = seed;
}

int rand() noexcept
{
    // splitmix64 step: full-period, cheap, and repeatable from a seed.
    uint64_t z = (t_RandState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z & RAND_MAX);
}

}  // extern "C"

void SeedThreadRandom(bool useTime, int seed)
{
    // Seed 1 without useTime takes neither branch and leaves the state untouched.
    if (useTime)
        srand(static_cast<unsigned>(pthread_self()) + GetTickCount32());
    else if (seed != 1)
        srand(static_cast<unsigned>(seed));
}

uint64_t GetThreadRandomState()
{
    return t_RandState;
}

void SetThreadRandomState(uint64_t state)
{
    t_RandState = state;
}
