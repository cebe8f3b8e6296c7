// The MIDI engine: assignments, the event map and what each event does to
// its target, with real plugins in the slots.
#include <gtest/gtest.h>

#include <cmath>

#include "control/MidiEngineRig.h"

namespace {

// The high half of a status byte is the kind of message and the low half the channel counted from
// 0, so 0xE2 is pitch bend on channel 3.
constexpr uint8_t kCtrlCh1 = 0xB0, kNoteCh1 = 0x90, kPitchCh3 = 0xE2;
// The fields are range, event type, channel from 0 and number. Event type, channel and number
// identify the event; the range only scales its effect.
const tagMIDI_INFO kCtrl7{1.0f, MIDI_EVENT_CTRL, 0, 7};

class MidiEngineTest : public testing::Test {
protected:
    void SetUp() override { m_Rig.Load({"Sourcelet", "Blur", "Crossfade"}); }
    void Ctrl(uint8_t number, uint8_t value, uint8_t status = kCtrlCh1)
    {
        m_Rig.Engine.OnMidiEvent(MIDI_EVENT_CTRL, MidiMsg(status, number, value));
    }

    CMidiEngineRig m_Rig;
    CMidiEngine& m_Engine = m_Rig.Engine;
};

// A positive range gives range * data / 127. A negative one starts from 1 and goes down: with -1,
// data 64 gives 1 - 64 / 127 = 63 / 127. A range of 2 would reach 2 at full travel and is cut to
// 1.
TEST_F(MidiEngineTest, ControllerScalesItsRangeOntoTheValue)
{
    struct {
        float Range;
        uint8_t Data;
        float Value;
    } const cases[] = {
        {1, 0, 0}, {1, 127, 1}, {1, 64, 64 / 127.0f},      // about 0.504
        {-1, 0, 1}, {-1, 127, 0}, {-1, 64, 63 / 127.0f},   // inverted
        {0.5f, 127, 0.5f}, {2, 127, 1},                     // the value is clamped to 0..1
    };
    for (const auto& c : cases) {
        // Assigning the same event to the same target again replaces its range, so the cases need
        // no cleanup between them.
        ASSERT_TRUE(m_Engine.AssignMidi(1, 0, PROP_VALUE, {c.Range, MIDI_EVENT_CTRL, 0, 7}));
        Ctrl(7, c.Data);
        EXPECT_NEAR(m_Rig.Parm(1).GetValue(), c.Value, 1e-6) << "range " << c.Range << ", data " << int(c.Data);
    }
    Ctrl(7, 100, 0xB1);  // another channel
    Ctrl(8, 100);        // another controller
    EXPECT_NEAR(m_Rig.Parm(1).GetValue(), 1, 1e-6);
}

TEST_F(MidiEngineTest, ModulationPropertiesTakeTheirOwnScales)
{
    // For the frequency the range is the value at full travel, here 5, and it isn't clamped to 1
    // as a parameter value is.
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_MOD_FREQ, {5, MIDI_EVENT_CTRL, 0, 1}));
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_MOD_WAVE, {1, MIDI_EVENT_CTRL, 0, 2}));
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_MOD_PULSE_WIDTH, {1, MIDI_EVENT_CTRL, 0, 3}));
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_MOD_ENABLE, {1, MIDI_EVENT_CTRL, 0, 4}));
    Ctrl(1, 127);
    EXPECT_FLOAT_EQ(m_Rig.Parm(0).m_ModFreq, 5);
    Ctrl(1, 0);
    EXPECT_FLOAT_EQ(m_Rig.Parm(0).m_ModFreq, 0);
    // Eight equal bands: the waveform changes at 16, 32, ...
    const struct {
        // Scaling data / 127 to eight bands puts the steps at multiples of 16: 15 * 8 / 127 is
        // 0.94 and gives 0, 16 * 8 / 127 is 1.01 and gives 1. Data 127 comes to exactly 8 and is
        // held at the last waveform, 7.
        uint8_t Data;
        int Wave;
    } bands[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {63, 3}, {64, 4}, {111, 6}, {112, 7}, {127, 7}};
    for (const auto& b : bands) {
        Ctrl(2, b.Data);
        EXPECT_EQ(m_Rig.Parm(0).m_Osc.m_Waveform, b.Wave) << "data " << int(b.Data);
    }
    Ctrl(3, 127);
    EXPECT_FLOAT_EQ(m_Rig.Parm(0).m_Osc.m_PulseWidth, 1);
    // The switch point is one half: 63 / 127 is about 0.496 and 64 / 127 about 0.504.
    Ctrl(4, 63);
    EXPECT_FALSE(m_Rig.Parm(0).m_ModEnable);
    Ctrl(4, 64);
    EXPECT_TRUE(m_Rig.Parm(0).m_ModEnable);
}

