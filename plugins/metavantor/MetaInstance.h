#pragma once
// One instance of a metaplugin: the project on an engine of its own inside
// the host's process. The project's stages run on their own threads as they
// do in Vantor; the renderer hands each finished frame to the host's
// processFrame call, and as an effect the host's frame enters at the first
// stage's free input. The calling host thread plays the engine's
// user-interface thread: it applies parameter changes and restarts the
// engine after a stall.
#include <atomic>
#include <cstdint>
#include <memory>

#include "HostLink.h"
#include "control/MidiEngine.h"
#include "document/FFProject.h"
#include "engine/Renderer.h"
#include "freeframe/FreeFrame.h"

class CMetaInstance {
public:
    // Null after the reason was shown.
    static std::unique_ptr<CMetaInstance> Create(const CFFProject& project, const VideoInfoStruct& video);
    ~CMetaInstance();

    uint32_t ProcessFrame(uint8_t* pixels);
    // Any thread: the value reaches the project at the next frame.
    void SetParam(int index, float value);
    float GetParam(int index) const;

    class CHostFedStage;
    class CHostDisplay;
    class CMetaEngine;

private:
    CMetaInstance() = default;
    bool Start(const CFFProject& project, const VideoInfoStruct& video);
    void ApplyParams();
    bool Restart();

    CHostLink m_In;   // the host's frame, read by the first stage
    CHostLink m_Out;  // the host's buffer, written by the renderer
    std::unique_ptr<CHostDisplay> m_Display;
    std::unique_ptr<CRenderer> m_Renderer;
    std::unique_ptr<CMetaEngine> m_Engine;
    bool m_Feeding = false;  // the host's frames enter the chain
    std::atomic<bool> m_Stalled{false};
    std::unique_ptr<std::atomic<float>[]> m_Param;
    std::unique_ptr<float[]> m_Applied;
    int m_ParamCount = 0;
    std::atomic<bool> m_ParamChanged{false};
};
