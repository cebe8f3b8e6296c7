#pragma once
// The headless display of vantor-render: counts the frames the renderer
// shows, writes the chosen ones to bitmap files straight from frame memory,
// and signals when the last wanted frame has been shown.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/Renderer.h"
#include "platform/ArrayEx.h"
#include "platform/Event.h"

class CExportDisplay : public CRenderDisplay {
public:
    using CClock = std::chrono::steady_clock;

    explicit CExportDisplay(uint32_t frames) : m_Frames(frames) {}
    ~CExportDisplay() override;

    // Creates the file for frame n before the run, so a bad path fails early.
    bool AddExport(uint32_t frame, const std::string& path, std::string& error);
    // After a failed run: the files that were not written are removed.
    void RemoveUnwritten();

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
        std::string Path;
        FILE* File;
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
