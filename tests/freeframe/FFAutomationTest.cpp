// Parameter automation of the FreeFrame stage: the command ring between the user-interface
// thread and a running stage thread, the direct form while the thread is parked, the
// oscillators that modulate parameters frame by frame, the values reported for the frame on
// screen, and the stored forms of a stage. The plugin is the ParamLog test plugin, which shows
// in every frame the value of its parameter 0 and logs every value it is given.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "FFStageRig.h"

namespace {

constexpr int kValue = 0, kOther = 1;  // ParamLog's parameters

// The ramp the oscillator makes from phase start at 1 Hz and 25 frames per second.
float Ramp(double start, int frame)
{
    return static_cast<float>(std::fmod(start + frame / 25.0, 1.0));
}

// Sets up parameter 0 of stage to ramp up at 1 Hz from phase start.
void StartRamp(CFFPluginEx& stage, float start, float rangeStart = -1, float rangeEnd = -1)
{
    ASSERT_TRUE(stage.SetModWave(kValue, COscillator::WAVE_RAMP_UP));
    ASSERT_TRUE(stage.SetModRange(kValue, rangeStart, rangeEnd));
    ASSERT_TRUE(stage.SetValue(kValue, start));
    ASSERT_TRUE(stage.SetModFreq(kValue, 1));
}

class FFAutomation : public testing::Test {
protected:
    void SetUp() override
    {
        m_Stage = m_Rig.Add(TestPluginPath("ParamLog"));
        ASSERT_TRUE(m_Stage);
    }
    const CFFParm& Parm(int i) const { return m_Stage->GetParms()[static_cast<size_t>(i)]; }

    CStageRig m_Rig;
    CFFPluginEx* m_Stage = nullptr;
};

// ---- The command ring ------------------------------------------------------------------------

// Holds the stage thread once: at the start of its next loop, before it takes any command,
// or in its next frame.
class CHeldStage : public CFFPluginEx {
public:
    void HoldNextLoop() { m_HoldLoop = true; }
    void HoldNextFrame() { m_HoldFrame = true; }
    bool WaitHeld() { return m_Held.Wait(10000) == WAIT_OBJECT_0; }
    void Release() { m_Release.Set(); }

protected:
    bool Work() override
    {
        Hold(m_HoldLoop);
        return CFFPluginEx::Work();
    }
    void ProcessFrame(uint8_t* pixels, uint32_t order) override
    {
        Hold(m_HoldFrame);
        CFFPluginEx::ProcessFrame(pixels, order);
    }

private:
    void Hold(std::atomic<bool>& armed)
    {
        if (!armed.exchange(false)) return;
        m_Held.Set();
        m_Release.Wait();
    }

