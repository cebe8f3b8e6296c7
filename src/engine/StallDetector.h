#pragma once
// Finds stalled stages for the engine: while the engine runs, it looks at the
// watched queues every period and expires the blocked operations of a queue
// through which no frame has passed for the whole frame time-out, so that the
// blocked thread reports the stall itself. The queues' waits thus arm no timer
// per block. Runs only while the engine runs: a stopped or paused engine costs
// nothing. Before each look a watch of the engine's may hold the expiry off
// (a stage being given up is no stall).
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/FrameQueue.h"
#include "platform/ArrayEx.h"

class CStallDetector {
public:
    CStallDetector() = default;
    ~CStallDetector();
    CStallDetector(const CStallDetector&) = delete;
    CStallDetector& operator=(const CStallDetector&) = delete;

    // The queues to watch; only while stopped. Unwatched queues time their
    // own waits.
    void Watch(const CArrayEx<CFrameQueue*>& queues);
    // Called on the detector's thread before each look, with no look under
    // way when Stop returns; true holds the expiry. Set before Create.
    void SetWatch(std::function<bool()> watch) { m_Watch = std::move(watch); }
    bool Create();  // the thread, parked; false if it cannot be created
    void Start();
    void Stop();  // on return no look is under way

private:
    void Main();
    uint32_t GetPeriod() const;  // with m_Lock held

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    CArrayEx<CFrameQueue*> m_Queue;
    std::function<bool()> m_Watch;
    bool m_Running = false;
    bool m_Quit = false;
    std::thread m_Thread;
};