TEST_F(MidiEngineTest, NoteTogglesItsTarget)
{
    // For a bypass the second argument is the slot of the stage, not a parameter index.
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_BYPASS, 1, 0, {1, MIDI_EVENT_NOTE, 0, 60}));
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_VALUE, {1, MIDI_EVENT_NOTE, 0, 61}));
    // The bypass starts off, so the first note turns it on and every further note flips it.
    for (bool expected : {true, false, true}) {
        m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 60, 100));
        EXPECT_EQ(m_Rig.Stage(1).GetBypass(), expected);
    }
    // The velocity does not matter: a value below 0.5 becomes 1, else 0.
    m_Rig.Stage(0).SetValue(0, 0.49f);
    m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 61, 1));
    EXPECT_EQ(m_Rig.Parm(0).GetValue(), 1);
    // The first note left the value at 1, so this one takes it to 0 even at full velocity.
    m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 61, 127));
    EXPECT_EQ(m_Rig.Parm(0).GetValue(), 0);
}

TEST_F(MidiEngineTest, ReassigningAnEventSwitchesTheOldTargetOff)
{
    // Same event as kCtrl7 with another range, so the second assignment takes the event from the
    // first although the two structs differ.
    const tagMIDI_INFO first{0.5f, MIDI_EVENT_CTRL, 0, 7};
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_VALUE, first));
    ASSERT_TRUE(m_Engine.AssignMidi(2, 0, PROP_VALUE, kCtrl7));
    tagMIDI_INFO info;
    ASSERT_TRUE(m_Engine.GetMidiInfo(0, 0, PROP_VALUE, info));
    EXPECT_EQ(info, (tagMIDI_INFO{0.5f, MIDI_EVENT_OFF, 0, 7}));  // only the event type is off
    // A value that controller data 127 can't produce with either range, so a leftover mapping to
    // this parameter would show.
    m_Rig.Stage(0).SetValue(0, 0.25f);
    Ctrl(7, 127);
    EXPECT_EQ(m_Rig.Parm(0).GetValue(), 0.25f);
    EXPECT_EQ(m_Rig.Parm(2).GetValue(), 1);
    // Assigning the same event again to its own target keeps it.
    ASSERT_TRUE(m_Engine.AssignMidi(2, 0, PROP_VALUE, {0.5f, MIDI_EVENT_CTRL, 0, 7}));
    Ctrl(7, 127);
    EXPECT_EQ(m_Rig.Parm(2).GetValue(), 0.5f);
    // A target that does not exist takes nothing away.
    EXPECT_FALSE(m_Engine.AssignMidi(0, 1, PROP_VALUE, kCtrl7));
    EXPECT_FALSE(m_Engine.AssignMidi(0, 0, SLOT_PROPERTIES, kCtrl7));
    ASSERT_TRUE(m_Engine.GetMidiInfo(2, 0, PROP_VALUE, info));
    EXPECT_EQ(info.Event, MIDI_EVENT_CTRL);
}

