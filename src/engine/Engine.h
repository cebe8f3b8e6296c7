#pragma once
// The spine of the render engine: the ordered plugin slots, the run list, the
// frame pool and its two queues, and the start, stop and pause of every engine
// thread together. Layers above extend it by derivation.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/FrameQueue.h"
#include "engine/StallDetector.h"
#include "platform/ArrayEx.h"
#include "platform/Event.h"
#include "platform/RefObj.h"

class CPlugin;
class CRenderer;
class CEngineThread;

class CEngine {
public:
    enum {
        ENGERR_SUCCESS,
        ENGERR_CREATE_EVENT,
        ENGERR_CREATE_QUEUE,
        ENGERR_CREATE_THREAD,
        ENGERR_WRITE_QUEUE,
        ENGERR_START_THREAD,
        ENGERR_STOP_THREAD,
        ENGERR_NO_PROCESS_COPY,
        ENGERR_INIT_THREAD,
        FFERR_LOAD,
        FFERR_PLUGIN_NAME,
        FFERR_PLUGIN_INFO,
        FFERR_INSTANTIATE,
        FFERR_PARAM_NAME,
        FFERR_KNOWN_BUG,
        FFERR_BIT_DEPTH,
        ENGINE_ERRORS
    };
    // String id of an engine error's text.
    static int GetErrorStringId(int code);
    // The text of an engine error, with name for "%1" and the reason, when
    // there is one, after it on the same line.
    static std::string GetErrorText(int code, const char* name, const std::string& reason = {});

    using StallHook = std::function<void(CEngineThread* thread)>;
    using HangHook = std::function<void()>;

    explicit CEngine(CRenderer* renderer);
    virtual ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    bool Create();

    virtual bool Run(bool run);
    virtual bool Pause(bool pause);
    virtual void OnError(int code, const char* name);
    // A failure with the system's words for its cause (the loader's, for a
    // plugin library); by default reported without them.
    virtual void OnError(int code, const char* name, const std::string& /*reason*/) { OnError(code, name); }
    virtual void Dump(FILE* fp);
    virtual std::string GetQueueName(const CFrameQueue* queue, bool withPlugin);
    virtual void OnStall(CEngineThread* thread);
    virtual void SetDirty();
    virtual void UpdateRunList();
    virtual void OnBeginBatch() {}
    virtual void OnEndBatch() {}
    virtual bool Connect();

    // The state dump as text. Take it with the engine paused or stopped: the
    // threads' fields are read without locks.
    std::string GetDumpText();
    // Where a stall is reported (the application turns it into a message).
    void SetStallHook(StallHook hook) { m_StallHook = std::move(hook); }
    // With a hang hook the engine gives up a stage stuck inside one plugin
    // call for the frame time-out (CPlugin: it passes its input on from then)
    // instead of reporting a stall, and calls the hook on the stall
    // detector's thread; the controller then stops and restarts the engine,
    // which takes the stuck thread out and keeps the stage and the frames it
    // holds for the rest of the process. Set while stopped.
    void SetHangHook(HangHook hook) { m_HangHook = std::move(hook); }
    bool GivesUpStages() const { return static_cast<bool>(m_HangHook); }

    // Slots.
    bool InsertSlot(int index, CPlugin* plugin);
    bool DeleteSlot(int index);
    bool MoveSlot(int from, int to);
    bool SetSlot(int index, CPlugin* plugin);
    void ClearAll();
    bool Reset();
    std::string GetPluginName(int slotIdx) const;
    int GetSlotCount() const { return m_Plugin.GetSize(); }
    CPlugin* GetSlot(int index) const;
    bool IsValidSlot(int index) const { return index >= 0 && index < m_Plugin.GetSize(); }
    int GetPluginCount() const { return m_RunList.GetSize(); }
    CPlugin* GetPlugin(int runIdx) const { return m_RunList[static_cast<size_t>(runIdx)]; }
    const CArrayEx<CPlugin*>& GetRunList() const { return m_RunList; }

    // Settings.
    bool SetFrameSize(int bytes);
    bool SetFrameMemory(int megabytes);
    void UpdateMaxFrames();
    bool SetFrameCount(int n);
    void FreeFrames();
    bool FlushQueue(CFrameQueue& queue);
    // Drops a reference held outside the threads; the last one returns the
    // frame to the pool. False, reported, if the pool refused it.
    bool DropFrame(tagFRAME* frame);
    bool SetHistorySize(int n);
    void SetFrameTimeout(int ms);