    std::atomic<bool> m_HoldLoop{false};
    std::atomic<bool> m_HoldFrame{false};
    WEvent m_Held{true, false};
    WEvent m_Release{true, false};
};

TEST(FFCommandRing, The65thCommandIsRefusedAndTheFirst64RunInOrder)
{
    CStageRig rig;
    auto* stage = rig.Add<CHeldStage>(TestPluginPath("ParamLog"));
    ASSERT_TRUE(stage);
    ASSERT_TRUE(rig.Engine.Run(true));
    stage->HoldNextLoop();
    ASSERT_TRUE(stage->WaitHeld());
    std::vector<float> posted;
    for (int k = 0; k < CCommandRing::CAPACITY; k++) {
        posted.push_back(k / 64.0f);
        ASSERT_TRUE(stage->SetValue(kValue, posted.back())) << k;
    }
    EXPECT_FALSE(stage->SetValue(kValue, 0.99f));
    EXPECT_FALSE(stage->SyncCommands()) << "a waiting command is refused at once, not timed out";
    // The thread takes every pending command before it can park in its frame.
    stage->Release();
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_EQ(LoggedValues(stage->GetInstance()), posted);
    EXPECT_EQ(stage->GetParms()[kValue].m_Value, posted.back());
}

// A command posted while the thread was busy with a frame, and left in the ring when the
// engine stopped, comes before the changes made at once while the thread is parked.
TEST(FFCommandRing, CommandLeftPendingAtAStopKeepsItsPlaceBeforeLaterChanges)
{
    CStageRig rig;
    auto* stage = rig.Add<CHeldStage>(TestPluginPath("ParamLog"));
    ASSERT_TRUE(stage);
    ASSERT_TRUE(rig.Engine.Run(true));
    stage->HoldNextFrame();
    ASSERT_TRUE(stage->WaitHeld());  // past its commands for this frame
    ASSERT_TRUE(stage->SetValue(kValue, 0.3f));
    // The stop asks the thread to park; let go, it parks at once in its frame.
    bool stopped = false;
    std::thread stopper([&] { stopped = rig.Engine.Run(false); });
    while (!stage->IsPauseRequested()) std::this_thread::yield();
    stage->Release();
    stopper.join();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stage->GetParms()[kValue].m_Value, 0.5f) << "the command is still pending";
    ASSERT_TRUE(stage->SetValue(kValue, 0.7f));
    EXPECT_EQ(LoggedValues(stage->GetInstance()), (std::vector<float>{0.3f, 0.7f}));
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(stage->SyncCommands());
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_EQ(stage->GetParms()[kValue].m_Value, 0.7f);
    EXPECT_EQ(LoggedValues(stage->GetInstance()), (std::vector<float>{0.3f, 0.7f}));
}

TEST_F(FFAutomation, PauseAtCommandParksTheStageWhileTheEngineRuns)
{
    EXPECT_TRUE(m_Stage->PauseAtCommand()) << "a parked stage is already at a command boundary";
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    ASSERT_TRUE(m_Rig.Sink.WaitFrames(5));
    ASSERT_TRUE(m_Stage->PauseAtCommand());
    EXPECT_FALSE(m_Stage->IsRunning());
    EXPECT_TRUE(m_Rig.Engine.IsRunning());
    // Parked, the stage takes a change at once on this thread.
    ASSERT_TRUE(m_Stage->SetValue(kOther, 0.75f));
    EXPECT_EQ(FF_ResultFloat(m_Stage->GetInstance().GetParam(kOther)), 0.75f);
    ASSERT_TRUE(m_Stage->CWorkerThread::Run(true));
    ASSERT_TRUE(m_Stage->SetValue(kValue, 0.25f));
    ASSERT_TRUE(m_Stage->SyncCommands());
    ASSERT_TRUE(m_Rig.Sink.WaitFrames(5)) << "the stage makes frames again";
    ASSERT_TRUE(m_Rig.Engine.Run(false));
    EXPECT_EQ(m_Rig.ShownValues().back(), 0.25f);
}

// A clip path request that timed out is answered while the next one waits. That late answer
// must neither end the next request before its own answer nor write the text it reads.
// ReelixSlow takes 0.3 s for a path beginning with "slow/" and requests wait 0.2 s, so the late
// answer comes while the next request waits, and that request's own answer after it.
TEST(FFRequests, LateAnswerToATimedOutRequestCannotEndTheNextOne)
{
    CStageRig rig;
    CFFPluginEx* clip = rig.Add(TestPluginPath("ReelixSlow"));
    ASSERT_TRUE(clip && clip->IsClipPlayer());
    ASSERT_TRUE(clip->SetClipPath("/clips/a.avi"));
    ASSERT_STREQ(clip->GetClipPath(), "/clips/a.avi");
    rig.Engine.SetFrameTimeout(200);
    ASSERT_TRUE(rig.Engine.Run(true));
    EXPECT_FALSE(clip->SetClipPath("slow/b.avi"));
    const char* path = clip->GetClipPath();
    EXPECT_EQ(path, nullptr) << "ended by the late answer, reading '" << path << "'";

    rig.Engine.SetFrameTimeout(5000);
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_STREQ(clip->GetClipPath(), "slow/b.avi") << "the request was under way when it was given up on";
    EXPECT_TRUE(clip->SetClipPath("/clips/c.avi"));
    EXPECT_STREQ(clip->GetClipPath(), "/clips/c.avi");
}

