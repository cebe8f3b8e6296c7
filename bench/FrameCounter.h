#pragma once
// Frame counting for benchmarks: they wait for frames instead of sleeping.
#include <atomic>
#include <cstdint>

#include "engine/Renderer.h"
#include "platform/Event.h"

class CFrameCounter {
public:
    explicit CFrameCounter(uint32_t timeoutMs) : m_TimeoutMs(timeoutMs) {}

    void Count()
    {
        const uint64_t done = m_Done.fetch_add(1, std::memory_order_relaxed) + 1;
        uint64_t target = m_Target.load(std::memory_order_acquire);
        if (target && done >= target && m_Target.compare_exchange_strong(target, 0)) m_Reached.Set();
    }
    // Waits until n more frames have been counted; false on time-out.
    bool WaitFrames(int n)
    {
        m_Target.store(m_Done.load(std::memory_order_relaxed) + static_cast<uint64_t>(n), std::memory_order_release);
        return m_Reached.Wait(m_TimeoutMs) == WAIT_OBJECT_0;
    }

private:
    const uint32_t m_TimeoutMs;
    std::atomic<uint64_t> m_Done{0};
    std::atomic<uint64_t> m_Target{0};
    WEvent m_Reached{false, false};
};

// A headless display that counts the frames it is given, without a lock.
class CCountingDisplay : public CRenderDisplay, public CFrameCounter {
public:
    explicit CCountingDisplay(uint32_t timeoutMs) : CFrameCounter(timeoutMs) {}
    void SetVideoFormat(int, int, int) override {}
    bool RenderFrame(const uint8_t*, uint8_t) override
    {
        Count();
        return true;
    }
};
