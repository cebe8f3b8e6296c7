#pragma once
// All user options in one record: the engine options, then the application's
// own block, then a string that is carried along unused. Read from the
// settings when the main frame is made and written back when it goes.
// Options added since the stored block was fixed live after it, in the
// settings only, so that archives of the record keep their layout.
#include <cstdint>
#include <string>

#include "engine/EngineOptions.h"

struct tagOPTIONS_INFO {
    uint8_t SaveChgsWarn;
    uint8_t UndoUnlimited;
    uint8_t CheckForUpdates;
    uint8_t Padding;
    int32_t UndoLevels;
    int32_t HistorySize;       // samples per thread
    float ViewFreq;            // hertz
    uint8_t CacheThumbs;
    uint8_t Padding2[3];
    int32_t ThumbWidth;
    int32_t ThumbHeight;
    uint8_t MonitorQuality;    // 0 fast, 1 smooth
    uint8_t LockFrameRate;
    uint8_t UseMMTimer;
    uint8_t RunWhileLoading;
    int32_t FrameMemoryLimit;  // megabytes

    bool operator==(const tagOPTIONS_INFO&) const = default;
};
static_assert(sizeof(tagOPTIONS_INFO) == 36);

class COptionsInfo : public CEngineOptions, public tagOPTIONS_INFO {
public:
    static const COptionsInfo m_Defaults;

    COptionsInfo();

    bool operator==(const COptionsInfo& o) const;

    // Every value that is absent keeps the record's present value.
    void ReadSettings();
    void WriteSettings() const;

    // The engine part, then schema 1, byte count 36, the 36 bytes, the string.
    void Serialize(CArchive& ar) override;

    std::string m_Reserved;  // carried along and stored, not used
    bool m_KeepAspect = false;  // letterbox the output instead of stretching it
    bool m_PluginVetting = true;  // try new plugin libraries in the probe program first

private:
    struct CDefaultTag {};
    explicit COptionsInfo(CDefaultTag);
};