// ---- Modulation ------------------------------------------------------------------------------

TEST(FFParm, ModulationCoversItsRangeInTheDirectionItRuns)
{
    const struct {
        float start, end;
        float expected[4];  // at phases 0, 0.25, 0.5, 0.75 of a ramp up
    } cases[] = {
        {-1, -1, {0, 0.25f, 0.5f, 0.75f}},
        {0.2f, 0.6f, {0.2f, 0.3f, 0.4f, 0.5f}},
        {0.6f, 0.2f, {0.6f, 0.5f, 0.4f, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.start << " to " << c.end);
        CFFParm parm;
        parm.m_Osc.m_Rate = 25;
        parm.m_Osc.m_Waveform = COscillator::WAVE_RAMP_UP;
        parm.SetModFreq(1, 1);
        parm.SetModRange(c.start, c.end);
        for (int i = 0; i < 4; i++) {
            parm.SetModPhase(i * 0.25f);
            EXPECT_NEAR(parm.m_Value, c.expected[i], 1e-6) << "phase " << i * 0.25;
        }
    }
}

// A value set on a modulated parameter moves the oscillator to where it makes that value.
TEST(FFParm, ValueSetsThePhaseWithinTheRange)
{
    const struct {
        float start, end, value, phase;
    } cases[] = {
        {0.2f, 0.6f, 0.4f, 0.5f},
        {0.2f, 0.6f, 0.8f, 1.0f},  // clamped: taken as 0.6
        {0.2f, 0.6f, 0.1f, 0.0f},  // clamped: taken as 0.2
        {0.6f, 0.2f, 0.4f, 0.5f},  // a downward range maps its values, too
        {0.6f, 0.2f, 0.5f, 0.25f},
        {-1, -1, 0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.start << " to " << c.end << ", value " << c.value);
        CFFParm parm;
        parm.m_Osc.m_Rate = 25;
        parm.m_Osc.m_Waveform = COscillator::WAVE_RAMP_UP;
        parm.SetModRange(c.start, c.end);
        parm.SetModFreq(1, 1);
        parm.SetValue(c.value);
        EXPECT_EQ(parm.m_Value, c.value);
        EXPECT_NEAR(parm.m_Osc.m_Time, c.phase * 25, 1e-4);
    }
}

TEST_F(FFAutomation, RampAt25FpsReachesThePluginFrameByFrameAcrossAStopAndStart)
{
    StartRamp(*m_Stage, 0);
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    ASSERT_TRUE(m_Rig.Sink.WaitFrames(40));
    // Frames made but never shown are dropped by the stop, and so are their oscillator steps.
    ASSERT_TRUE(m_Rig.Engine.CEngine::Run(false));
    m_Stage->RewindOscillators();
    const size_t firstRun = m_Rig.Sink.Stamps().size();
    ASSERT_TRUE(m_Rig.RunFrames(40));
    const std::vector<float> shown = m_Rig.ShownValues();
    ASSERT_GT(shown.size(), firstRun);
    for (size_t k = 0; k < shown.size(); k++)
        ASSERT_TRUE(NearOnRamp(shown[k], Ramp(0, int(k)))) << "frame " << k << ": " << shown[k];
}

// Sourcelet in the last slot uses no input, so the stage before it never runs.
TEST_F(FFAutomation, StageLeftOutOfTheGraphKeepsItsOscillatorsAtAStop)
{
    ASSERT_TRUE(m_Rig.Add(PluginPath("Sourcelet")));
    StartRamp(*m_Stage, 0.5f);
    const double time = Parm(kValue).m_Osc.m_Time;
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    ASSERT_TRUE(m_Rig.Sink.WaitFrames(20));
    ASSERT_TRUE(m_Rig.Engine.CEngine::Run(false));
    m_Stage->RewindOscillators();
    EXPECT_FALSE(m_Stage->InGraph());
    EXPECT_EQ(Parm(kValue).m_Osc.m_Time, time);
}

TEST_F(FFAutomation, ValueSetOnARampInARangeIsSentAgainAndTheRampContinuesUpward)
{
    StartRamp(*m_Stage, 0.3f, 0.2f, 0.6f);
    ASSERT_TRUE(m_Stage->SetValue(kValue, 0.4f));
    ASSERT_TRUE(m_Rig.RunFrames(10));
    const std::vector<float> shown = m_Rig.ShownValues();
    for (int k = 0; k < 10; k++) EXPECT_NEAR(shown[size_t(k)], 0.4f + 0.4f * k / 25, 1e-5) << "frame " << k;
}

TEST_F(FFAutomation, FrequencyZeroStopsModulationWhereItIsAndRestartsFromThere)
{
    StartRamp(*m_Stage, 0);
    ASSERT_TRUE(m_Rig.RunFrames(10));
    const float held = Parm(kValue).m_Value;
    ASSERT_TRUE(m_Stage->SetModFreq(kValue, 0));
    EXPECT_FALSE(Parm(kValue).m_Modulating);
    EXPECT_EQ(Parm(kValue).m_Value, held);
    size_t from = m_Rig.Sink.Stamps().size();
    ASSERT_TRUE(m_Rig.RunFrames(10));
    std::vector<float> shown = m_Rig.ShownValues();
    for (size_t k = from; k < shown.size(); k++) ASSERT_EQ(shown[k], held) << "frame " << k;

    ASSERT_TRUE(m_Stage->SetModFreq(kValue, 1));
    from = shown.size();
    ASSERT_TRUE(m_Rig.RunFrames(10));
    shown = m_Rig.ShownValues();
    for (int k = 0; k < 10; k++)
        ASSERT_TRUE(NearOnRamp(shown[from + size_t(k)], Ramp(held, k))) << "frame " << k;
}

TEST_F(FFAutomation, EngineSettingsReachEveryOscillatorAndKeepItsPhase)
{
    const float freq[] = {1, 0.5f}, phase[] = {0.3f, 0.7f};
    for (int i : {kValue, kOther}) {
        ASSERT_TRUE(m_Stage->SetModFreq(i, freq[i]));
        ASSERT_TRUE(m_Stage->SetModPhase(i, phase[i]));
    }
    m_Rig.Engine.StoreMasterSpeed(2);
    ASSERT_TRUE(m_Stage->ApplyMasterSpeed());
    for (int i : {kValue, kOther}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Parm(i).m_ModFreq, freq[i]);
        EXPECT_EQ(Parm(i).m_Osc.m_Freq, 2 * freq[i]);
        EXPECT_NEAR(Parm(i).m_Osc.GetPhase(), phase[i], 1e-6);
    }
    // A master speed of 0 stops modulation; back at speed it continues from the value.
    m_Rig.Engine.StoreMasterSpeed(0);
    ASSERT_TRUE(m_Stage->ApplyMasterSpeed());
    EXPECT_FALSE(Parm(kValue).m_Modulating);
    const float held = Parm(kValue).m_Value;
    m_Rig.Engine.StoreMasterSpeed(1);
    ASSERT_TRUE(m_Stage->ApplyMasterSpeed());
    EXPECT_TRUE(Parm(kValue).m_Modulating);
    CFFParm next = Parm(kValue);
    next.ModulatedValue();
    EXPECT_NEAR(next.m_Value, held, 1e-6);

    ASSERT_TRUE(m_Rig.Engine.SetFrameRate(50));
    ASSERT_TRUE(m_Stage->ApplyFrameRate());
    for (int i : {kValue, kOther}) EXPECT_EQ(Parm(i).m_Osc.m_Rate, 50);
}

