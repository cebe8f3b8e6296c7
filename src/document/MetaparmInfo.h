#pragma once
// Stored form of a metaparameter. The list operations and the engine side
// (applying, binding, grouping) live elsewhere; this is the data they share
// with the project file.

#include <cstdint>
#include <string>

#include "document/MidiInfo.h"
#include "platform/ArrayEx.h"

// The fixed part as the first archive versions stored it.
struct tagMETAPARM_BASE_INFO_V1 {
    enum { NO_TARGET = -32768 };
    int32_t Slot = NO_TARGET;   // slot index, -1 bypass, -2 master speed, -3 metaparameter
    int32_t Parm = 0;
    int32_t Prop = 0;
    float RangeStart = 0.0f;
    float RangeEnd = 1.0f;
    float Value = 0.0f;
    int32_t Serial = 0;         // m_Serial of the target stage while the project is live

    bool operator==(const tagMETAPARM_BASE_INFO_V1&) const = default;
};
static_assert(sizeof(tagMETAPARM_BASE_INFO_V1) == 28);

struct tagMETAPARM_BASE_INFO : tagMETAPARM_BASE_INFO_V1 {
    tagMIDI_INFO Midi;

    bool operator==(const tagMETAPARM_BASE_INFO&) const = default;
};
static_assert(sizeof(tagMETAPARM_BASE_INFO) == 36);

class CMetaparm : public tagMETAPARM_BASE_INFO {
public:
    std::string m_Name;         // at most 16 characters; empty means unused
    CArrayEx<int32_t> m_Slave;  // a group master's members
    int32_t m_Master = -1;      // a member's group master

    bool operator==(const CMetaparm&) const = default;
};
