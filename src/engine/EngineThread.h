#pragma once
// The base of every engine thread: the handshake of CWorkerThread joined with
// a reference count, plus the conventions every stage follows when a queue
// wait fails, a ring of processing-history samples and CPU-time measurement.
//
// A thread stuck inside one plugin call can be given up (AbandonCall) from
// any thread: one atomic word holds the start of the call, and the thread
// swaps it out when the call ends, so either the call ends first and the
// thread goes on, or it is given up first and learns so when (if ever) the
// call returns; it then touches nothing more and sleeps for good.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/FrameQueue.h"
#include "platform/RefObj.h"
#include "platform/WorkerThread.h"

class CEngine;

#pragma pack(push, 2)
struct tagPROCESS_HISTORY_SAMPLE {
    uint32_t Time;      // tick count in ms
    uint16_t State;     // 1: starts a frame, 0: finished it
    uint16_t FrameIdx;  // low 16 bits of the thread's frame counter
};
#pragma pack(pop)
static_assert(sizeof(tagPROCESS_HISTORY_SAMPLE) == 8);

class CEngineThread : public CRefObj, public CWorkerThread {
public:
    // The last queue operation, for the state dump.
    struct CQueueOp {
        std::atomic<CFrameQueue*> Queue{nullptr};
        std::atomic<int> Op{0};  // 0 read, 1 write
        std::atomic<int> Result{QR_SUCCESS};
        std::atomic<tagFRAME*> Frame{nullptr};
    };

    CEngineThread() = default;
    ~CEngineThread() override;

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name);
    CEngine* GetEngine() const { return m_Engine; }
    uint32_t GetFrameCount() const { return m_FrameCount.load(std::memory_order_relaxed); }
    void SetFrameCount(uint32_t n) { m_FrameCount.store(n, std::memory_order_relaxed); }
    void SetRetry(bool retry) { m_Retry.store(retry, std::memory_order_release); }
    const CQueueOp& GetQueueOp() const { return m_QueueOp; }
    // False while the thread sleeps in a queue or is parked: nobody spins
    // waiting for it then.
    const std::atomic<bool>& GetRunningFlag() const { return m_Running; }

    // Controller side.
    void ReportRunError(bool run);
    bool SetHistorySize(int n);
    bool ResizeHistory(int n);  // with the engine already stopped
    int GetHistoryCount() const { return m_HistCount; }
    // Samples oldest first; only while the thread is parked.
    void GetHistory(CArrayEx<tagPROCESS_HISTORY_SAMPLE>& samples) const;
    void ClearHistory();
    bool GetCPUTime(uint64_t& time100ns);
    // How long the thread has been inside its current plugin or display
    // call, in ms; 0 outside one, and once given up. Any thread may ask.
    uint32_t GetBusyTime() const;
    // Gives the thread up when it has been inside its current plugin call
    // for at least minBusyMs; true when it was given up now. Any thread may
    // ask; the controller then lets the system thread go (LetGo).
    bool AbandonCall(uint32_t minBusyMs);
    bool IsAbandoned() const { return m_Abandoned.load(std::memory_order_acquire); }
    // Controller side, once stopped: lets a thread given up go for good
    // (Abandon); the object may then run a new thread.
    void LetGo();

    // Creates the parked thread with the engine's frame time-out.
    bool CreateThread();

protected:
    // Thread side.
    virtual bool InitThread();  // per-thread set-up; false ends the thread with error 8
    virtual void OnThreadStart() {}
    virtual bool Work() = 0;  // one iteration; false only when the thread must end
    bool HandleWaitResult(QUEUE_RESULT r);
    bool WaitEvent(WEvent& event);  // or the stop: then parks, as a queue wait does
    bool ReadQueue(CFrameQueue& queue, tagFRAME*& frame);
    bool WriteQueue(CFrameQueue& queue, tagFRAME* frame);
    bool WriteOutput(CFrameQueue& queue, tagFRAME* frame);
    bool FreeFrame(tagFRAME* frame);
    // Drops one reference; the last holder returns the frame to the pool.
    bool ReleaseFrame(tagFRAME* frame);
    // Frame every plugin and display call: a start and an end sample of the
    // history, and the start the hang watch times. EndCall never returns to
    // a thread given up during the call: its stage may be running already
    // on a new thread.
    void BeginCall();
    void EndCall();
    // Around waits outside the queues, so that nobody spins waiting for it.
    void MarkRunning(bool running) { m_Running.store(running, std::memory_order_relaxed); }
    // Ends the current iteration after a queue operation gave up.
    bool GiveUp() const { return !IsKilled(); }

    CEngine* m_Engine = nullptr;
    std::string m_Name;
    CQueueOp m_QueueOp;
    std::atomic<bool> m_Retry{false};
    std::atomic<uint32_t> m_FrameCount{0};
    uint64_t m_PrevCPUTime = 0;

private:
    // m_BusySince: the tick count of the call's start with bit 0 set, 0
    // outside a call, or this while the call is given up.
    static constexpr uint32_t kAbandoned = 2;
    std::atomic<uint32_t> m_BusySince{0};
    std::atomic<bool> m_Abandoned{false};
    std::atomic<bool> m_Running{false};
    static void ThreadMain(void* self);
    bool WriteLoop(CFrameQueue& queue, tagFRAME* frame, bool dropOnTimeout, bool parkFirst);
    void AddHistorySample(bool start);
    void NoteQueueOp(CFrameQueue* q, int op, QUEUE_RESULT r, tagFRAME* f);

    tagPROCESS_HISTORY_SAMPLE* m_HistStart = nullptr;
    int m_HistCapacity = 0;
    int m_HistWrite = 0;
    int m_HistRead = 0;
    int m_HistCount = 0;
};