// Channel 2 in the assignment is status 0xE2. The first data byte of a pitch bend is the low part
// and may take any value without effect; the second one moves the target. The stored number 99
// appears in no message and must not keep the assignment from matching.
TEST_F(MidiEngineTest, PitchBendIgnoresTheNumberAndUsesTheHighByte)
{
    ASSERT_TRUE(m_Engine.AssignMidi(1, 0, PROP_VALUE, {1, MIDI_EVENT_PITCH, 2, 99}));
    for (uint8_t low : {0, 5, 127}) {
        // Moves the value away from 1, so that each message has to set it anew.
        m_Rig.Stage(1).SetValue(0, 0.5f);
        m_Engine.OnMidiEvent(MIDI_EVENT_PITCH, MidiMsg(kPitchCh3, low, 127));
        EXPECT_EQ(m_Rig.Parm(1).GetValue(), 1) << "low byte " << int(low);
    }
    // A bend to 0 on the wrong channel; if it were accepted, the value would drop from 1 to 0.
    m_Engine.OnMidiEvent(MIDI_EVENT_PITCH, MidiMsg(0xE3, 0, 0));  // channel 4
    EXPECT_EQ(m_Rig.Parm(1).GetValue(), 1);
}

TEST_F(MidiEngineTest, AssignmentsFollowAMovedPlugin)
{
    ASSERT_TRUE(m_Engine.AssignMidi(0, 0, PROP_VALUE, kCtrl7));
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_BYPASS, 0, 0, {1, MIDI_EVENT_NOTE, 0, 60}));
    const int serial = m_Rig.Stage(0).GetSerial();
    ASSERT_TRUE(m_Engine.MovePlugin(0, 2));
    // The serial stays with the stage while its slot number changes, which proves that slot 2
    // holds the plugin that was assigned in slot 0.
    ASSERT_EQ(m_Rig.Stage(2).GetSerial(), serial);
    Ctrl(7, 127);
    EXPECT_EQ(m_Rig.Parm(2).GetValue(), 1);
    m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 60, 100));
    EXPECT_TRUE(m_Rig.Stage(2).GetBypass());
    CArrayEx<CMidiAssign> list;
    m_Engine.GetMidiAssignments(list);
    // After the event come slot, index and property. The bypass keeps its code in the slot field
    // and follows the stage through the index, now 2; it is listed before the parameters whatever
    // the order of assignment.
    const CArrayEx<CMidiAssign> expected = {{{1, MIDI_EVENT_NOTE, 0, 60}, TARGET_BYPASS, 2, 0}, {kCtrl7, 2, 0, 0}};
    EXPECT_EQ(list, expected);
    // Deleted with its stage, the assignment drives nothing.
    ASSERT_TRUE(m_Engine.DeletePlugin(2));
    CMidiAssign target;
    EXPECT_FALSE(m_Engine.FindMidiTarget(MIDI_EVENT_CTRL, 0, 7, target));
}