    bool IsRunning() const { return m_IsRunning; }
    bool IsPaused() const { return m_IsPaused; }
    bool IsDirty() const { return m_IsDirty; }
    bool InBatch() const { return m_InBatch; }
    int GetFrameSize() const { return m_FrameSize; }
    int GetFrameTimeout() const { return m_FrameTimeout.load(std::memory_order_relaxed); }
    int GetFrameMemory() const { return m_FrameMemory; }
    int GetMaxFrames() const { return m_MaxFrames; }
    int GetHistorySize() const { return m_HistorySize; }
    int GetTotalThreads() const { return m_TotalThreads; }
    int GetFrameCount() const { return m_Frame.GetSize(); }
    tagFRAME* GetFrame(int i) const { return m_Frame[static_cast<size_t>(i)]; }
    // Zeros in the given pixel order, for the unconnected inputs of every
    // copy stage (those only read their inputs); outside the pool and never
    // released to it. There while the engine runs.
    tagFRAME* GetBlankFrame(uint8_t order) const { return m_Blank[order]; }
    WEvent* GetStopEvent() { return &m_StopEvent; }
    CFrameQueue* GetFreeQueue() { return &m_FreeQueue; }
    CFrameQueue* GetRenderQueue() { return &m_RenderQueue; }
    CRenderer* GetRenderer() const { return m_Renderer; }
    int GetStallCount() const { return m_StallCount.load(); }

    // Runs or stops the engine for the life of the scope.
    class CStopScope {
    public:
        CStopScope(CEngine& engine, bool run);
        ~CStopScope();
        bool Succeeded() const { return m_Succeeded; }
        void Forget() { m_Changed = false; }  // do not restore on exit
        bool WasRunning() const { return m_WasRunning; }

    private:
        CEngine& m_Engine;
        bool m_WasRunning;
        bool m_Changed = false;
        bool m_Succeeded = true;
    };

    class CPauseScope {
    public:
        CPauseScope(CEngine& engine, bool pause);
        ~CPauseScope();
        bool Succeeded() const { return m_Succeeded; }

    private:
        CEngine& m_Engine;
        bool m_WasPaused;
        bool m_Changed = false;
        bool m_Succeeded = true;
    };

    // Stops the engine and marks the run list dirty; on exit rebuilds the run
    // list and restarts, unless a batch does that at its end.
    class CEditScope {
    public:
        explicit CEditScope(CEngine& engine);
        ~CEditScope();
        bool Succeeded() const { return m_Stop.Succeeded(); }

    private:
        CEngine& m_Engine;
        CStopScope m_Stop;
        bool m_WasDirty = false;
    };

    class CBatchScope {
    public:
        explicit CBatchScope(CEngine& engine);
        ~CBatchScope();

    private:
        CEngine& m_Engine;
        bool m_WasRunning;
        bool m_WasDirty;
        bool m_WasInBatch;
    };

    // One thread's status line of the state dump.
    void DumpThreadState(FILE* fp, const std::string& name, const CEngineThread& thread);

protected:
    friend class CPlugin;
    friend class CSpider;

    CRenderer* m_Renderer;
    bool m_IsRunning = false;
    bool m_IsPaused = false;
    bool m_IsDirty = false;
    bool m_InBatch = false;
    CArrayEx<CRefPtr<CPlugin>> m_Plugin;
    CArrayEx<CPlugin*> m_RunList;
    CArrayEx<tagFRAME*> m_Frame;
    tagFRAME* m_Blank[2] = {};  // by pixel order
    CFrameQueue m_FreeQueue;
    CFrameQueue m_RenderQueue;
    WEvent m_StopEvent{true, false};
    std::atomic<int> m_StallCount{0};
    int m_HistorySize = 0;
    int m_FrameSize = 0;
    std::atomic<int> m_FrameTimeout{5000};  // changed by the options while stages run
    int m_TotalThreads = 0;
    int m_FrameMemory = 4096;
    int m_MaxFrames = 2147483647;
    StallHook m_StallHook;
    HangHook m_HangHook;
    // A stall that came while a stage was being given up, reported only if
    // the stage's call ends in time after all.
    std::atomic<CEngineThread*> m_HeldStall{nullptr};
    CStallDetector m_StallDetector;  // watches the queues while running
    CArrayEx<CFrameQueue*> m_Blocking;  // the queues of the current run

private:
    void WatchQueues();
    // The stall detector's look for stuck stages; true while one may be
    // given up or waits for the restart that replaces it.
    bool WatchStages();
    bool IsStageStuck() const;
    void ReportStall(CEngineThread* thread);
    // Stopped: keeps every stage given up, and its stuck frames, out of the
    // pool's and the slots' reach for good.
    void KeepGivenUpStages();
    void KeepFrame(tagFRAME* frame);
    void UnwatchQueues();
    void ShiftSources(const std::function<int(int)>& map);
    bool CreateBlankFrames();
    bool OutOfMemory();  // frees every frame and holds the engine; false
};
