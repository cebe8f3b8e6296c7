#pragma once
// The decoded frames between the reader thread (the one producer) and the plugin's caller (the
// one consumer): a fixed ring of slots, each a reference to a decoded picture with its tag (the
// consumer converts it into the host's frame, so no frame is copied on the way). Slots change
// hands through two semaphores, so neither side locks; slots are returned in ring order, and a
// slot the consumer still shows is never written.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <semaphore>

extern "C" {
#include <libavutil/frame.h>
}

struct CFrameSlot {
    AVFrame* Picture = nullptr;
    uint32_t Request = 0;  // the request the slot answers
    int Frame = 0;         // frame index; for an end mark the clip's frame count
    bool End = false;      // an end mark: the clip ended in the request's direction
};

class CFrameRing {
public:
    static constexpr int kSlots = 8;

    CFrameRing()
    {
        for (CFrameSlot& s : m_Slots)
            if (!(s.Picture = av_frame_alloc())) {
                Free();
                throw std::bad_alloc();
            }
    }
    ~CFrameRing() { Free(); }
    CFrameRing(const CFrameRing&) = delete;
    CFrameRing& operator=(const CFrameRing&) = delete;

    // Producer: a slot `ahead` places after the next one to publish; the producer must hold a
    // credit for it (Reserve).
    CFrameSlot& Write(int ahead) { return m_Slots[(m_Write + ahead) % kSlots]; }
    // Waits until the producer holds `n` writable slots; false when woken to stop.
    bool Reserve(int n, const std::atomic<bool>& stop)
    {
        while (m_Credits < n) {
            m_Free.acquire();
            if (stop) return false;
            m_Credits++;
        }
        return true;
    }
    void Publish(int n)
    {
        m_Write = (m_Write + n) % kSlots;
        m_Credits -= n;
        m_Filled.release(n);
    }
    // Wakes a producer waiting in Reserve (it then sees its stop flag).
    void Wake() { m_Free.release(); }

    // Consumer: the next published slot, waiting until `deadline`; null on time-out.
    CFrameSlot* Read(std::chrono::steady_clock::time_point deadline)
    {
        if (!m_Filled.try_acquire_until(deadline)) return nullptr;
        CFrameSlot* slot = &m_Slots[m_Read];
        m_Read = (m_Read + 1) % kSlots;
        return slot;
    }
    // Returns the `n` oldest slots read and not yet returned.
    void Return(int n) { m_Free.release(n); }

private:
    void Free()
    {
        for (CFrameSlot& s : m_Slots) av_frame_free(&s.Picture);
    }

    CFrameSlot m_Slots[kSlots];
    std::counting_semaphore<> m_Free{kSlots};
    std::counting_semaphore<> m_Filled{0};
    int m_Write = 0, m_Credits = 0;  // producer's
    int m_Read = 0;                  // consumer's
};
