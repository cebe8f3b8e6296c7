// Metaparameters: the list operations that keep the stored indices
// consistent, and the engine side that applies, binds and retargets them.
#include <gtest/gtest.h>

#include "control/Metaparm.h"
#include "control/MidiEngineRig.h"

namespace {

CMetaparm Named(const char* name, int slot = tagMETAPARM_BASE_INFO_V1::NO_TARGET, int parm = 0, int prop = 0)
{
    CMetaparm mp;
    mp.m_Name = name;
    mp.Slot = slot;
    mp.Parm = parm;
    mp.Prop = prop;
    return mp;
}

// Names of the list, each with its master index and slaves, as one text.
std::string Layout(const CMetaparmArray& list)
{
    // The marks are ^ for the master, < for a slave and -> for a driven metaparameter. An unnamed
    // entry still adds its space, so it shows up in the text.
    std::string s;
    for (const CMetaparm& mp : list) {
        s += mp.m_Name;
        if (mp.m_Master >= 0) s += "^" + std::to_string(mp.m_Master);
        for (int32_t v : mp.m_Slave) s += "<" + std::to_string(v);
        if (mp.Slot == TARGET_METAPARM) s += "->" + std::to_string(mp.Parm);
        s += " ";
    }
    return s;
}

// a b c d e, with b the master of d and e, and e driving c.
CMetaparmArray Sample()
{
    // The entries must exist before AddSlave, which takes indices: 1 is b, 3 and 4 are d and e.
    // The 2 given to e is the index of c.
    CMetaparmArray list = {Named("a"), Named("b"), Named("c"), Named("d"), Named("e", TARGET_METAPARM, 2)};
    AddSlave(list, 1, 3);
    AddSlave(list, 1, 4);
    return list;
}

TEST(MetaparmList, OperationsKeepStoredIndicesConsistent)
{
    // Layout is the text expected after Edit. Moving b from 1 to 4 gives a c d e b: c is now 1, so
    // e drives 1, and d and e sit at 2 and 3 under master 4. Deleting a master frees its members,
    // and deleting c clears the target of e. The last case lists slaves 3 and 9 for master 3;
    // neither a master itself nor an index past the end becomes a slave, which leaves d<4.
    const struct {
        const char* Name;
        void (*Edit)(CMetaparmArray&);
        const char* Layout;
    } cases[] = {
        {"sample", [](CMetaparmArray&) {}, "a b<3<4 c d^1 e^1->2 "},
        {"insert", [](CMetaparmArray& l) { InsertMetaparm(l, 1, Named("x")); }, "a x b<4<5 c d^2 e^2->3 "},
        {"insert at end", [](CMetaparmArray& l) { InsertMetaparm(l, 5, Named("x")); }, "a b<3<4 c d^1 e^1->2 x "},
        {"delete before", [](CMetaparmArray& l) { DeleteMetaparm(l, 0); }, "b<2<3 c d^0 e^0->1 "},
        {"delete member", [](CMetaparmArray& l) { DeleteMetaparm(l, 3); }, "a b<3 c e^1->2 "},
        {"delete master", [](CMetaparmArray& l) { DeleteMetaparm(l, 1); }, "a c d e->1 "},
        {"delete driven", [](CMetaparmArray& l) { DeleteMetaparm(l, 2); }, "a b<2<3 d^1 e^1 "},
        {"move down", [](CMetaparmArray& l) { MoveMetaparm(l, 1, 4); }, "a c d^4 e^4->1 b<2<3 "},
        {"move up", [](CMetaparmArray& l) { MoveMetaparm(l, 4, 0); }, "e^2->3 a b<4<0 c d^2 "},
        {"ungroup member", [](CMetaparmArray& l) { Ungroup(l, 3); }, "a b<4 c d e^1->2 "},
        {"ungroup group", [](CMetaparmArray& l) { UngroupGroup(l, 4); }, "a b c d e->2 "},
        {"reset master", [](CMetaparmArray& l) { ResetMetaparm(l, 1); }, "a  c d e->2 "},
        {"set groups", [](CMetaparmArray& l) { SetGroups(l, {{0, {2}}, {3, {4, 3, 9}}}); }, "a<2 b c^0 d<4 e^3->2 "},
    };
    for (const auto& c : cases) {
        // A fresh sample per case, so the edits don't add up.
        CMetaparmArray list = Sample();
        c.Edit(list);
        EXPECT_EQ(Layout(list), c.Layout) << c.Name;
    }
}

TEST(MetaparmList, GroupsAreReadFromEitherEnd)
{
    const CMetaparmArray list = Sample();
    // A master counts as its own master, so 1 gives 1 just as its member 4 does; an entry without
    // a group gives -1.
    EXPECT_EQ(GetMaster(list, 1), 1);
    EXPECT_EQ(GetMaster(list, 4), 1);
    EXPECT_EQ(GetMaster(list, 0), -1);
    EXPECT_EQ(GetMasterName(list, 3), "b");
    EXPECT_EQ(GetMasterName(list, 2), "");
    CMetaparmGroup g;
    GetGroup(list, 3, g);
    EXPECT_EQ(g, (CMetaparmGroup{1, {3, 4}}));
    CArrayEx<CMetaparmGroup> groups;
    GetGroups(list, groups);
    EXPECT_EQ(groups, (CArrayEx<CMetaparmGroup>{{1, {3, 4}}}));
    // The copy already holds the group, so equality also shows that SetGroups replaces the old
    // links instead of adding the slaves twice.
    CMetaparmArray copy = list;
    SetGroups(copy, groups);
    EXPECT_EQ(copy, list);
}

class MetaparmTest : public testing::Test {
protected:
    // These take slots 0 to 2; a later Load appends from slot 3.
    void SetUp() override { m_Rig.Load({"Sourcelet", "Blur", "Crossfade"}); }
    int Add(CMetaparm mp)
    {
        const int i = m_Engine.GetMetaparms().Add(mp);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and doesn't
        // compile in a method that returns int.
        EXPECT_TRUE(m_Engine.BindMetaparm(i));
        return i;
    }