TEST_F(FFAutomation, BypassedStageStillAdvancesItsOscillatorsAndSendsValues)
{
    m_Stage->SetBypass(true);
    StartRamp(*m_Stage, 0);
    ASSERT_TRUE(m_Rig.RunFrames(30));
    for (float shown : m_Rig.ShownValues()) ASSERT_EQ(shown, 0.0f) << "a bypassed stage passes blank frames";
    const std::vector<float> sent = LoggedValues(m_Stage->GetInstance());
    ASSERT_GE(sent.size(), 31u) << "the value set, then one per frame";
    EXPECT_EQ(sent[0], 0.0f);
    for (size_t k = 1; k < sent.size(); k++) ASSERT_TRUE(NearOnRamp(sent[k], Ramp(0, int(k) - 1))) << k;
}

// Each stage thread seeds its own generator when it starts: stages made with the same seed
// draw the same random values, whatever the other threads draw.
TEST_F(FFAutomation, RandomModulationRepeatsWithTheSeed)
{
    m_Rig.Engine.SetRandSeed(12345);
    CFFPluginEx* seeded[] = {m_Rig.Add(TestPluginPath("ParamLog")), m_Rig.Add(TestPluginPath("ParamLog"))};
    for (CFFPluginEx* stage : {m_Stage, seeded[0], seeded[1]}) {
        ASSERT_TRUE(stage);
        ASSERT_TRUE(stage->SetModWave(kValue, COscillator::WAVE_RANDOM));
        ASSERT_TRUE(stage->SetModFreq(kValue, 5));  // a new value every fifth frame
    }
    ASSERT_TRUE(m_Rig.RunFrames(40));
    std::vector<float> sent[3];
    for (int i = 0; i < 3; i++) sent[i] = LoggedValues((i ? seeded[i - 1] : m_Stage)->GetInstance());
    const size_t n = std::min({sent[0].size(), sent[1].size(), sent[2].size()});
    ASSERT_GE(n, 40u);
    for (auto& s : sent) s.resize(n);
    EXPECT_EQ(sent[1], sent[2]);
    EXPECT_NE(sent[0], sent[1]);
}

