#pragma once
// The engine's configuration record: frame format, frame rate, seeding of the
// plugins' random generators and the frame time-out. Applying it to a running
// engine is the engine's business; this is the value and its stored form.

#include <cstdint>

class CArchive;

struct tagENGINE_OPTIONS {
    int32_t FrameWidth;
    int32_t FrameHeight;
    float FrameRate;        // frames per second
    int32_t ColorDepth;     // bits per pixel: 16, 24 or 32
    int32_t RandSeed;
    int32_t RandUseTime;    // 0 or 1: seed from thread id plus tick count
    int32_t FrameTimeout;   // milliseconds before a wait counts as a stall
    int32_t Reserved;       // carried along unchanged

    bool operator==(const tagENGINE_OPTIONS&) const = default;
};
static_assert(sizeof(tagENGINE_OPTIONS) == 32);

class CEngineOptions : public tagENGINE_OPTIONS {
public:
    static constexpr tagENGINE_OPTIONS m_Defaults = {
        320, 240, 25.0f, 32, 1, 0, 5000, 0,
    };

    CEngineOptions() : tagENGINE_OPTIONS(m_Defaults) {}
    virtual ~CEngineOptions() = default;

    // Schema 1: int32 schema, int32 byte count 32, the 32 bytes of the record.
    // Loading refuses schema 2 and above (CArchiveException::badIndex).
    virtual void Serialize(CArchive& ar);
};
