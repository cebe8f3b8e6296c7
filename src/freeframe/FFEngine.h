#pragma once
// The engine layer that knows FreeFrame: the frame format in FreeFrame terms,
// the frame rate, the stage serials, and the event and counter with which
// stage threads answer the commands the user-interface thread waits for.
#include <atomic>

#include "engine/Engine.h"
#include "platform/Event.h"

class CFFEngine : public CEngine {
public:
    explicit CFFEngine(CRenderer* renderer);

    // Refuses depths other than 16, 24 and 32 bits, and frames without pixels
    // or of 2 GB and more, without a change. Every stage gets a new instance
    // for the new format, with the engine stopped.
    bool SetVideoFormat(int width, int height, int bitCount);
    // Also paces the renderer; false for a rate that is not a positive number.
    bool SetFrameRate(float fps);

    int GetFrameWidth() const { return m_FrameWidth; }
    int GetFrameHeight() const { return m_FrameHeight; }
    int GetBitCount() const { return m_BitCount; }
    int GetFFBitDepth() const { return m_FFBitDepth; }
    float GetFrameRate() const { return m_FrameRate; }
    // The serial for a newly created stage.
    int NextSerial() { return ++m_SerialCounter; }
    // Set while a clip player is created to which a clip path follows.
    bool GetClipFollows() const { return m_ClipFollows; }
    void SetClipFollows(bool follows) { m_ClipFollows = follows; }
    float GetMasterSpeed() const { return m_MasterSpeed; }
    // How each stage thread seeds its C random generator when it starts.
    int GetRandSeed() const { return m_RandSeed; }
    bool GetRandUseTime() const { return m_RandUseTime; }
    WEvent& GetCmdEvent() { return m_CmdEvent; }
    std::atomic<int>& GetPendingCount() { return m_PendingCount; }

protected:
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_BitCount = 0;
    int m_FFBitDepth = 0;
    float m_FrameRate = 0;
    int m_SerialCounter = 0;
    WEvent m_CmdEvent{true, false};
    std::atomic<int> m_PendingCount{0};
    bool m_ClipFollows = false;
    float m_MasterSpeed = 1;
    int m_RandSeed = 1;
    bool m_RandUseTime = false;
};