// The engine asks every stage for the values of the frame on screen: the frames made since,
// and the step of the frame in the making, are taken back.
TEST_F(FFAutomation, ModValuesAreThoseOfTheFrameOnScreen)
{
    StartRamp(*m_Stage, 0);
    CFFPlugInfo::tagFFPARM_INFO out[2] = {};
    out[kOther].Value = 123;
    auto ask = [&](uint32_t frame) {
        CRequestGate& requests = m_Rig.Engine.GetRequests();
        const uint32_t request = requests.Open(1);
        EXPECT_TRUE(m_Stage->PostGetModValues(frame, out, request));
        EXPECT_TRUE(requests.Wait(10000));
        EXPECT_TRUE(requests.Close());
        return out[kValue].Value;
    };
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    ASSERT_TRUE(m_Rig.Sink.WaitFrames(20));
    const uint32_t running = m_Rig.Renderer.GetFrameCount();
    const float whileRunning = ask(running);
    ASSERT_TRUE(m_Rig.Engine.Pause(true));
    const uint32_t paused = m_Rig.Renderer.GetFrameCount();
    const float whilePaused = ask(paused);
    ASSERT_TRUE(m_Rig.Engine.Pause(false));
    ASSERT_TRUE(m_Rig.Sink.WaitFrames(20));
    ASSERT_TRUE(m_Rig.Engine.CEngine::Run(false));
    m_Stage->RewindOscillators();
    const uint32_t stopped = m_Rig.Renderer.GetFrameCount();
    const float whileStopped = ask(stopped);

    const std::vector<float> shown = m_Rig.ShownValues();
    ASSERT_EQ(shown.size(), stopped);
    EXPECT_EQ(whileRunning, shown[running - 1]);
    EXPECT_EQ(whilePaused, shown[paused - 1]);
    EXPECT_EQ(whileStopped, shown[stopped - 1]);
    EXPECT_EQ(out[kOther].Value, 123) << "a parameter without modulation is left as it is";
    EXPECT_EQ(m_Rig.Engine.GetRequests().GetPendingCount(), 0);
}

