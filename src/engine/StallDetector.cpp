/*
 * Keeps one thread that sleeps for a period and then tells each watched queue how much time has
 * passed, leaving the queue to decide what has expired. One mutex guards the queue list and both
 * flags. The thread gives it up only while waiting, so whoever gets the lock knows that no look is
 * under way.
 */
#include "engine/StallDetector.h"

#include <algorithm>
#include <chrono>
#include <system_error>

CStallDetector::~CStallDetector()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
    // The list still holds plain pointers here, so the watched queues must outlive the detector.
    Watch({});
}

void CStallDetector::Watch(const CArrayEx<CFrameQueue*>& queues)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (CFrameQueue* q : m_Queue) q->SetStallWatched(false);
    m_Queue = queues;
    for (CFrameQueue* q : m_Queue) q->SetStallWatched(true);
}

bool CStallDetector::Create()
{
    if (m_Thread.joinable()) return true;
    try {
        m_Thread = std::thread(&CStallDetector::Main, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CStallDetector::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Running = true;
        // What was seen before the stop says nothing about the waits now.
        for (CFrameQueue* q : m_Queue) q->SetStallWatched(true);
    }
    m_Wake.notify_all();
}

void CStallDetector::Stop()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Running = false;
}

// A tenth of the shortest time-out, so a stall is found between the time-out
// and a tenth of it later; within bounds that keep looks rare and cheap.
uint32_t CStallDetector::GetPeriod() const
{
    uint32_t shortest = INFINITE;
    for (const CFrameQueue* q : m_Queue) {
        const uint32_t t = q->GetTimeout();
        if (t != 0) shortest = std::min(shortest, t);
    }
    if (shortest == INFINITE) return 250;
    // A time-out of 1000 ms gives a look every 100 ms; 20 ms gives 2, raised to 5; 10000 ms gives
    // 1000, cut to 250.
    return std::clamp<uint32_t>(shortest / 10, 5, 250);
}

void CStallDetector::Main()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    while (!m_Quit) {
        if (!m_Running) {
            m_Wake.wait(lock);
            continue;
        }
        const uint32_t period = GetPeriod();
        const auto start = std::chrono::steady_clock::now();
        m_Wake.wait_for(lock, std::chrono::milliseconds(period));
        if (!m_Running || m_Quit) continue;
        if (m_Watch && m_Watch()) continue;
        // Measured rather than taken from the period, because the wait can end early on a notify
        // or a spurious wake-up, or late.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        for (CFrameQueue* q : m_Queue) q->ExpireStalled(static_cast<uint32_t>(elapsed.count()));
    }
}
