#pragma once
// A FreeFrame engine with a headless, unpaced renderer whose display keeps
// one chosen frame, and helpers to put plugin libraries into its slots.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Renderer.h"
#include "freeframe/FFEngine.h"
#include "freeframe/FFPluginEx.h"

inline std::string PluginPath(const char* name)
{
    return std::string(VANTOR_PLUGIN_DIR) + "/" + name + ".so";
}
inline std::string TestPluginPath(const char* name)
{
    return std::string(VANTOR_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// Counts the frames shown since the engine started and keeps a copy of one,
// in B, G, R, A whatever order it came in.
class CFrameGrab : public CRenderDisplay {
public:
    void SetVideoFormat(int width, int height, int bitCount) override
    {
        m_Bytes = static_cast<size_t>(width) * height * (bitCount / 8);
    }
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override
    {
        if (m_Shown++ == m_Want) {
            m_Frame.assign(pixels, pixels + m_Bytes);
            if (order == PIXEL_RGBA) {
                auto* p = reinterpret_cast<uint32_t*>(m_Frame.data());
                SwapRedBlue(p, p, m_Bytes / 4);
            }
            m_Got.Set();
        }
        return true;
    }
    // Before the engine starts: the frame to keep, counted from 0.
    void Want(uint32_t n)
    {
        m_Shown = 0;
        m_Want = n;
        m_Got.Reset();
    }
    bool Wait() { return m_Got.Wait(20000) == WAIT_OBJECT_0; }
    const std::vector<uint8_t>& Frame() const { return m_Frame; }  // after Wait

private:
    size_t m_Bytes = 0;
    uint32_t m_Shown = 0;  // render thread only
    uint32_t m_Want = UINT32_MAX;
    std::vector<uint8_t> m_Frame;
    WEvent m_Got{true, false};
};

class CFFTestEngine : public CFFEngine {
public:
    using CFFEngine::CFFEngine;
    void OnError(int code, const char* name) override { OnError(code, name, {}); }
    void OnError(int code, const char* name, const std::string& reason) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Errors.push_back({code, name ? name : ""});
        m_LastReason = reason;
    }
    // Plugins turned off after a crash, as the user is told.
    void OnPluginCrash(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Crashes.push_back(text);
    }
    std::vector<std::string> TakeCrashes()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return std::exchange(m_Crashes, {});
    }
    // The reason given with the last error.
    std::string LastReason()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_LastReason;
    }
    std::vector<std::pair<int, std::string>> TakeErrors()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return std::exchange(Errors, {});
    }

private:
    std::mutex m_Lock;
    std::vector<std::pair<int, std::string>> Errors;
    std::string m_LastReason;
    std::vector<std::string> m_Crashes;
};

// A stage of type T (a CFFPluginEx) ready for a slot, or null after its error was reported.
template <class T = CFFPluginEx>
T* MakeStage(CFFEngine& engine, const std::string& path)
{
    auto* stage = new T;
    if (!stage->Create(&engine, path) || !stage->CPlugin::Create(&engine, stage->GetNumInputs())) {
        delete stage;
        return nullptr;
    }
    return stage;
}

// Stopped after construction; tests build their chain, then run it.
struct CFFRig {
    CFrameGrab Display;  // outlives the render thread
    CRenderer Renderer;
    CFFTestEngine Engine{&Renderer};

    CFFRig(int width, int height, int bitCount)
    {
        Renderer.SetDisplay(&Display);
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetVideoFormat(width, height, bitCount);
    }

    CFFPluginEx* Make(const std::string& path) { return MakeStage(Engine, path); }
    // Appends a stage to the slots; its slot index, or -1.
    int Add(const std::string& path)
    {
        CFFPluginEx* stage = Make(path);
        if (!stage) return -1;
        const int slot = Engine.GetSlotCount();
        Engine.InsertSlot(slot, stage);
        return slot;
    }
    CFFPluginEx* Slot(int i) const { return static_cast<CFFPluginEx*>(Engine.GetSlot(i)); }
};
