#pragma once
// Test clips made by the ffmpeg command line (testsrc: every frame differs, a frame counter
// among them) in a temporary folder for the whole suite, their frames decoded by the same
// command line as references, and the clip player library driven through the host's classes.

#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using CFrame = std::vector<uint8_t>;

namespace ClipFixture {

std::filesystem::path Folder();
// Runs a command line; true when it exits with 0.
bool Run(const std::string& command);
// Makes `name` in the folder from ffmpeg's testsrc at 25 frames per second: `frames` frames of
// width x height, encoded with `codecArgs` (after the input and filters); its path, or empty.
std::string MakeClip(const std::string& name, int frames, int width, int height, const std::string& codecArgs,
                     const std::string& filters = "");
bool HasEncoder(const char* name);
// Every frame of the clip as FFmpeg decodes it, in `pixFmt` ("bgra", "bgr24", "rgb565le"),
// optionally scaled to `size` ("160x120").
std::vector<CFrame> Reference(const std::string& clip, const char* pixFmt, const std::string& size = "");

// The reference frame the picture is closest to, and how close (mean absolute difference).
struct CMatch {
    int Index = -1;
    double Diff = 1e9;
};
CMatch BestMatch(const CFrame& picture, const std::vector<CFrame>& refs);
double MeanDiff(const CFrame& a, const CFrame& b);

} // namespace ClipFixture

// One instance of the clip player, called the way the engine calls it.
class CClipPlayerHost {
public:
    CClipPlayerHost(int width, int height, uint32_t depth);
    bool IsReady() const { return m_Instance.IsValid(); }
    bool Open(const std::string& path) const;
    const char* Path() const;
    bool Set(int index, float value) const { return m_Instance.SetParam(index, value); }
    bool SetRecord(const void* record) const
    {
        bool faulted = false;
        return CFFInstance::SetParam("Reelix.so", m_Instance.GetMain(), m_Instance.GetInstance(), record, &faulted);
    }
    float Get(int index) const;
    std::string Display(int index) const;
    CFrame Frame();
    // The frames of the next `n` calls matched against the references.
    std::vector<int> Play(int n, const std::vector<CFrame>& refs, double tolerance);

private:
    CFFPlugin m_Library;
    CFFInstance m_Instance;
    size_t m_Bytes;
};

// The speed parameter's value for clip frames per call.
constexpr float SpeedValue(double speed) { return float(speed / 4.0 + 0.5); }