TEST(MidiEventType, ComesFromTheStatusByte)
{
    // The channel half of the status doesn't matter, as 0x90 and 0x9F show. Aftertouch and program
    // change have no event type of their own and come out as off.
    const struct {
        uint8_t Status, Data2;
        int Event;
    } cases[] = {
        {0x90, 100, MIDI_EVENT_NOTE}, {0x9F, 1, MIDI_EVENT_NOTE}, {0x90, 0, MIDI_EVENT_OFF},  // note-on at 0 is off
        {0x80, 100, MIDI_EVENT_OFF},  {0xB3, 0, MIDI_EVENT_CTRL}, {0xE2, 64, MIDI_EVENT_PITCH},
        {0xA0, 9, MIDI_EVENT_OFF},    {0xC0, 0, MIDI_EVENT_OFF},  {0xD0, 0, MIDI_EVENT_OFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMidiEngine::GetEventType(MidiMsg(c.Status, 60, c.Data2)), c.Event) << std::hex << int(c.Status);
}

// Stored assignments are outside input: those naming targets that do not
// exist are dropped, settings outside the map are kept but never mapped.
TEST_F(MidiEngineTest, StoredAssignmentsKeepOnlyExistingTargets)
{
    // Leaves slot 1 in place but empty, so the slots after it keep their numbers and stage 2
    // remains a valid target.
    ASSERT_TRUE(m_Engine.UnloadPlugin(1));
    // Makes metaparameter 0 a valid target while 1 is not.
    m_Engine.CreateMetaparm(0, 0, PROP_VALUE);
    // In turn a channel past 15, a note past 127 and an unknown event type, each put on a target
    // that does exist.
    const tagMIDI_INFO wild[] = {{1, MIDI_EVENT_CTRL, 16, 7}, {1, MIDI_EVENT_NOTE, 0, 200}, {1, 7, 0, 7}};
    const CArrayEx<CMidiAssign> stored = {
        {kCtrl7, 1, 0, 0},                                   // empty slot
        {kCtrl7, TARGET_BYPASS, 1, 0},                       // empty slot
        {kCtrl7, 0, 1, 0},                                   // no such parameter
        {kCtrl7, 0, 0, 5},                                   // no such property
        {kCtrl7, TARGET_MISC, 1, 0},                         // no such setting
        {kCtrl7, TARGET_METAPARM, 1, 0},                     // no such metaparameter
        {kCtrl7, -4, 0, 0},                                  // no such code
        {wild[0], 0, 0, PROP_MOD_FREQ},
        {wild[1], 0, 0, PROP_MOD_WAVE},
        {wild[2], 2, 0, PROP_VALUE},
        {{0.5f, MIDI_EVENT_CTRL, 0, 7}, 0, 0, PROP_VALUE},
        {{-1, MIDI_EVENT_OFF, 3, 4}, TARGET_MISC, 0, 0},     // off, but not the default
        {{1, MIDI_EVENT_NOTE, 0, 1}, TARGET_METAPARM, 0, 0},
        {{1, MIDI_EVENT_NOTE, 0, 2}, TARGET_BYPASS, 2, 0},
    };
    m_Engine.SetMidiAssignments(stored);
    // Seven of the fourteen entries survive. Within a stage the list goes by property number, not
    // by stored order, so the waveform entry 8 comes before the frequency entry 7.
    CArrayEx<CMidiAssign> list;
    m_Engine.GetMidiAssignments(list);
    // Metaparameters, master speed, bypasses, then the parameters.
    const CArrayEx<CMidiAssign> expected = {stored[12], stored[11], stored[13], stored[10], stored[8], stored[7],
                                            stored[9]};
    EXPECT_EQ(list, expected);
    // Walks every channel and number of the three event types. Just controller 7 and notes 1 and 2
    // may be found: the wild entries and the one that is off are in the list but not in the map.
    CMidiAssign target;
    for (int event : {MIDI_EVENT_CTRL, MIDI_EVENT_NOTE, MIDI_EVENT_PITCH})
        for (int chan = 0; chan < 16; chan++)
            for (int number = 0; number < 128; number++)
                if (m_Engine.FindMidiTarget(event, chan, number, target)) {
                    EXPECT_TRUE((event == MIDI_EVENT_CTRL && chan == 0 && number == 7) ||
                                (event == MIDI_EVENT_NOTE && chan == 0 && (number == 1 || number == 2)))
                        << event << " " << chan << " " << number;
                }
    EXPECT_FALSE(m_Engine.FindMidiTarget(7, 0, 7, target));
    // Messages with data bytes that are not 7-bit move nothing.
    m_Rig.Stage(0).SetValue(0, 0.25f);
    // The value 200 is above the 7-bit limit. The next message has number 135, whose low seven
    // bits are 7, so masking the byte instead of refusing it would move the parameter.
    Ctrl(7, 200);
    m_Engine.OnMidiEvent(MIDI_EVENT_CTRL, MidiMsg(kCtrlCh1, 7 + 128, 127));
    EXPECT_EQ(m_Rig.Parm(0).GetValue(), 0.25f);

    // Clearing puts the settings back to their defaults, and a target at its default isn't listed.
    m_Engine.ClearMidi();
    m_Engine.GetMidiAssignments(list);
    EXPECT_TRUE(list.IsEmpty());
}

// The master speed runs from 0.001 at 0 through 1 at 0.75 to 10 at 1, and a
// note toggles it between the two ends.
TEST_F(MidiEngineTest, MasterSpeedFollowsTheLogarithmicScale)
{
    // The speed is 10 to the power of 4n - 3 for a position n from 0 to 1, so n = 0 gives 0.001, n
    // = 0.75 gives 1 and n = 1 gives 10.
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_MISC, MISC_MASTER_SPEED, 0, kCtrl7));
    const struct {
        uint8_t Data;
        float Speed;
    } cases[] = {{0, 0.001f}, {127, 10}, {64, std::pow(10.0f, 4 * 64 / 127.0f - 3)}};
    for (const auto& c : cases) {
        Ctrl(7, c.Data);
        // The tolerance grows with the speed, because the scale spans four powers of ten and a
        // fixed one would be too loose at the bottom or too strict at the top.
        EXPECT_NEAR(m_Engine.GetMasterSpeed(), c.Speed, c.Speed * 1e-5) << int(c.Data);
    }
    // The inverse is (log10(speed) + 3) / 4: a speed of 0.1 gives (-1 + 3) / 4 = 0.5.
    EXPECT_FLOAT_EQ(CMidiEngine::SpeedToNorm(1), 0.75f);
    EXPECT_FLOAT_EQ(CMidiEngine::SpeedToNorm(0.1f), 0.5f);
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_MISC, MISC_MASTER_SPEED, 0, {1, MIDI_EVENT_NOTE, 0, 60}));
    // Speed 1 sits at 0.75, in the upper half, so the first note goes down to 0.001 and the next
    // up to 10.
    m_Engine.SetMasterSpeed(1);
    for (float speed : {0.001f, 10.0f, 0.001f}) {
        m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 60, 100));
        EXPECT_NEAR(m_Engine.GetMasterSpeed(), speed, speed * 1e-5);
    }
}

