#pragma once
// Stored state of one plugin slot and its parameters, as projects, undo and
// the clipboard keep it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/MidiInfo.h"
#include "platform/ArrayEx.h"

class CArchive;

class CFFPlugInfo {
public:
    // One parameter, 64 bytes, copied byte for byte into stored records.
    struct tagFFPARM_INFO {
        enum { PROPERTIES = 5 };    // value, mod enable, waveform, mod frequency, pulse width
        float Value = 0;
        float RangeStart = 0;       // -1: no range
        float RangeEnd = 0;
        uint8_t ModEnable = 0;
        uint8_t Reserved = 0;
        int16_t ModWave = 0;
        float ModFreq = 0;          // hertz, before the master speed
        float ModPulseWidth = 0;
        tagMIDI_INFO Midi[PROPERTIES];

        bool operator==(const tagFFPARM_INFO&) const = default;
    };

    // Fixed path fields of stored records hold up to 259 bytes plus a zero;
    // longer paths are refused, never cut.
    static constexpr size_t PATH_FIELD_SIZE = 260;
    // Thread counts a stored slot may ask for.
    static constexpr int MAX_THREADS = 256;

    std::string m_Path;             // plugin library; empty for an empty slot
    std::string m_ClipPath;         // clip of a clip-player slot
    bool m_Bypass = false;
    int32_t m_Threads = 1;          // load-balancing threads
    bool m_Isolate = false;         // run in a separate process; the project file's alone
    CArrayEx<tagFFPARM_INFO> m_Parm;
    tagMIDI_INFO m_BypassMidi;

    bool operator==(const CFFPlugInfo&) const = default;

    // Archive form of one slot at a project version: path, clip path (6+),
    // int32 bypass, thread count (7+), parameter records, bypass MIDI.
    void Serialize(CArchive& ar, int version);

    // The flat clipboard record: two 260-byte zero-terminated paths, bypass
    // byte, 3 zero bytes, int32 threads, int32 n, bypass MIDI, n parameters.
    // Both throw CArchiveException: a path that does not fit its field, a
    // truncated or malformed record.
    std::vector<uint8_t> WriteFlat() const;
    static CFFPlugInfo ReadFlat(const void* data, size_t size);

    static bool IsValidThreadCount(int32_t n) { return n >= 1 && n <= MAX_THREADS; }
};
static_assert(sizeof(CFFPlugInfo::tagFFPARM_INFO) == 64);
static_assert(offsetof(CFFPlugInfo::tagFFPARM_INFO, ModEnable) == 12 &&
              offsetof(CFFPlugInfo::tagFFPARM_INFO, ModWave) == 14 &&
              offsetof(CFFPlugInfo::tagFFPARM_INFO, ModFreq) == 16 &&
              offsetof(CFFPlugInfo::tagFFPARM_INFO, ModPulseWidth) == 20 &&
              offsetof(CFFPlugInfo::tagFFPARM_INFO, Midi) == 24);
