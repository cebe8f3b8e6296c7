#pragma once
// How the host's frame buffer travels to an engine thread and back within
// one processFrame call. The host offers the buffer; one engine thread takes
// it, uses it and returns it. A host that gives up waiting revokes the
// buffer, unless a thread has already taken it, in which case it waits for
// the short copy to end: no thread ever touches a buffer the host has got
// back.
#include <atomic>
#include <cstdint>

#include "platform/Event.h"

class CHostLink {
public:
    void Offer(uint8_t* buffer)
    {
        m_Returned.Reset();
        m_Buffer.store(buffer, std::memory_order_release);
        m_Offered.Set();
    }
    // Engine side: the buffer, or null when the stop event came first.
    uint8_t* Take(WEvent& stop)
    {
        for (;;) {
            if (WaitForTwo(stop, m_Offered, INFINITE) != WAIT_OBJECT_0 + 1) return nullptr;
            if (uint8_t* b = m_Buffer.exchange(nullptr, std::memory_order_acq_rel)) return b;
        }
    }
    void Return() { m_Returned.Set(); }
    // Host side: true once the buffer came back used; false when it was
    // revoked unused.
    bool WaitReturn(uint32_t timeoutMs)
    {
        if (m_Returned.Wait(timeoutMs) == WAIT_OBJECT_0) return true;
        if (m_Buffer.exchange(nullptr, std::memory_order_acq_rel)) return false;
        m_Returned.Wait(INFINITE);  // taken: the copy ends shortly
        return true;
    }

private:
    std::atomic<uint8_t*> m_Buffer{nullptr};
    WEvent m_Offered{false, false};
    WEvent m_Returned{false, false};
};