TEST_F(MidiEngineTest, NamesForTheSetup)
{
    // Gives metaparameter 0 a name to report; index 1 stays missing for the case that expects an
    // empty target.
    m_Engine.CreateMetaparm(0, 0, PROP_VALUE);
    const struct {
        int Slot, Index, Prop;
        const char *Group, *Target, *PropName;
    } cases[] = {
        {0, 0, PROP_VALUE, "Globedemo", "Ball Speed", "Parameter"},
        {1, 0, PROP_MOD_ENABLE, "Blur", "Radius", "Mod Enable"},
        {2, 0, PROP_MOD_WAVE, "Crossfade", "Mix", "Mod Wave"},
        {2, 0, PROP_MOD_FREQ, "Crossfade", "Mix", "Mod Freq"},
        {2, 0, PROP_MOD_PULSE_WIDTH, "Crossfade", "Mix", "Mod Pulse W"},
        {TARGET_BYPASS, 1, 0, "Plugin", "Blur", "Bypass"},
        {TARGET_MISC, MISC_MASTER_SPEED, 0, "Misc", "Master Speed", ""},
        {TARGET_METAPARM, 0, 0, "Metaparam", "Ball Speed", ""},
        {3, 0, 0, "", "", "Parameter"},
        {TARGET_METAPARM, 1, 0, "Metaparam", "", ""},
        {-4, 0, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        // One string serves all three calls, so a call that finds no name has to empty it; text
        // left from the call before would fail the comparison.
        std::string text;
        m_Engine.GetTargetGroupName(c.Slot, text);
        EXPECT_EQ(text, c.Group) << c.Slot;
        m_Engine.GetTargetName(c.Slot, c.Index, text);
        EXPECT_EQ(text, c.Target) << c.Slot << " " << c.Index;
        // The result says whether the property has a name. Slot 3 has no stage and still gives
        // Parameter, since that name depends on the property alone, while the codes for speed and
        // metaparameters have no property names.
        EXPECT_EQ(m_Engine.GetPropertyName(c.Slot, c.Prop, text), *c.PropName != 0);
        EXPECT_EQ(text, c.PropName) << c.Slot << " " << c.Prop;
    }
}

TEST_F(MidiEngineTest, ProjectCarriesAssignmentsAndMetaparameters)
{
    // One assignment each for a plugin property, the master speed and a metaparameter, because the
    // project has to carry all three kinds.
    ASSERT_TRUE(m_Engine.AssignMidi(1, 0, PROP_MOD_FREQ, kCtrl7));
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_MISC, MISC_MASTER_SPEED, 0, {1, MIDI_EVENT_PITCH, 1, 0}));
    const int mp = m_Engine.CreateMetaparm(2, 0, PROP_VALUE);
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_METAPARM, mp, 0, {1, MIDI_EVENT_CTRL, 0, 8}));
    m_Engine.GetMetaplugInfo().m_Name = "Meta";
    CFFProject project;
    m_Engine.GetProject(project);
    EXPECT_EQ(project.m_MidiAssign.GetSize(), 3);
    // An assignment to a plugin parameter is also found in the data of that plugin, apart from the
    // combined list.
    EXPECT_EQ(project.m_PlugInfo[1].m_Parm[0].Midi[PROP_MOD_FREQ], kCtrl7);
    EXPECT_EQ(project.m_MetaplugInfo, m_Engine.GetMetaplugInfo());

    // A second engine that starts without stages, so what is read back below can come only from
    // the project.
    CMidiEngineRig other;
    ASSERT_TRUE(other.Engine.SetProject(project));
    CFFProject back;
    other.Engine.GetProject(back);
    EXPECT_EQ(back.m_MidiAssign, project.m_MidiAssign);
    EXPECT_EQ(back.m_MetaplugInfo.m_Name, "Meta");
    ASSERT_EQ(other.Engine.GetMetaparms().GetSize(), 1);
    EXPECT_EQ(other.Metaparm(0).Serial, other.Stage(2).GetSerial());  // bound to the new stage
    // Tests the whole chain after loading: controller 8 sets metaparameter 0, which drives the
    // parameter in slot 2.
    other.Engine.OnMidiEvent(MIDI_EVENT_CTRL, MidiMsg(kCtrlCh1, 8, 127));
    EXPECT_EQ(other.Parm(2).GetValue(), 1);
}

