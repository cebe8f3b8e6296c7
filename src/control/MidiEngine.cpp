/*
 * Connects MIDI controls and metaparameters to engine settings. A setting is addressed by slot,
 * index and property, and FindMidiInfo resolves that address to its stored assignment.
 * RebuildMidiMap turns the stored assignments into a table from event, channel and number to a
 * packed address, so it has to run after assignments, slots or metaparameters change. DispatchMidi
 * drains the input and sends each usable message through the table to ApplyTarget. A metaparameter
 * also ends in ApplyTarget, with its value scaled to its own range.
 */
#include "control/MidiEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "freeframe/FFPluginEx.h"
#include "platform/StringTable.h"

namespace {

constexpr size_t kMetaparmNameMax = 16;
constexpr int kWaveforms = 8;
constexpr int kMaxMapIndex = 255;  // the index field of a map entry has 8 bits

bool IsDefault(const tagMIDI_INFO& info)
{
    const tagMIDI_INFO def;
    return std::memcmp(&info, &def, sizeof info) == 0;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Layout: slot in bits 0-15, index in 16-23, property in 24-31. Slot 2, index 5, property 1 gives
// 0x01050002. The slot is narrowed to 16 bits first, because the sign bits of a negative code
// would overwrite the other fields: the bypass of slot 3 (slot -1, index 3) gives 0x0003FFFF.
uint32_t Pack(int slot, int index, int prop)
{
    return static_cast<uint16_t>(static_cast<int16_t>(slot)) | static_cast<uint32_t>(index) << 16 |
           static_cast<uint32_t>(prop) << 24;
}

// Must hold before Pack is called, since Pack does not check: an index of 256 would spill into the
// property field and address another setting.
bool CanPack(int slot, int index, int prop)
{
    return slot >= INT16_MIN && slot <= INT16_MAX && index >= 0 && index <= kMaxMapIndex && prop >= 0 &&
           prop <= 0xFF;
}

// A name cut to the length a metaparameter's name field holds, without
// blanks at its end.
std::string CutName(std::string name, size_t max)
{
    if (name.size() > max) name.resize(max);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

CMidiEngine::CMidiEngine(CRenderer* renderer) : CFFEngine(renderer)
{
    // Gives the map its empty state before the first message is looked up.
    RebuildMidiMap();
}

// Settings ----------------------------------------------------------------------

const tagMIDI_INFO* CMidiEngine::FindMidiInfo(int slot, int index, int prop) const
{
    return const_cast<CMidiEngine*>(this)->FindMidiInfo(slot, index, prop);
}

// Returns a pointer into the stage or list itself, or null for an address that names nothing. Do
// not keep it across a change of the slots or of the metaparameter list.
tagMIDI_INFO* CMidiEngine::FindMidiInfo(int slot, int index, int prop)
{
    if (slot >= 0) {
        CFFPluginEx* stage = GetStage(slot);
        if (!stage || index < 0 || index >= stage->GetParms().GetSize() || prop < 0 || prop >= SLOT_PROPERTIES)
            return nullptr;
        return &stage->GetParmMidi(index)[prop];
    }
    // The targets below have a single value each, so 0 is their one valid property.
    if (prop != 0) return nullptr;
    switch (slot) {
    case TARGET_BYPASS: {
        // For a bypass the index is the slot number, not a parameter.
        CFFPluginEx* stage = GetStage(index);
        return stage ? &stage->GetBypassMidi() : nullptr;
    }
    case TARGET_MISC: return index == MISC_MASTER_SPEED ? &m_SpeedMidi : nullptr;
    case TARGET_METAPARM:
        return index >= 0 && index < GetMetaparms().GetSize() ? &GetMetaparms()[static_cast<size_t>(index)].Midi
                                                              : nullptr;
    default: return nullptr;
    }
}

bool CMidiEngine::GetMidiInfo(int slot, int index, int prop, tagMIDI_INFO& info) const
{
    const tagMIDI_INFO* p = FindMidiInfo(slot, index, prop);
    if (p) info = *p;
    return p != nullptr;
}

// Leaves the map as it is, so that many settings can be stored for the price of one rebuild. Until
// the caller runs RebuildMidiMap, messages still follow the old assignment.
bool CMidiEngine::SetMidiInfo(int slot, int index, int prop, const tagMIDI_INFO& info)
{
    tagMIDI_INFO* p = FindMidiInfo(slot, index, prop);
    if (!p) return false;
    *p = info;
    OnModify();
    return true;
}

// Gives a control to one target and takes it from the one that had it, because a map entry holds
// just one address. If a controller drives slot 0 and is now assigned to slot 1, the setting in
// slot 0 is switched off.
bool CMidiEngine::AssignMidi(int slot, int index, int prop, const tagMIDI_INFO& info)
{
    // Checked before anything changes, or a bad address would cost the other target its
    // assignment.
    if (!FindMidiInfo(slot, index, prop)) return false;
    CMidiAssign other;
    if (info.Event != MIDI_EVENT_OFF && FindMidiTarget(info.Event, info.Chan, info.Ctrl, other) &&
        (other.m_Slot != slot || other.m_Parm != index || other.m_Prop != prop)) {
        // Just the event is cleared; the channel, number and range stay stored with the setting.
        if (tagMIDI_INFO* p = FindMidiInfo(other.m_Slot, other.m_Parm, other.m_Prop)) p->Event = MIDI_EVENT_OFF;
    }
    SetMidiInfo(slot, index, prop, info);
    RebuildMidiMap();
    return true;
}

// Resets the stored settings but not the map, which the caller has to rebuild.
void CMidiEngine::ClearMidi()
{
    for (int s = 0; s < GetSlotCount(); s++) {
        CFFPluginEx* stage = GetStage(s);
        if (!stage) continue;
        for (int i = 0; i < stage->GetParms().GetSize(); i++)
            std::fill_n(stage->GetParmMidi(i), CFFParm::PROPERTIES, tagMIDI_INFO());
        stage->GetBypassMidi() = tagMIDI_INFO();
    }
    m_SpeedMidi = tagMIDI_INFO();
    for (CMetaparm& mp : GetMetaparms()) mp.Midi = tagMIDI_INFO();
}

void CMidiEngine::SetMidiAssignments(const CArrayEx<CMidiAssign>& list)
{
    ClearMidi();
    // An assignment whose stage, parameter or metaparameter does not exist is passed over, and the
    // rest are still stored.
    for (const CMidiAssign& a : list) SetMidiInfo(a.m_Slot, a.m_Parm, a.m_Prop, a.m_Info);
    RebuildMidiMap();
}

void CMidiEngine::GetMidiAssignments(CArrayEx<CMidiAssign>& list) const
{
    list.RemoveAll();
    auto add = [&](const tagMIDI_INFO& info, int slot, int index, int prop) {
        // Compares the whole record, not just the event: a setting that is switched off but has,
        // say, a range other than the default is still listed and so survives saving.
        if (!IsDefault(info)) list.Add({info, slot, index, prop});
    };
    for (int i = 0; i < GetMetaparms().GetSize(); i++)
        add(GetMetaparms()[static_cast<size_t>(i)].Midi, TARGET_METAPARM, i, 0);
    add(m_SpeedMidi, TARGET_MISC, MISC_MASTER_SPEED, 0);
    for (int s = 0; s < GetSlotCount(); s++)
        if (CFFPluginEx* stage = GetStage(s)) add(stage->GetBypassMidi(), TARGET_BYPASS, s, 0);
    for (int s = 0; s < GetSlotCount(); s++) {
        CFFPluginEx* stage = GetStage(s);
        if (!stage) continue;
        const CArrayEx<CFFParm>& parms = stage->GetParms();
        for (int i = 0; i < parms.GetSize(); i++)
            for (int p = 0; p < SLOT_PROPERTIES; p++) add(parms[static_cast<size_t>(i)].m_Midi[p], s, i, p);
    }
}

// The map ---------------------------------------------------------------------------

const uint32_t* CMidiEngine::MapEntry(int event, int chan, int number) const
{
    return const_cast<CMidiEngine*>(this)->MapEntry(event, chan, number);
}

// Stored settings may hold any byte: those outside the map are never entered.
uint32_t* CMidiEngine::MapEntry(int event, int chan, int number)
{
    if (chan < 0 || chan >= MIDI_CHANNELS) return nullptr;
    const bool numbered = number >= 0 && number < MIDI_NUMBERS;
    switch (event) {
    case MIDI_EVENT_CTRL: return numbered ? &m_MidiMap.Ctrl[chan][number] : nullptr;
    case MIDI_EVENT_NOTE: return numbered ? &m_MidiMap.Note[chan][number] : nullptr;
    // Pitch bend has no controller number, so there is one entry per channel and the number is
    // ignored.
    case MIDI_EVENT_PITCH: return &m_MidiMap.Pitch[chan];
    default: return nullptr;
    }
}

void CMidiEngine::EnterMidi(const tagMIDI_INFO& info, int slot, int index, int prop)
{
    if (info.Event == MIDI_EVENT_OFF || !CanPack(slot, index, prop)) return;
    if (uint32_t* entry = MapEntry(info.Event, info.Chan, info.Ctrl)) *entry = Pack(slot, index, prop);
}

// When stored settings share a control, the last one entered wins. The order is therefore a
// ranking: metaparameters beat the master speed, which beats stage settings, and among stages the
// higher slot wins.
void CMidiEngine::RebuildMidiMap()
{
    // Old entries go first; otherwise a control whose assignment was removed would still reach its
    // former target.
    std::fill_n(&m_MidiMap.Ctrl[0][0], MIDI_MAP_ENTRIES, NO_TARGET);
    for (int s = 0; s < GetSlotCount(); s++) {
        CFFPluginEx* stage = GetStage(s);
        if (!stage) continue;
        const CArrayEx<CFFParm>& parms = stage->GetParms();
        for (int i = 0; i < parms.GetSize(); i++)
            for (int p = 0; p < SLOT_PROPERTIES; p++) EnterMidi(parms[static_cast<size_t>(i)].m_Midi[p], s, i, p);
        EnterMidi(stage->GetBypassMidi(), TARGET_BYPASS, s, 0);
    }
    EnterMidi(m_SpeedMidi, TARGET_MISC, MISC_MASTER_SPEED, 0);
    for (int i = 0; i < GetMetaparms().GetSize(); i++)
        EnterMidi(GetMetaparms()[static_cast<size_t>(i)].Midi, TARGET_METAPARM, i, 0);
}

bool CMidiEngine::FindMidiTarget(int event, int chan, int number, CMidiAssign& target) const
{
    const uint32_t* entry = MapEntry(event, chan, number);
    if (!entry || *entry == NO_TARGET) return false;
    // The signed 16-bit cast brings the negative codes back: 0x0003FFFF unpacks to slot -1, index
    // 3, property 0.
    target.m_Slot = static_cast<int16_t>(*entry & 0xFFFF);
    target.m_Parm = static_cast<int>(*entry >> 16 & 0xFF);
    target.m_Prop = static_cast<int>(*entry >> 24);
    // The settings are read from the target itself, not from the map, so an entry whose target is
    // gone gives false here.
    return GetMidiInfo(target.m_Slot, target.m_Parm, target.m_Prop, target.m_Info);
}

// The message has its status in the low byte, then the two data bytes: 0x00403C91 is a note on
// channel 1, number 0x3C, velocity 0x40. By MIDI convention a note-on with velocity 0 is a
// release, so it counts as no event, as does a real note-off.
int CMidiEngine::GetEventType(uint32_t msg)
{
    switch (msg & 0xF0) {
    case 0x90: return (msg >> 16 & 0xFF) != 0 ? MIDI_EVENT_NOTE : MIDI_EVENT_OFF;
    case 0xB0: return MIDI_EVENT_CTRL;
    case 0xE0: return MIDI_EVENT_PITCH;
    default: return MIDI_EVENT_OFF;
    }
}

void CMidiEngine::OnMidiEvent(int event, uint32_t msg)
{
    const int chan = static_cast<int>(msg & 0x0F);
    const int data1 = static_cast<int>(msg >> 8 & 0xFF);
    const int data2 = static_cast<int>(msg >> 16 & 0xFF);
    if (data1 >= MIDI_NUMBERS || data2 >= MIDI_NUMBERS) return;  // not a channel message
    CMidiAssign t;
    if (!FindMidiTarget(event, chan, data1, t)) return;
    float v;
    if (event == MIDI_EVENT_NOTE) {
        // A note works as a switch and its velocity does not matter: a value of 0.3 goes to 1, one
        // of 0.5 or more goes to 0.
        v = GetPropertyValue(t.m_Slot, t.m_Parm, t.m_Prop) < 0.5f ? 1.0f : 0.0f;
    } else {
        const float r = t.m_Info.Range;
        // A negative range reverses the control. With range 0.5, data 0 to 127 gives 0 to 0.5;
        // with -0.5 the subtraction below makes it 0.5 down to 0. Pitch bend takes the same path
        // with its high seven bits.
        v = data2 / 127.0f * r;
        if (r < 0) v -= r;
    }
    ApplyTarget(t.m_Slot, t.m_Parm, t.m_Prop, v);
}

void CMidiEngine::DispatchMidi(CMidiIO& input)
{
    m_MidiMsgs.RemoveAll();
    input.Drain(m_MidiMsgs);
    // The test relies on MIDI_EVENT_OFF being 0, which is how messages of no use here are dropped.
    for (const tagMIDI_MSG& m : m_MidiMsgs)
        if (const int event = GetEventType(m.Pack())) OnMidiEvent(event, m.Pack());
}

// Names ------------------------------------------------------------------------------

bool CMidiEngine::GetTargetGroupName(int slot, std::string& text) const
{
    text.clear();
    if (slot >= 0) {
        if (const CFFPluginEx* stage = GetStage(slot)) text = stage->GetName();
    } else if (slot == TARGET_BYPASS) {
        text = LoadStr(IDS_MIDI_GROUP_PLUGIN);
    } else if (slot == TARGET_MISC) {
        text = LoadStr(IDS_MIDI_GROUP_MISC);
    } else if (slot == TARGET_METAPARM) {
        text = LoadStr(IDS_MIDI_GROUP_METAPARM);
    }
    return !text.empty();
}

bool CMidiEngine::GetTargetName(int slot, int index, std::string& text) const
{
    text.clear();
    if (slot >= 0) {
        const CFFPluginEx* stage = GetStage(slot);
        if (stage && index >= 0 && index < stage->GetParms().GetSize())
            text = stage->GetParms()[static_cast<size_t>(index)].m_Name;
    } else if (slot == TARGET_BYPASS) {
        // The index of a bypass target is a slot, so the name is that of the stage it switches.
        if (const CFFPluginEx* stage = GetStage(index)) text = stage->GetName();
    } else if (slot == TARGET_MISC) {
        if (index == MISC_MASTER_SPEED) text = LoadStr(IDS_MIDI_MASTER_SPEED);
    } else if (slot == TARGET_METAPARM) {
        if (index >= 0 && index < GetMetaparms().GetSize()) text = GetMetaparms()[static_cast<size_t>(index)].m_Name;
    }
    return !text.empty();
}

bool CMidiEngine::GetPropertyName(int slot, int prop, std::string& text) const
{
    // In the order of the PROP_ values, which index it; a new property needs its entry here and in
    // GetDefaultMetaparmName.
    static const int kSlotProps[SLOT_PROPERTIES] = {IDS_MIDI_PROP_PARAMETER, IDS_MIDI_PROP_MOD_ENABLE,
                                                    IDS_MIDI_PROP_MOD_WAVE, IDS_MIDI_PROP_MOD_FREQ,
                                                    IDS_MIDI_PROP_MOD_PULSE_WIDTH};
    text.clear();
    if (slot >= 0 && prop >= 0 && prop < SLOT_PROPERTIES)
        text = LoadStr(kSlotProps[prop]);
    else if (slot == TARGET_BYPASS && prop == 0)
        text = LoadStr(IDS_MIDI_PROP_BYPASS);
    return !text.empty();
}

// Projects and the run list -----------------------------------------------------------

bool CMidiEngine::SetProject(const CFFProject& project)
{
    CBatchScope batch(*this);
    // The order matters. Binding needs the stages in place, and SetMidiAssignments drops what it
    // cannot find, so stages and metaparameters must both be there before it. A failure here does
    // not stop the later steps; it is just returned.
    const bool ok = CFFEngine::SetProject(project);
    m_MetaplugInfo = project.m_MetaplugInfo;
    BindMetaparms();
    SetMidiAssignments(project.m_MidiAssign);
    return ok;
}

void CMidiEngine::GetProject(CFFProject& project)
{
    CFFEngine::GetProject(project);
    GetMidiAssignments(project.m_MidiAssign);
    project.m_MetaplugInfo = m_MetaplugInfo;
}

// The metaparameters follow their stages first: a deleted one moves the
// indices of those after it, and the map must see the new ones.
void CMidiEngine::UpdateRunList()
{
    CFFEngine::UpdateRunList();
    if (!GetMetaparms().IsEmpty()) RetargetMetaparms();
    RebuildMidiMap();
}

// Metaparameters -----------------------------------------------------------------------

float CMidiEngine::NormToSpeed(float y)
{
    // A logarithmic scale over four decades: 0 gives 0.001, 0.5 gives 0.1, 0.75 gives 1 and 1
    // gives 10.
    return std::pow(10.0f, 4 * y - 3);
}

float CMidiEngine::SpeedToNorm(float speed)
{
    // The inverse of NormToSpeed: speed 1 gives 0.75. Speeds beyond 10 are held at 1, and zero or
    // less, which has no logarithm, gives 0.
    return speed > 0 ? Clamp01((std::log10(speed) + 3) / 4) : 0.0f;
}

float CMidiEngine::GetPropertyValue(int slot, int index, int prop)
{
    if (slot >= 0) {
        CFFPluginEx* stage = GetStage(slot);
        if (!stage || index < 0 || index >= stage->GetParms().GetSize()) return 0;
        const CFFParm& parm = stage->GetParms()[static_cast<size_t>(index)];
        if (prop == PROP_VALUE) return parm.GetValue();
        // Only the value changes by itself; the rest is what the commands
        // set, read once the stage has carried them out.
        if (prop < 0 || prop >= SLOT_PROPERTIES || (stage->IsRunning() && !stage->SyncCommands())) return 0;
        switch (prop) {
        case PROP_MOD_ENABLE: return parm.m_ModEnable ? 1.0f : 0.0f;
        // Waveform 3 reads as 3/8 = 0.375, which ApplyTarget turns back into 3.
        case PROP_MOD_WAVE: return static_cast<float>(parm.m_Osc.m_Waveform) / kWaveforms;
        case PROP_MOD_FREQ: return parm.m_ModFreq;
        default: return static_cast<float>(parm.m_Osc.m_PulseWidth);
        }
    }
    if (slot == TARGET_BYPASS && prop == 0) {
        const CFFPluginEx* stage = GetStage(index);
        return stage && stage->GetBypass() ? 1.0f : 0.0f;
    }
    if (slot == TARGET_MISC && index == MISC_MASTER_SPEED && prop == 0) return GetNormSpeed();
    if (slot == TARGET_METAPARM && index >= 0 && index < GetMetaparms().GetSize() && prop == 0)
        return GetMetaparms()[static_cast<size_t>(index)].Value;
    return 0;
}

// A value that is not a number (a stored range can be anything) moves nothing.
void CMidiEngine::ApplyTarget(int slot, int index, int prop, float v)
{
    if (!std::isfinite(v)) return;
    if (slot >= 0) {
        CFFPluginEx* stage = GetStage(slot);
        if (!stage) return;
        switch (prop) {
        case PROP_VALUE: stage->SetValue(index, Clamp01(v)); break;
        case PROP_MOD_ENABLE: stage->SetModEnable(index, v >= 0.5f); break;
        // The full value 1.0 would give 8, one past the last waveform, so it is held at 7.
        case PROP_MOD_WAVE: stage->SetModWave(index, std::min(static_cast<int>(Clamp01(v) * kWaveforms), kWaveforms - 1)); break;
        // Unlike the value and the pulse width, the frequency is not limited to 0-1.
        case PROP_MOD_FREQ: stage->SetModFreq(index, v); break;
        case PROP_MOD_PULSE_WIDTH: stage->SetModPulseWidth(index, Clamp01(v)); break;
        default: break;
        }
    } else if (slot == TARGET_BYPASS) {
        if (prop == 0 && GetStage(index)) CFFEngine::SetBypass(index, v >= 0.5f);
    } else if (slot == TARGET_MISC) {
        if (index == MISC_MASTER_SPEED && prop == 0) SetNormSpeed(v);
    } else if (slot == TARGET_METAPARM) {
        // One metaparameter may drive another, so this can come back to the caller's own; the busy
        // flags in SetMetaparmValue end such a loop.
        SetMetaparmValue(index, v);
    }
}

void CMidiEngine::ApplyMetaparm(int i)
{
    if (i < 0 || i >= GetMetaparms().GetSize()) return;
    const CMetaparm& mp = GetMetaparms()[static_cast<size_t>(i)];
    // A start above the end reverses the control: from 1 to 0, a value of 0.25 gives 0.75.
    ApplyTarget(mp.Slot, mp.Parm, mp.Prop, mp.RangeStart + (mp.RangeEnd - mp.RangeStart) * mp.Value);
}

// Stores the value, applies it to the target and passes it on to the slaves. If A drives B and B
// drives A, setting A sets B, and the call that comes back for A finds it busy and returns.
void CMidiEngine::SetMetaparmValue(int i, float x)
{
    CMetaparmArray& list = GetMetaparms();
    if (i < 0 || i >= list.GetSize()) return;
    // Grows just when the list has outgrown it. Nested calls see the same list size, so they do
    // not resize it.
    if (m_MetaparmBusy.GetSize() < list.GetSize()) m_MetaparmBusy.SetSize(list.GetSize());
    uint8_t& busy = m_MetaparmBusy[static_cast<size_t>(i)];
    if (busy) return;
    busy = 1;
    list[static_cast<size_t>(i)].Value = x;
    OnModify();
    ApplyMetaparm(i);
    // Applying does not change the list, so the slave list stays as it is.
    for (int32_t s : list[static_cast<size_t>(i)].m_Slave) {
        // A slave index outside the list is ignored, and a slave whose own change is still under
        // way is left alone.
        if (s < 0 || s >= list.GetSize() || m_MetaparmBusy[static_cast<size_t>(s)]) continue;
        // The slave gets the master's value before scaling, so each applies its own range. It is
        // set directly, not through SetMetaparmValue, so the slave's own slave list is not
        // followed.
        list[static_cast<size_t>(s)].Value = x;
        ApplyMetaparm(s);
    }
    m_MetaparmBusy[static_cast<size_t>(i)] = 0;
}

bool CMidiEngine::BindMetaparm(int i)
{
    CMetaparmArray& list = GetMetaparms();
    if (i < 0 || i >= list.GetSize()) return false;
    CMetaparm& mp = list[static_cast<size_t>(i)];
    if (mp.Slot != TARGET_BYPASS && mp.Slot < 0) return true;  // no stage to follow
    if (const CFFPluginEx* stage = GetStage(GetStageSlot(mp))) {
        mp.Serial = stage->GetSerial();
        return true;
    }
    // Nothing to follow, so the metaparameter is reset at once. BindMetaparms instead keeps its
    // settings and clears just the serial.
    ResetMetaparm(list, i);
    return false;
}

// A serial stored in the project belongs to an earlier run and could name
// another stage now, so one that cannot be bound is cleared: the next
// retargeting deletes its metaparameter instead of moving it to that stage.
bool CMidiEngine::BindMetaparms()
{
    bool ok = true;
    for (CMetaparm& mp : GetMetaparms()) {
        if (!HasStageTarget(mp)) continue;
        const CFFPluginEx* stage = GetStage(GetStageSlot(mp));
        mp.Serial = stage ? stage->GetSerial() : 0;
        ok &= stage != nullptr;
    }
    return ok;
}

// Finds each followed stage by serial and writes its present slot into the target: if the stage
// moved from slot 0 to slot 2, a slot target's Slot becomes 2, and for a bypass target it is Parm
// that does.
void CMidiEngine::RetargetMetaparms()
{
    std::unordered_map<int, int> slotOf;
    for (int s = 0; s < GetSlotCount(); s++)
        if (const CFFPluginEx* stage = GetStage(s)) slotOf.emplace(stage->GetSerial(), s);
    CMetaparmArray& list = GetMetaparms();
    for (int i = 0; i < list.GetSize();) {
        CMetaparm& mp = list[static_cast<size_t>(i)];
        if (!HasStageTarget(mp)) {
            i++;
            continue;
        }
        const auto it = slotOf.find(mp.Serial);
        if (it == slotOf.end()) {
            // The next metaparameter moves into position i, so i must not advance here. The
            // reference mp is no longer valid for this entry.
            DeleteMetaparm(list, i);
            continue;
        }
        (mp.Slot >= 0 ? mp.Slot : mp.Parm) = it->second;
        i++;
    }
}

std::string CMidiEngine::GetDefaultMetaparmName(int slot, int index, int prop) const
{
    static const int kSuffix[SLOT_PROPERTIES] = {0, IDS_METAPARM_SUFFIX_MOD, IDS_METAPARM_SUFFIX_WAVE,
                                                 IDS_METAPARM_SUFFIX_FREQ, IDS_METAPARM_SUFFIX_PW};
    std::string name;
    GetTargetName(slot, index, name);
    if (slot >= 0 && prop > 0 && prop < SLOT_PROPERTIES) {
        const std::string suffix = LoadStr(kSuffix[prop]);
        // One place is kept for the blank: with a suffix of three characters the name is cut to
        // 12, and 12 + 1 + 3 fills the 16. CutName drops blanks at the cut, so two never stand
        // together.
        return CutName(name, kMetaparmNameMax - 1 - suffix.size()) + " " + suffix;
    }
    return CutName(name, kMetaparmNameMax);
}

int CMidiEngine::CreateMetaparm(int slot, int index, int prop)
{
    CMetaparm mp;
    mp.Slot = slot;
    mp.Parm = index;
    mp.Prop = prop;
    mp.m_Name = GetDefaultMetaparmName(slot, index, prop);
    // Starts from what the target has now. Nothing is applied, so creating a metaparameter does
    // not move its target.
    mp.Value = GetPropertyValue(slot, index, prop);
    const int i = GetMetaparms().Add(mp);
    // Records the stage's serial; without it the next RetargetMetaparms would not find the stage
    // and would delete the new entry. If there is no such stage, the entry is reset but stays in
    // the list, and its index is still returned.
    BindMetaparm(i);
    OnModify();
    return i;
}
