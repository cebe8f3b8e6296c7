#pragma once
// The engine layer of the control sources: MIDI controllers, notes and pitch
// bend drive targets (the five properties of every plugin parameter, every
// slot's bypass, the master speed and the metaparameters), and metaparameters
// fan one value out to their targets. Each target keeps its own MIDI
// settings; a map from MIDI events to targets is rebuilt whenever the slots
// or the assignments change. It also holds the project's metaplugin
// information with the metaparameter list. User-interface thread only.
//
// A target address is (slot code, index, property); the slot codes and
// properties are those of Metaparm.h.
#include <cstdint>
#include <string>

#include "control/Metaparm.h"
#include "control/MidiIO.h"
#include "document/MidiInfo.h"
#include "document/FFProject.h"
#include "freeframe/FFEngine.h"
#include "platform/ArrayEx.h"

class CMidiEngine : public CFFEngine {
public:
    enum {
        MIDI_CHANNELS = 16,
        MIDI_NUMBERS = 128,
        MIDI_MAP_ENTRIES = 2 * MIDI_CHANNELS * MIDI_NUMBERS + MIDI_CHANNELS,
    };
    // A map entry: the slot code in bits 0-15 (signed), the index in 16-23,
    // the property in 24-31; all ones for none.
    static constexpr uint32_t NO_TARGET = 0xFFFFFFFF;
    struct tagMIDI_MAP {
        uint32_t Ctrl[MIDI_CHANNELS][MIDI_NUMBERS];
        uint32_t Note[MIDI_CHANNELS][MIDI_NUMBERS];
        uint32_t Pitch[MIDI_CHANNELS];
    };
    static_assert(sizeof(tagMIDI_MAP) == MIDI_MAP_ENTRIES * sizeof(uint32_t));

    explicit CMidiEngine(CRenderer* renderer);

    // MIDI settings of a target; false for a target that does not exist
    // (an empty slot, a missing parameter or property, an unknown code).
    bool GetMidiInfo(int slot, int index, int prop, tagMIDI_INFO& info) const;
    bool SetMidiInfo(int slot, int index, int prop, const tagMIDI_INFO& info);
    // Stores the settings and rebuilds the map. A target that the event was
    // mapped to before is switched off, keeping its range, channel and
    // number, so that one event drives at most one target.
    bool AssignMidi(int slot, int index, int prop, const tagMIDI_INFO& info);
    void RebuildMidiMap();
    void ClearMidi();
    // The flat assignment list of a project. Entries for targets that do not
    // exist are dropped; only settings that differ from the default are
    // listed.
    void SetMidiAssignments(const CArrayEx<CMidiAssign>& list);
    void GetMidiAssignments(CArrayEx<CMidiAssign>& list) const;
    // The target an event (type, channel, controller or note) is mapped to;
    // false for none.
    bool FindMidiTarget(int event, int chan, int number, CMidiAssign& target) const;
    // The event type of a packed channel message: a note-on with a velocity
    // is a note, a control change a controller, a pitch bend itself;
    // MIDI_EVENT_OFF for anything else, which moves nothing.
    static int GetEventType(uint32_t msg);
    // Moves the target of a MIDI event: msg is a channel message packed as
    // status | data1 << 8 | data2 << 16, event its MIDI_EVENT_* type.
    void OnMidiEvent(int event, uint32_t msg);
    // Takes the messages waiting at the input and moves their targets, in
    // arrival order.
    void DispatchMidi(CMidiIO& input);

    // Names for the MIDI setup: the group of a slot code (the stage's name
    // for a slot), a target in it, and a property of a slot code's category.
    // False, with an empty text, where there is none.
    bool GetTargetGroupName(int slot, std::string& text) const;
    bool GetTargetName(int slot, int index, std::string& text) const;
    bool GetPropertyName(int slot, int prop, std::string& text) const;

    // Also the MIDI assignments and the metaplugin information.
    bool SetProject(const CFFProject& project);
    void GetProject(CFFProject& project);
    // Also follows the stages with the metaparameters and rebuilds the map.
    void UpdateRunList() override;

    // Metaparameters.
    CMetaplugInfo& GetMetaplugInfo() { return m_MetaplugInfo; }
    CMetaparmArray& GetMetaparms() { return m_MetaplugInfo.m_Metaparm; }
    const CMetaparmArray& GetMetaparms() const { return m_MetaplugInfo.m_Metaparm; }
    // The current setting of a target on the 0..1 scale a note toggles:
    // the waveform divided by 8, the bypass and modulation enable 0 or 1, the
    // master speed as its normalized position; 0 for a missing target, and
    // for a running stage that does not answer within the frame time-out.
    float GetPropertyValue(int slot, int index, int prop);
    // Moves metaparameter i's target to its value mapped into its range.
    void ApplyMetaparm(int i);
    // Stores the serial of metaparameter i's target stage; a metaparameter
    // whose stage slot holds none is reset (false).
    bool BindMetaparm(int i);
    // Binds every named metaparameter with a stage; false when one could not
    // be, which the next run-list update then deletes.
    bool BindMetaparms();
    // Gives every named metaparameter the slot its stage is in now, and
    // deletes those whose stage is gone.
    void RetargetMetaparms();
    // Stores x as metaparameter i's value, applies it, and passes it on to
    // i's group. A chain of metaparameters that leads back into itself stops
    // there.
    void SetMetaparmValue(int i, float x);
    // Appends a metaparameter for the target with its default name and the
    // target's current setting as value, bound; its index.
    int CreateMetaparm(int slot, int index, int prop);

    // The master speed as a position 0..1 on the logarithmic scale of the
    // master bar: speed = 10 ^ (4 y - 3), so 0.75 is speed 1 and 1 is 10.
    static float NormToSpeed(float y);
    static float SpeedToNorm(float speed);
    float GetNormSpeed() const { return SpeedToNorm(m_MasterSpeed); }
    bool SetNormSpeed(float y) { return SetMasterSpeed(NormToSpeed(y)); }

protected:
    tagMIDI_INFO* FindMidiInfo(int slot, int index, int prop);
    const tagMIDI_INFO* FindMidiInfo(int slot, int index, int prop) const;
    // The map entry for an event, or null for settings outside the map.
    uint32_t* MapEntry(int event, int chan, int number);
    const uint32_t* MapEntry(int event, int chan, int number) const;
    void EnterMidi(const tagMIDI_INFO& info, int slot, int index, int prop);
    // Moves a target to v, as a metaparameter or a MIDI event does.
    void ApplyTarget(int slot, int index, int prop, float v);
    // The default name of a new metaparameter for the target.
    std::string GetDefaultMetaparmName(int slot, int index, int prop) const;

    tagMIDI_INFO m_SpeedMidi;
    CMetaplugInfo m_MetaplugInfo;
    tagMIDI_MAP m_MidiMap;
    // The metaparameters that SetMetaparmValue is passing a value through.
    CArrayEx<uint8_t> m_MetaparmBusy;
    CArrayEx<tagMIDI_MSG> m_MidiMsgs;  // kept, so that draining does not allocate
};
