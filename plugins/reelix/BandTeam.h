#pragma once
// A few threads that work on one picture together, each band of it taken by whoever comes
// first: Run hands out the bands to the calling thread and to the team's threads, and returns
// when every band is done. The caller takes bands itself and waits only for bands already
// taken, so a team thread the system has not scheduled yet costs nothing: on a busy machine a
// job comes down to the caller doing it alone. Bands are taken by one compare-and-swap on a
// word holding the round and the next band, so a job costs no lock and no allocation.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class CBandTeam {
public:
    using Job = void (*)(void* context, int band, int bands);

    explicit CBandTeam(int bands) : m_Bands(uint32_t(bands))
    {
        for (int i = 1; i < bands; i++) m_Threads.emplace_back([this] { Work(); });
    }
    ~CBandTeam()
    {
        m_Stop.store(true, std::memory_order_relaxed);
        // A round with no band left to take: the threads wake, see the stop and leave.
        const uint64_t round = (m_Claim.load(std::memory_order_relaxed) >> 32) + 1;
        m_Claim.store(round << 32 | m_Bands, std::memory_order_release);
        m_Claim.notify_all();
        for (std::thread& t : m_Threads) t.join();
    }
    CBandTeam(const CBandTeam&) = delete;
    CBandTeam& operator=(const CBandTeam&) = delete;

    int Size() const { return int(m_Bands); }

    void Run(Job job, void* context)
    {
        m_Job = job;
        m_Context = context;
        m_Done.store(0, std::memory_order_relaxed);
        const uint64_t round = (m_Claim.load(std::memory_order_relaxed) >> 32) + 1;
        m_Claim.store(round << 32, std::memory_order_release);
        if (!m_Threads.empty()) m_Claim.notify_all();
        Take(uint32_t(round));
        for (uint32_t done = m_Done.load(std::memory_order_acquire); done != m_Bands;
             done = m_Done.load(std::memory_order_acquire))
            m_Done.wait(done, std::memory_order_acquire);
    }

private:
    // Does bands of `round` until none is left to take.
    void Take(uint32_t round)
    {
        uint64_t claim = m_Claim.load(std::memory_order_acquire);
        while (uint32_t(claim >> 32) == round && uint32_t(claim) < m_Bands) {
            if (!m_Claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            m_Job(m_Context, int(uint32_t(claim)), int(m_Bands));
            if (m_Done.fetch_add(1, std::memory_order_acq_rel) + 1 == m_Bands) m_Done.notify_one();
            claim = m_Claim.load(std::memory_order_acquire);
        }
    }

    void Work()
    {
        uint32_t seen = 0;
        for (;;) {
            uint64_t claim = m_Claim.load(std::memory_order_acquire);
            while (uint32_t(claim >> 32) == seen) {
                m_Claim.wait(claim, std::memory_order_acquire);
                claim = m_Claim.load(std::memory_order_acquire);
            }
            if (m_Stop.load(std::memory_order_relaxed)) return;
            seen = uint32_t(claim >> 32);
            Take(seen);
        }
    }

    const uint32_t m_Bands;
    Job m_Job = nullptr;
    void* m_Context = nullptr;
    std::atomic<uint64_t> m_Claim{0};  // round << 32 | the next band to take
    std::atomic<uint32_t> m_Done{0};   // bands of the round finished
    std::atomic<bool> m_Stop{false};
    std::vector<std::thread> m_Threads;
};
