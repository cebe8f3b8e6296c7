#pragma once
// One stage of the engine: the thread that runs one plugin, its inputs with
// their queues, and the queues it writes every finished frame to. Derived
// stages supply the processing; the frame ownership rules live here.
//
// A stage one of whose threads is stuck inside one plugin call beyond the
// frame time-out is given up: that thread is abandoned, and the stage turns
// into a pass-through run by a new thread of its own (its helpers stay
// parked). The engine then keeps the stage, and the frames the stuck thread
// holds, for the rest of the process; the stage never changes its threads
// again.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/EngineThread.h"
#include "engine/PluginHelper.h"
#include "platform/ArrayEx.h"

class CPlugin : public CEngineThread {
public:
    struct CInput {
        tagFRAME* Frame = nullptr;  // held while the stage works on it
        int SourceIdx = -1;         // feeding slot; -1: the previous plugin in run order
        bool IsConnected = false;   // false: supplies blank frames
        int Preroll = 0;            // blank frames still due before reading the queue
        int QueueSize = 1;
    };

    CPlugin() = default;
    ~CPlugin() override;

    bool Create(CEngine* engine, int numInputs);
    bool SetInputCount(int n);
    bool SetInputSource(int input, int slot);
    CPlugin* GetInputPlugin(int input) const;
    int GetInputRunIdx(int input) const;
    void ResetWiring();
    void ConnectInput(int input, CPlugin* source);
    void AddOutput(CFrameQueue* queue) { m_Output.Add(queue); }
    bool RemoveOutput(CFrameQueue* queue);
    // Stopping or pausing gives up a thread that does not park because it is
    // stuck inside the plugin (see the top), when the engine gives stages up.
    bool Run(bool run);
    bool Pause(bool pause);
    // On the stall detector's thread: gives up the stage when one of its
    // threads has been inside one plugin call for timeoutMs (true: now).
    bool AbandonStuck(uint32_t timeoutMs);
    // While one of its threads has been inside a call for halfMs, or it was
    // given up and waits for the engine to keep it: waits around it may not
    // count as stalls.
    bool IsStuck(uint32_t halfMs) const;
    bool IsGivenUp() const { return m_GivenUp.load(std::memory_order_acquire); }
    void SetTimeout(uint32_t ms);
    bool SetHistorySize(int n);
    void Dump(FILE* fp);

    int GetSlotIdx() const { return m_SlotIdx; }
    int GetRunIdx() const { return m_RunIdx; }
    bool IsSource() const { return m_IsSource; }
    bool CanCopy() const { return m_CanCopy; }
    bool UsesCopy() const { return m_UseCopy; }
    int GetCopyPref() const { return m_CopyPref; }
    int GetNumInputs() const { return m_NumInputs; }
    int GetThreadCount() const { return m_ThreadCount; }
    int GetHelperCount() const { return m_Helper.GetSize(); }
    CPluginHelper& GetHelper(int i) { return *m_Helper[static_cast<size_t>(i)]; }
    bool SetThreadCount(int n);
    bool SetHelperCount(int n);
    bool InGraph() const { return m_InGraph; }
    bool GetBypass() const { return m_Bypass.load(std::memory_order_relaxed); }
    void SetBypass(bool bypass) { m_Bypass.store(bypass, std::memory_order_relaxed); }
    const CInput& GetInput(int i) const { return m_Input[static_cast<size_t>(i)]; }
    CFrameQueue& GetInQueue(int i) { return *m_InQueue[static_cast<size_t>(i)]; }
    const CArrayEx<CFrameQueue*>& GetOutputs() const { return m_Output; }
    tagFRAME* GetOutFrame() const { return m_OutFrame; }

protected:
    friend class CEngine;
    friend class CSpider;
    friend class CPluginHelper;

    // The processing, called on the stage's thread: in place on input 0, or
    // from every input into a separate output frame. order holds the pixel
    // orders of the call (ORDER_INPUT, ORDER_OUTPUT); it is 0 unless the
    // stage's pixel order is PIXEL_RGBA.
    virtual void ProcessFrame(uint8_t* pixels, uint32_t order) = 0;
    virtual void ProcessFrameCopy(uint8_t** inputs, uint8_t* output, uint32_t order) = 0;
    bool Work() override { return FrameStep(); }
    // The pixel order the processing works in; asked while the engine is
    // stopped, when it wires the stages.
    virtual uint8_t GetPixelOrder() const { return PIXEL_BGRA; }

    // Load balancing. Each helper may need its own plugin instance; by
    // default all helpers share the stage's processing functions.
    virtual bool CreateHelperInstance(int /*index*/) { return true; }
    virtual void DestroyHelperInstance(int /*index*/) {}
    // On the stage thread when a frame is handed to helper index.
    virtual void OnHandToHelper(int /*index*/) {}
    // On the helper's thread before it processes the frame.
    virtual void BeforeHelperFrame(int /*index*/) {}
    virtual void HelperProcessFrame(int /*index*/, uint8_t* pixels, uint32_t order) { ProcessFrame(pixels, order); }
    virtual void HelperProcessFrameCopy(int /*index*/, uint8_t** inputs, uint8_t* output, uint32_t order)
    {
        ProcessFrameCopy(inputs, output, order);
    }

    // One frame through the stage with every ownership step; false when a
    // queue operation gave up.
    bool FrameStep();
    bool ReadInput(int i);
    bool CopyIfShared(CInput& in);
    bool WriteToOutputs(tagFRAME* frame);
    bool ReleaseInputs();
    bool IsEditable() const;
    bool DispatchToHelper(bool bypass);
    bool DestroyHelpers();
    // The stage's threads, stopped (run false) or started, parked or resumed.
    bool RunThreads(bool run, bool retry);
    bool StopThread(CEngineThread& t, bool retry);
    // Gives the stage up after thread t was (the frames t holds are kept).
    void GiveUpStage(const CEngineThread& t);
    // Told once, on the thread that gave the stage up, that it passes its
    // input on from now: the plugin must never be called again.
    virtual void OnGivenUp() {}
    uint32_t OutputOrder() const { return m_OutOrder == PIXEL_RGBA ? ORDER_OUTPUT : 0; }
    static uint32_t InputOrder(const tagFRAME& frame, int i) { return frame.Order == PIXEL_RGBA ? ORDER_INPUT(i) : 0; }

    CArrayEx<std::unique_ptr<CFrameQueue>> m_InQueue;
    CArrayEx<CFrameQueue*> m_Output;
    CArrayEx<CInput> m_Input;
    CArrayEx<uint8_t*> m_InFrameBuf;
    tagFRAME* m_OutFrame = nullptr;
    uint8_t m_OutOrder = PIXEL_BGRA;  // of the frames this stage passes on
    int m_SlotIdx = 0;
    int m_RunIdx = 0;
    std::atomic<bool> m_Bypass{false};
    bool m_IsSource = false;
    bool m_CanCopy = false;
    bool m_UseCopy = false;
    int m_NumInputs = 0;
    int m_CopyPref = 0;
    bool m_InGraph = false;
    CArrayEx<std::unique_ptr<CPluginHelper>> m_Helper;
    int m_ThreadCount = 1;
    int m_NextHelper = 0;
    std::atomic<bool> m_GivenUp{false};
    // Written by whoever gave the stage up, read by the engine once stopped.
    CArrayEx<tagFRAME*> m_StuckFrames;
    bool m_Kept = false;  // the engine holds the stage and its frames for good
};
