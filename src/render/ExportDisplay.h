#pragma once
// The headless display of vantor-render: counts the frames the renderer
// shows, writes the chosen ones to bitmap files straight from frame memory,
// and signals when the last wanted frame has been shown. Each bitmap goes to
// a new file beside its target that takes the target's place once complete.
#include <atomic>
#include <chrono>
#include <string>

#include "engine/Renderer.h"
#include "platform/ArrayEx.h"
#include "platform/Event.h"
#include "platform/SafeFile.h"

class CExportDisplay : public CRenderDisplay {
public:
    using CClock = std::chrono::steady_clock;

    explicit CExportDisplay(uint32_t frames) : m_Frames(frames) {}

    // Creates the new file for frame n before the run, so a bad path fails
    // early; the target itself is not touched until its frame is written.
    bool AddExport(uint32_t frame, const std::string& path, std::string& error);
    // Removes the new files not yet written, for a run that ends without
    // its destructors; destruction does the same.
    void DiscardUnwritten();

    void SetVideoFormat(int width, int height, int bitCount) override;
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override;

    WEvent& GetDoneEvent() { return m_Done; }
    uint32_t GetShown() const { return m_Shown.load(std::memory_order_relaxed); }
    // When the last wanted frame was shown; valid once the done event came.
    CClock::time_point GetDoneTime() const { return m_DoneTime; }
    // The first export that failed, once the render thread is parked.
    const std::string& GetError() const { return m_Error; }

private:
    struct CExport {
        uint32_t Frame;
        CReplacingFile File;
        bool Written;
    };

    const uint32_t m_Frames;
    int m_Width = 0;
    int m_Height = 0;
    int m_BitCount = 0;
    CArrayEx<CExport> m_Export;
    std::atomic<uint32_t> m_Shown{0};  // written by the render thread only
    CClock::time_point m_DoneTime;
    std::string m_Error;
    WEvent m_Done{true, false};
};