// A stage that answers a request the engine gave up on must neither end the next request
// early nor write into the values the engine is about to read.
TEST_F(FFAutomation, AnswerToAClosedModRequestCountsForNothing)
{
    StartRamp(*m_Stage, 0);
    CFFPlugInfo::tagFFPARM_INFO out[2] = {};
    out[kValue].Value = -1;
    CRequestGate& requests = m_Rig.Engine.GetRequests();
    const uint32_t late = requests.Open(1);
    EXPECT_FALSE(requests.Close());
    const uint32_t open = requests.Open(1);
    ASSERT_TRUE(m_Stage->PostGetModValues(0, out, late));  // stopped: carried out at once
    EXPECT_FALSE(requests.Wait(0));
    EXPECT_EQ(requests.GetPendingCount(), 1);
    EXPECT_EQ(out[kValue].Value, -1);
    ASSERT_TRUE(m_Stage->PostGetModValues(0, out, open));
    EXPECT_TRUE(requests.Wait(0));
    EXPECT_EQ(requests.GetPendingCount(), 0);
    EXPECT_NE(out[kValue].Value, -1);
    EXPECT_TRUE(requests.Close());
}

// ---- Stored forms ----------------------------------------------------------------------------

CFFPlugInfo::tagFFPARM_INFO StoredParm(float value, float rangeStart, float rangeEnd, int wave, float freq,
                                        uint8_t midiCtrl)
{
    CFFPlugInfo::tagFFPARM_INFO p;
    p.Value = value;
    p.RangeStart = rangeStart;
    p.RangeEnd = rangeEnd;
    p.ModEnable = 1;
    p.ModWave = static_cast<int16_t>(wave);
    p.ModFreq = freq;
    p.ModPulseWidth = 0.25f;
    for (auto& m : p.Midi) m = {0.5f, MIDI_EVENT_CTRL, 2, midiCtrl};
    return p;
}

TEST_F(FFAutomation, StoredStageComesBackAsItWasGivenAndExtraParametersAreIgnored)
{
    CFFPlugInfo info;
    info.m_Path = m_Stage->GetPath();
    info.m_Bypass = true;
    info.m_BypassMidi = {1, MIDI_EVENT_NOTE, 3, 60};
    info.m_Parm = {StoredParm(0.3f, 0.2f, 0.6f, COscillator::WAVE_SINE, 0.5f, 7),
                   StoredParm(0.9f, -1, -1, COscillator::WAVE_PULSE, 0, 8),
                   StoredParm(0.1f, -1, -1, 0, 2, 9), StoredParm(0.2f, -1, -1, 0, 3, 10)};
    ASSERT_TRUE(m_Stage->SetInfo(info));
    EXPECT_EQ(FF_ResultFloat(m_Stage->GetInstance().GetParam(kOther)), 0.9f);
    EXPECT_TRUE(Parm(kValue).m_Modulating);
    EXPECT_FALSE(Parm(kOther).m_Modulating);

    CFFPlugInfo got;
    m_Stage->GetInfo(got);
    CFFPlugInfo expected = info;
    expected.m_Parm.SetSize(2);
    EXPECT_EQ(got, expected);

    const std::vector<uint8_t> flat = m_Stage->ExportFlat();
    EXPECT_EQ(flat.size(), 540u + 64 * 2);
    EXPECT_EQ(CFFPluginEx::ImportFlat(flat.data(), flat.size()), expected);
}

TEST_F(FFAutomation, StoredStageAppliedWhileRunningLosesNothingToAFullRing)
{
    CFFPlugInfo info;
    info.m_Path = m_Stage->GetPath();
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    // Far more commands than the ring holds.
    for (int k = 0; k < 40; k++) {
        info.m_Parm = {StoredParm(k / 40.0f, -1, -1, 0, 0, 1), StoredParm(1 - k / 40.0f, -1, -1, 0, 0, 2)};
        ASSERT_TRUE(m_Stage->SetInfo(info)) << k;
    }
    ASSERT_TRUE(m_Stage->SyncCommands());
    CFFPlugInfo got;
    m_Stage->GetInfo(got);
    ASSERT_TRUE(m_Rig.Engine.Run(false));
    EXPECT_EQ(got, info);
}

}  // namespace
