#pragma once
// The compressor choice of a recording: which encoder the video writer uses
// and its settings. Saved in "ComprState.dat" and in every queued job, so its
// byte form is fixed: the name as an archive string, the 24 bytes of tagPARMS
// (int32 little-endian each), then the private data as a count and bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ArrayEx.h"

class CVideoComprState {
public:
    enum { PARMS_VERSION = 1 };  // newest tagPARMS layout this program reads

    struct tagPARMS {
        int32_t Version;           // PARMS_VERSION; a newer one is refused
        int32_t Quality;           // 0 (smallest) to 100 (best), lossy encoders without a bit rate
        int32_t BitRate;           // kbit/s; 0 means use Quality
        int32_t KeyFrameInterval;  // frames from one key frame to the next; 0 means the encoder's default
        int32_t Reserved[2];       // zero; keeps the stored record at 24 bytes
    };
    static_assert(sizeof(tagPARMS) == 24, "stored as 24 bytes");

    CVideoComprState();

    // Appends the byte form to Out.
    void Write(std::vector<uint8_t>& Out) const;
    // Reads the byte form from the start of Buf. Returns the number of bytes
    // it took, or 0 for input that is truncated, malformed or of a newer
    // version; the state is then unchanged.
    size_t Read(const uint8_t* Buf, size_t Size);

    // Empty when the settings are usable, else what is wrong with them.
    static std::string CheckParms(const tagPARMS& Parms);

    bool operator==(const CVideoComprState& Other) const;

    std::string m_Name;       // FFmpeg encoder name, e.g. "ffv1"
    tagPARMS m_Parms;
    CArrayEx<uint8_t> m_Data; // encoder options as text "key=value:key=value", may be empty
};
