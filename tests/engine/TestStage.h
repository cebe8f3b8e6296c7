#pragma once
// Test stages and a frame sink: plain C++ functions play the plugin.
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/Engine.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"

// The first 4 bytes of a frame carry a stamp: the source's frame number.
inline uint32_t GetStamp(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void SetStamp(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

class CTestStage : public CPlugin {
public:
    std::function<void(uint8_t*)> OnFrame;
    std::function<void(uint8_t**, uint8_t*)> OnCopy;
    bool FailInit = false;

    static CTestStage* Make(CEngine& e, const char* name, bool source, int inputs = 1, bool canCopy = false,
                            int copyPref = 0, bool failInit = false)
    {
        auto* s = new CTestStage;
        s->FailInit = failInit;
        s->m_Name = name;
        s->m_IsSource = source;
        s->m_CanCopy = canCopy;
        s->m_CopyPref = copyPref;
        if (!s->Create(&e, inputs)) {
            delete s;
            return nullptr;
        }
        return s;
    }
    // A source that stamps each frame with its number.
    static CTestStage* MakeSource(CEngine& e, const char* name)
    {
        CTestStage* s = Make(e, name, true);
        s->OnFrame = [s](uint8_t* p) { SetStamp(p, s->m_Made++); };
        return s;
    }
    // A mixer whose output carries input 0's stamp; counts inputs out of step.
    static CTestStage* MakeMixer(CEngine& e, const char* name, int inputs = 2)
    {
        CTestStage* s = Make(e, name, false, inputs, true, 2);
        s->OnCopy = [s, inputs, &e](uint8_t** in, uint8_t* out) {
            std::memcpy(out, in[0], static_cast<size_t>(e.GetFrameSize()));
            for (int i = 1; i < inputs; i++)
                if (GetStamp(in[i]) != GetStamp(in[0])) s->m_OutOfStep++;
        };
        return s;
    }
    uint32_t m_Made = 0;
    std::atomic<int> m_OutOfStep{0};
    uint8_t m_PixelOrder = PIXEL_BGRA;
    std::atomic<uint32_t> m_LastOrder{0};  // the pixel orders of the last call

protected:
    bool InitThread() override { return !FailInit; }
    uint8_t GetPixelOrder() const override { return m_PixelOrder; }
    void ProcessFrame(uint8_t* p, uint32_t order) override
    {
        m_LastOrder = order;
        if (OnFrame) OnFrame(p);
    }
    void ProcessFrameCopy(uint8_t** in, uint8_t* out, uint32_t order) override
    {
        m_LastOrder = order;
        if (OnCopy) OnCopy(in, out);
    }
};

// Records the stamps of shown frames and signals when enough have come.
class CFrameSink : public CRenderDisplay {
public:
    void SetVideoFormat(int, int, int) override {}
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stamps.push_back(GetStamp(pixels));
        if (m_Target && m_Stamps.size() >= m_Target) {
            m_Target = 0;
            m_Reached.Set();
        }
        if (OnFrame) OnFrame(pixels, order);
        return true;
    }
    // Waits until n more frames have been shown.
    bool WaitFrames(size_t n, uint32_t timeoutMs = 20000)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Target = m_Stamps.size() + n;
        }
        return m_Reached.Wait(timeoutMs) == WAIT_OBJECT_0;
    }
    std::vector<uint32_t> Stamps()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Stamps;
    }
    std::function<void(const uint8_t*, uint8_t order)> OnFrame;

private:
    std::mutex m_Lock;
    std::vector<uint32_t> m_Stamps;
    size_t m_Target = 0;
    WEvent m_Reached{false, false};
};

class CTestEngine : public CEngine {
public:
    explicit CTestEngine(CRenderer* r) : CEngine(r) {}
    void OnError(int code, const char* name) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Errors.push_back({code, name ? name : ""});
    }
    std::vector<std::pair<int, std::string>> Errors;
    std::mutex m_Lock;
};

// An engine with a headless renderer running unpaced on tiny frames.
struct CEngineRig {
    CFrameSink Sink;  // outlives the render thread
    CRenderer Renderer;
    CTestEngine Engine{&Renderer};
    explicit CEngineRig(int frameSize = 64)
    {
        Renderer.SetDisplay(&Sink);
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetFrameSize(frameSize);
        Engine.Run(true);  // from here on the stop event tells whether it runs
    }
    // Appends stages to the slots, with the engine restarted once.
    void Add(std::initializer_list<CPlugin*> stages)
    {
        CEngine::CBatchScope batch(Engine);
        for (CPlugin* p : stages) Engine.InsertSlot(Engine.GetSlotCount(), p);
    }
};