    CMidiEngineRig m_Rig;
    CMidiEngine& m_Engine = m_Rig.Engine;
};

TEST_F(MetaparmTest, RangeMapsTheValueOntoTheTarget)
{
    // The target gets Start + Value * (End - Start), so a Start above End inverts: 0.6 + 0.75 *
    // (0.2 - 0.6) = 0.3. A waveform comes from eight equal bands: 0.49 * 8 = 3.92 gives 3, and a
    // value of 1 stays in the last band, 7. Enable switches at one half, so 0.4 is off.
    const struct {
        int Prop;
        float Start, End, Value;
        float Result;
    } cases[] = {
        {PROP_VALUE, 0.2f, 0.6f, 0.5f, 0.4f},    {PROP_VALUE, 0.6f, 0.2f, 0.5f, 0.4f},
        {PROP_VALUE, 0.6f, 0.2f, 0.75f, 0.3f},   {PROP_VALUE, 0, 2, 1, 1},  // clamped
        {PROP_MOD_WAVE, 0, 1, 1, 7},             {PROP_MOD_WAVE, 0, 1, 0.49f, 3},
        {PROP_MOD_FREQ, 0, 10, 0.25f, 2.5f},     {PROP_MOD_FREQ, 0, 10, 1, 10},  // not clamped
        {PROP_MOD_PULSE_WIDTH, 0, 1, 0.3f, 0.3f}, {PROP_MOD_ENABLE, 0, 1, 0.4f, 0},
    };
    for (const auto& c : cases) {
        CMetaparm mp = Named("m", 1, 0, c.Prop);
        mp.RangeStart = c.Start;
        mp.RangeEnd = c.End;
        // Metaparameters of earlier cases stay in the list on the same stage, but they aren't set
        // again and don't disturb the result.
        const int i = Add(mp);
        m_Engine.SetMetaparmValue(i, c.Value);
        const CFFParm& p = m_Rig.Parm(1);
        // Indexed by the property number, so the order here must match the PROP_ constants.
        const float got[] = {p.GetValue(), p.m_ModEnable ? 1.0f : 0.0f, float(p.m_Osc.m_Waveform), p.m_ModFreq,
                             float(p.m_Osc.m_PulseWidth)};
        EXPECT_NEAR(got[c.Prop], c.Result, 1e-6) << "property " << c.Prop << " value " << c.Value;
    }
}

TEST_F(MetaparmTest, GroupMasterPassesItsValueOnThroughEachMembersRange)
{
    // With the master at 0.3, a passes 0.3 through, b runs from 1 down to 0 and gives 0.7, and c
    // ends at 0.5 and gives 0.15.
    CMetaparm a = Named("a", 0), b = Named("b", 1), c = Named("c", 2);
    b.RangeStart = 1;
    b.RangeEnd = 0;
    c.RangeEnd = 0.5f;
    Add(a), Add(b), Add(c);
    AddSlave(m_Engine.GetMetaparms(), 0, 1);
    AddSlave(m_Engine.GetMetaparms(), 0, 2);
    m_Engine.SetMetaparmValue(0, 0.3f);
    EXPECT_FLOAT_EQ(m_Rig.Parm(0).GetValue(), 0.3f);
    EXPECT_FLOAT_EQ(m_Rig.Parm(1).GetValue(), 0.7f);
    EXPECT_FLOAT_EQ(m_Rig.Parm(2).GetValue(), 0.15f);
    // Members store the master's plain value; their ranges apply only on the way to the target.
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(m_Rig.Metaparm(i).Value, 0.3f);
}

TEST_F(MetaparmTest, MetaparameterDrivesAnotherThroughItsRange)
{
    // The fillers take indices 0 to 3, so the target lands at 4, the index the driver names.
    for (int i = 0; i < 4; i++) Add(Named("filler"));
    CMetaparm target = Named("four", 2);
    target.RangeEnd = 0.5f;
    Add(target);
    CMetaparm driver = Named("driver", TARGET_METAPARM, 4);
    driver.RangeStart = 0.2f;
    driver.RangeEnd = 1;
    const int d = Add(driver);
    // The driver gives 0.2 + 0.5 * 0.8 = 0.6, which the target stores and scales by its own range
    // to 0.3.
    m_Engine.SetMetaparmValue(d, 0.5f);
    EXPECT_FLOAT_EQ(m_Rig.Metaparm(4).Value, 0.6f);
    EXPECT_FLOAT_EQ(m_Rig.Parm(2).GetValue(), 0.3f);
    // A chain that leads back into itself ends where it started.
    m_Rig.Metaparm(4) = Named("loop", TARGET_METAPARM, d);
    // The driver hands on 0.2 + 0.25 * 0.8 = 0.4. The loop entry points back at the driver, whose
    // value must stay 0.25 and not become 0.4.
    m_Engine.SetMetaparmValue(d, 0.25f);
    EXPECT_FLOAT_EQ(m_Rig.Metaparm(4).Value, 0.4f);
    EXPECT_FLOAT_EQ(m_Rig.Metaparm(d).Value, 0.25f);
    // A metaparameter that is its own slave is the shortest loop; setting it must end as well.
    AddSlave(m_Engine.GetMetaparms(), d, d);
    m_Engine.SetMetaparmValue(d, 0.5f);
    EXPECT_FLOAT_EQ(m_Rig.Metaparm(d).Value, 0.5f);
}

TEST_F(MetaparmTest, MetaparametersFollowTheirStagesAndVanishWithThem)
{
    m_Rig.Load({"Blur", "", "Invert"});  // slots 3, 4 (empty) and 5
    Add(Named("p2", 2));                    // 0
    Add(Named("bypass2", TARGET_BYPASS, 2)); // 1
    Add(Named("p1", 1));                    // 2, master of 3 and 4
    Add(Named("speed", TARGET_MISC, MISC_MASTER_SPEED));
    Add(Named("drives2", TARGET_METAPARM, 2));
    Add(Named("", 2));                      // unused: not followed
    AddSlave(m_Engine.GetMetaparms(), 2, 3);
    AddSlave(m_Engine.GetMetaparms(), 2, 4);
    // The stage from slot 2 goes to 5 and those in 3 to 5 move down by one. A bypass target keeps
    // its stage number in Parm, not in Slot, so that field changes.
    ASSERT_TRUE(m_Engine.MovePlugin(2, 5));
    EXPECT_EQ(m_Rig.Metaparm(0).Slot, 5);
    EXPECT_EQ(m_Rig.Metaparm(1).Parm, 5);
    EXPECT_EQ(m_Rig.Metaparm(2).Slot, 1);
    EXPECT_EQ(m_Rig.Metaparm(5).Slot, 2);

    // Entries 0 and 1 belonged to this stage and go. The master p1 drops from 2 to 0, and its
    // slave links, the back links and the target of drives2 are renumbered with it.
    ASSERT_TRUE(m_Engine.DeletePlugin(5));
    EXPECT_EQ(Layout(m_Engine.GetMetaparms()), "p1<1<2 speed^0 drives2^0->0  ");
    EXPECT_EQ(m_Rig.Metaparm(3).Slot, 2);  // the unnamed one stays as it was
    // Every stage moves up by one, so p1 goes from slot 1 to 2.
    ASSERT_TRUE(m_Engine.InsertEmpty(0));
    EXPECT_EQ(m_Rig.Metaparm(0).Slot, 2);
    // A MIDI assignment of a shifted metaparameter follows it.
    ASSERT_TRUE(m_Engine.AssignMidi(TARGET_METAPARM, 1, 0, {1, MIDI_EVENT_CTRL, 0, 9}));
    // Inserting p0 pushes speed from index 1 to 2. Unloading the stage of p0 removes p0 again and
    // brings speed back to 1.
    InsertMetaparm(m_Engine.GetMetaparms(), 0, Named("p0", 1));
    ASSERT_TRUE(m_Engine.BindMetaparm(0));
    ASSERT_TRUE(m_Engine.UnloadPlugin(1));  // slot 1 held the first Sourcelet
    CMidiAssign t;
    ASSERT_TRUE(m_Engine.FindMidiTarget(MIDI_EVENT_CTRL, 0, 9, t));
    EXPECT_EQ(t.m_Slot, TARGET_METAPARM);
    EXPECT_EQ(m_Rig.Metaparm(t.m_Parm).m_Name, "speed");
}

TEST_F(MetaparmTest, BindingSkipsUnusedAndResetsThoseWithoutAStage)
{
    m_Rig.Load({""});  // slot 3
    CMetaparmArray& list = m_Engine.GetMetaparms();
    // Slot 3 is empty and slot 9 doesn't exist, so three of the named entries have no stage; speed
    // needs none.
    list = {Named("", 1), Named("empty", 3), Named("gone", 9), Named("bypass", TARGET_BYPASS, 3),
            Named("speed", TARGET_MISC)};
    for (CMetaparm& mp : list) mp.Serial = m_Rig.Stage(0).GetSerial();  // serials of an earlier run
    EXPECT_FALSE(m_Engine.BindMetaparms());
    EXPECT_EQ(m_Rig.Metaparm(0).Serial, m_Rig.Stage(0).GetSerial());  // unused: left alone
    // The next run-list update deletes the unbound ones instead of moving
    // them to the stage that happens to have their old serial.
    m_Engine.UpdateRunList();
    // The leading space is the unnamed entry, which survives beside speed.
    EXPECT_EQ(Layout(list), " speed ");
    EXPECT_EQ(m_Rig.Metaparm(0).Slot, 1);

    list.Add(Named("empty", 3));
    // Binding a single entry without a stage resets it to the default but leaves it in the list,
    // so the indices after it hold.
    EXPECT_FALSE(m_Engine.BindMetaparm(2));
    EXPECT_EQ(m_Rig.Metaparm(2), CMetaparm());
}

TEST_F(MetaparmTest, CreatedMetaparameterIsNamedAfterItsTarget)
{
    // Sets values that the table can tell from defaults: waveform 6 of 8 reads back as 6 / 8 =
    // 0.75, and the bypass of stage 1 as 1.
    m_Rig.Stage(0).SetModWave(0, 6);
    m_Rig.Stage(1).SetBypass(true);
    const struct {
        int Slot, Index, Prop;
        const char* Name;
        float Value;
    } cases[] = {
        {0, 0, PROP_VALUE, "Ball Speed", 0.5f},
        {0, 0, PROP_MOD_ENABLE, "Ball Speed Mod", 1},
        {0, 0, PROP_MOD_WAVE, "Ball Speed Wave", 0.75f},
        {0, 0, PROP_MOD_FREQ, "Ball Speed Freq", 0},
        {0, 0, PROP_MOD_PULSE_WIDTH, "Ball Speed PW", 0.5f},
        {TARGET_BYPASS, 1, 0, "Blur", 1},
        {TARGET_MISC, MISC_MASTER_SPEED, 0, "Master Speed", 0.75f},
        {TARGET_METAPARM, 1, 0, "Ball Speed Mod", 1},
    };
    // The order of the cases matters: the last one targets metaparameter 1, which the second case
    // created, and takes over its name and value.
    for (const auto& c : cases) {
        const int i = m_Engine.CreateMetaparm(c.Slot, c.Index, c.Prop);
        EXPECT_EQ(m_Rig.Metaparm(i).m_Name, c.Name);
        EXPECT_FLOAT_EQ(m_Rig.Metaparm(i).Value, c.Value) << c.Name;
    }
    // Created metaparameters are already bound; no BindMetaparm call is needed.
    EXPECT_EQ(m_Rig.Metaparm(0).Serial, m_Rig.Stage(0).GetSerial());
}

}  // namespace
