#pragma once
// The settings of one recording: the file's frame size, rate and depth and
// how long to record. The record dialog edits it, the recorder and queued
// jobs take a copy, and jobs store it in their archive form.

#include <cstdint>

class CArchive;

struct tagRECORD_INFO {
    int32_t FrameWidth;       // of the file, pixels
    int32_t FrameHeight;
    float FrameRate;          // of the file, frames per second
    int32_t BitCount;         // 16, 24 or 32
    int32_t Duration;         // seconds
    int32_t FrameCount;       // the duration in frames
    uint8_t Unlimited;        // 0 or 1: record until stopped
    uint8_t UseAviLength;     // 0 or 1: as long as the input video
    uint8_t UseInpFrameSize;  // 0 or 1: the dialog fills in the engine's frame size
    uint8_t UseInpFrameRate;  // 0 or 1: the dialog fills in the engine's frame rate
    uint8_t QueueJob;         // 0 or 1: add a job instead of recording now
    uint8_t Reserved[3];      // zero

    bool operator==(const tagRECORD_INFO&) const = default;
};
static_assert(sizeof(tagRECORD_INFO) == 32);

class CRecordInfo : public tagRECORD_INFO {
public:
    static constexpr tagRECORD_INFO m_Defaults = {
        320, 240, 25.0f, 24, 30, 750, 0, 0, 1, 1, 0, {0, 0, 0},
    };

    CRecordInfo() : tagRECORD_INFO(m_Defaults) {}
    virtual ~CRecordInfo() = default;

    // Schema 1: int32 schema, int32 byte count 32, the 32 bytes of the record.
    // Loading refuses schema 2 and above (CArchiveException::badIndex).
    virtual void Serialize(CArchive& ar);
};
