#pragma once
// MIDI settings of one target, and one entry of a project's flat list of
// MIDI assignments. Both are stored byte for byte in projects.

#include <cstddef>
#include <cstdint>

// Event types of tagMIDI_INFO::Event.
enum {
    MIDI_EVENT_OFF,
    MIDI_EVENT_CTRL,
    MIDI_EVENT_NOTE,
    MIDI_EVENT_PITCH,
};

struct tagMIDI_INFO {
    float Range = 1.0f;     // full-scale value; negative inverts
    uint16_t Event = MIDI_EVENT_OFF;
    uint8_t Chan = 0;       // 0-15
    uint8_t Ctrl = 0;       // controller or note number 0-127

    bool operator==(const tagMIDI_INFO&) const = default;
};
static_assert(sizeof(tagMIDI_INFO) == 8);
static_assert(offsetof(tagMIDI_INFO, Event) == 4 && offsetof(tagMIDI_INFO, Chan) == 6 &&
              offsetof(tagMIDI_INFO, Ctrl) == 7);

// Target address: slot code (slot index, or -1 bypass, -2 engine setting,
// -3 metaparameter), parameter index and property.
struct CMidiAssign {
    tagMIDI_INFO m_Info;
    int32_t m_Slot = 0;
    int32_t m_Parm = 0;
    int32_t m_Prop = 0;

    bool operator==(const CMidiAssign&) const = default;
};
static_assert(sizeof(CMidiAssign) == 20);