// While the stages run, the note toggles read what the commands set once the
// stage has done them.
TEST_F(MidiEngineTest, TogglesWhileTheEngineRuns)
{
    ASSERT_TRUE(m_Engine.AssignMidi(1, 0, PROP_MOD_ENABLE, {1, MIDI_EVENT_NOTE, 0, 60}));
    ASSERT_TRUE(m_Engine.AssignMidi(1, 0, PROP_MOD_FREQ, {2, MIDI_EVENT_CTRL, 0, 7}));
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_BYPASS, 0, 0, {1, MIDI_EVENT_NOTE, 0, 61}));
    ASSERT_TRUE(m_Engine.Run(true));
    // Sent before the notes but checked after them: the toggles that follow must not disturb the
    // frequency, which is 2 * 127 / 127 = 2.
    Ctrl(7, 127);
    // The modulation is on and the bypass off before the first note, so the two run in opposite
    // phase and the bypass is 1 - expected.
    for (float expected : {0.0f, 1.0f, 0.0f}) {
        m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 60, 100));
        m_Engine.OnMidiEvent(MIDI_EVENT_NOTE, MidiMsg(kNoteCh1, 61, 100));
        // Read right after the event with no pause: a value from before the command would make the
        // next toggle go the wrong way.
        EXPECT_EQ(m_Engine.GetPropertyValue(1, 0, PROP_MOD_ENABLE), expected);
        EXPECT_EQ(m_Engine.GetPropertyValue(TARGET_BYPASS, 0, 0), 1 - expected);
    }
    EXPECT_FLOAT_EQ(m_Engine.GetPropertyValue(1, 0, PROP_MOD_FREQ), 2);
    // Stops the stages while the rig still exists, ahead of its destruction.
    ASSERT_TRUE(m_Engine.Run(false));
}

}  // namespace
