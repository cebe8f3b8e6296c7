/*
 * Runs the engine with real threads: test stages sit in numbered slots, frames pass from a source
 * through queues to the renderer, and a sink records what arrives. CEngineRig bundles engine,
 * renderer and sink, while the two stall tests build the same parts by hand around CStallEngine,
 * which also counts raw stall notifications. Several tests wait for frames at the sink and then
 * pause or stop the engine, so that the state they read no longer changes. Stage callbacks capture
 * locals by reference, so the threads have to be halted before those locals go out of scope.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "FrameAudit.h"
#include "TestStage.h"
#include "engine/Spider.h"
#include "platform/StringTable.h"

TEST(EngineTest, EmptyRunListRunsOnlyTheRendererOnTwoFrames)
{
    CEngineRig rig;
    EXPECT_TRUE(rig.Engine.IsRunning());
    EXPECT_EQ(rig.Engine.GetFrameCount(), 2);
    EXPECT_TRUE(rig.Renderer.IsRunning());
    EXPECT_TRUE(rig.Engine.Run(false));
}

TEST(EngineTest, ChainOfThreeGetsElevenFramesAndDeliversInOrder)
{
    CEngineRig rig;
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src"), CTestStage::Make(rig.Engine, "E1", false),
             CTestStage::Make(rig.Engine, "E2", false)});
    // The pool grows with the chain: 2 frames with no stage, 8 with two (see the dump test) and 11
    // with three, which is 2 + 3 per stage.
    EXPECT_EQ(rig.Engine.GetFrameCount(), 11);
    ASSERT_TRUE(rig.Sink.WaitFrames(200));
    // Pausing parks the threads first, so no frame changes hands while the frames are counted and
    // no stamp is added during the loop below.
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    const auto stamps = rig.Sink.Stamps();
    // Stamp i at position i means that the sink saw every frame from the first one on, with none
    // lost, repeated or out of order.
    for (size_t i = 0; i < stamps.size(); i++) ASSERT_EQ(stamps[i], i);
}

TEST(EngineTest, PoolSizeFollowsTheMemoryLimit)
{
    CEngineRig rig(1000);
    EXPECT_EQ(rig.Engine.GetMaxFrames(), 2147483647) << "frames under 1 KB are not limited";
    rig.Engine.SetFrameSize(320 * 240 * 4);
    // A frame of 320 * 240 * 4 = 307200 bytes is 300 KB, and the default limit is 4096 * 1024 KB,
    // which gives 13981 frames after rounding down.
    EXPECT_EQ(rig.Engine.GetMaxFrames(), 4096 * 1024 / 300);
    rig.Engine.SetFrameMemory(1);
    // One megabyte is 1024 KB, and 1024 / 300 rounds down to 3.
    EXPECT_EQ(rig.Engine.GetMaxFrames(), 3);
    EXPECT_TRUE(rig.Engine.IsRunning()) << "the settings restart a running engine";
}

TEST(EngineTest, UnreachedStageStaysParkedWithoutQueues)
{
    CEngineRig rig;
    auto* lonely = CTestStage::MakeSource(rig.Engine, "Lonely");
    auto* out = CTestStage::MakeSource(rig.Engine, "Out");
    // Out is itself a source, so the path back from the renderer ends there and does not reach
    // slot 0.
    rig.Add({lonely, out});
    ASSERT_TRUE(rig.Sink.WaitFrames(20));
    EXPECT_FALSE(lonely->InGraph());
    EXPECT_FALSE(lonely->IsRunning());
    EXPECT_TRUE(lonely->GetOutputs().IsEmpty());
    // Resuming has to restart only the stages in the graph; a parked stage must not be woken along
    // with them.
    ASSERT_TRUE(rig.Engine.Pause(true));
    ASSERT_TRUE(rig.Engine.Pause(false));
    EXPECT_FALSE(lonely->IsRunning());
    EXPECT_EQ(lonely->m_Made, 0u) << "the parked stage made no frame";
}

TEST(EngineTest, FeedbackLoopsGetAPrerollAndRun)
{
    // A self-loop, and a loop through a later stage.
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* mix = CTestStage::MakeMixer(rig.Engine, "Mix");
    auto* fx = CTestStage::Make(rig.Engine, "Fx", false);
    auto* trail = CTestStage::MakeMixer(rig.Engine, "Trail");
    // The engine is stopped before the edits so that Connect can be called by hand and its result
    // inspected before any frame flows.
    rig.Engine.Run(false);
    rig.Add({src, mix, fx, trail});
    mix->SetInputSource(1, 2);    // from Fx, which comes after it
    trail->SetInputSource(1, 3);  // from itself
    ASSERT_TRUE(rig.Engine.Connect());
    for (CTestStage* loop : {mix, trail}) {
        // A loop input needs frames queued in advance: its stage waits for a frame that can only
        // come after the stage itself has run, so without a preroll neither side could start.
        EXPECT_GE(loop->GetInput(1).Preroll, 1) << loop->GetName();
        EXPECT_FALSE(loop->GetInput(1).IsConnected);
    }
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Sink.WaitFrames(300)) << "the loops deadlocked";
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
}

TEST(EngineTest, DelayCompensationLengthensTheShortPathOfAMixer)
{
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* mix = CTestStage::MakeMixer(rig.Engine, "Mix");
    mix->SetInputSource(1, 0);
    rig.Add({src, CTestStage::Make(rig.Engine, "E1", false), CTestStage::Make(rig.Engine, "E2", false), mix});
    // Input 0 defaults to the slot before, E2, and gets its frames after two stages. Input 1 comes
    // straight from Src, so its queue must hold the frames that are still inside E1 and E2: 1 + 2
    // * 2 = 5.
    EXPECT_EQ(mix->GetInput(0).QueueSize, 1);
    EXPECT_EQ(mix->GetInput(1).QueueSize, 5) << "two stages of delay, two frames each";
    ASSERT_TRUE(rig.Sink.WaitFrames(300));
    EXPECT_EQ(mix->m_OutOfStep, 0);
}

TEST(EngineTest, MixerWithDefaultSourcesGetsEachFrameTwice)
{
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* mix = CTestStage::MakeMixer(rig.Engine, "Mix");
    std::atomic<int> different{0};
    mix->OnCopy = [&](uint8_t** in, uint8_t* out) {
        // The pointers are compared, not the contents: both inputs have to deliver the very same
        // buffer.
        if (in[0] != in[1]) different++;  // each frame should arrive on both inputs
        std::memcpy(out, in[0], 64);
    };
    rig.Add({src, mix});
    // Both inputs are left on the default source, the slot before, so Src has one output per
    // input.
    EXPECT_EQ(src->GetOutputs().GetSize(), 2);
    ASSERT_TRUE(rig.Sink.WaitFrames(100));
    // Stopping also keeps the callback from touching the counter after it is destroyed, since it
    // is declared after the rig and so goes first.
    rig.Engine.Run(false);
    EXPECT_EQ(different.load(), 0);
}

TEST(EngineTest, FanOutCopiesBeforeChangingASharedFrame)
{
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* a = CTestStage::Make(rig.Engine, "A", false);
    auto* b = CTestStage::Make(rig.Engine, "B", false);
    // Three inputs, able to copy, with copy preference 2. Input 0 takes the untouched source
    // frame, and inputs 1 and 2 take the versions changed by A and B.
    auto* mix = CTestStage::Make(rig.Engine, "Mix", false, 3, true, 2);
    std::atomic<int> bad{0};
    a->OnFrame = [](uint8_t* p) { p[4] = 0xAA; };
    b->OnFrame = [&](uint8_t* p) {
        // A nonzero byte here would mean that A wrote into the buffer B was given, instead of into
        // a copy of its own.
        if (p[4] != 0) bad++;
        p[4] = 0xBB;
    };
    mix->OnCopy = [&](uint8_t** in, uint8_t* out) {
        if (in[0][4] != 0 || in[1][4] != 0xAA || in[2][4] != 0xBB) bad++;
        // The three inputs must also stem from the same source frame, so equal stamps are required
        // besides the right marks.
        if (GetStamp(in[0]) != GetStamp(in[1]) || GetStamp(in[0]) != GetStamp(in[2])) bad++;
        std::memcpy(out, in[0], 64);
    };
    a->SetInputSource(0, 0);
    b->SetInputSource(0, 0);
    mix->SetInputSource(0, 0);
    mix->SetInputSource(1, 1);
    mix->SetInputSource(2, 2);
    rig.Add({src, a, b, mix});
    EXPECT_EQ(src->GetOutputs().GetSize(), 3);
    ASSERT_TRUE(rig.Sink.WaitFrames(200));
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    EXPECT_EQ(bad.load(), 0);
}

TEST(EngineTest, CopyPreferenceDecidesTheMode)
{
    CEngineRig rig;
    struct {
        bool canCopy;
        int pref;
        // Preference 1 works in place even where copying is possible; 0, 2 and 3 copy. A stage
        // that cannot copy works in place whatever its preference.
        bool useCopy;
    } cases[] = {{true, 1, false}, {true, 0, true}, {true, 2, true}, {true, 3, true}, {false, 2, false}};
    for (auto& c : cases) {
        auto* p = CTestStage::Make(rig.Engine, "P", false, 1, c.canCopy, c.pref);
        rig.Add({p});
        EXPECT_EQ(p->UsesCopy(), c.useCopy) << "pref " << c.pref;
        rig.Engine.DeleteSlot(0);
    }
}

TEST(EngineTest, MultipleInputsWithoutProcessCopyRefuseToStart)
{
    CEngineRig rig;
    // Two inputs cannot be merged in place, so the engine stays stopped and reports the error code
    // with the name of the offending stage.
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src"), CTestStage::Make(rig.Engine, "NoCopy", false, 2)});
    EXPECT_FALSE(rig.Engine.IsRunning());
    ASSERT_FALSE(rig.Engine.Errors.empty());
    EXPECT_EQ(rig.Engine.Errors.back(), (std::pair<int, std::string>{CEngine::ENGERR_NO_PROCESS_COPY, "NoCopy"}));
}

TEST(EngineTest, SlotEditsRenumberInputSources)
{
    CEngineRig rig;
    std::vector<CTestStage*> s;
    for (int i = 0; i < 6; i++) s.push_back(CTestStage::Make(rig.Engine, "E", false));
    s[4]->SetInputSource(0, 2);
    s[5]->SetInputSource(0, 3);
    rig.Add({s[0], s[1], s[2], s[3], s[4], s[5]});
    ASSERT_TRUE(rig.Engine.DeleteSlot(2));
    // The source was the deleted slot, so the input falls back to -1, the default source. The
    // other input named slot 3, which has moved down to 2.
    EXPECT_EQ(s[4]->GetInput(0).SourceIdx, -1);
    EXPECT_EQ(s[5]->GetInput(0).SourceIdx, 2);

    // Now slots are 0 1 3 4 5; give slot 4 (s5) three inputs' worth of sources.
    CTestStage* m = CTestStage::MakeMixer(rig.Engine, "M", 3);
    m->SetInputSource(0, 1);
    m->SetInputSource(1, 2);
    m->SetInputSource(2, 3);
    // Inserting at an index equal to the slot count, here 5, appends.
    ASSERT_TRUE(rig.Engine.InsertSlot(5, m));
    ASSERT_TRUE(rig.Engine.MoveSlot(1, 3));
    // Moving slot 1 to 3 shifts old slots 2 and 3 down by one, so sources 1, 2, 3 become 3, 1, 2
    // and each input still names the same stage.
    EXPECT_EQ(m->GetInput(0).SourceIdx, 3);
    EXPECT_EQ(m->GetInput(1).SourceIdx, 1);
    EXPECT_EQ(m->GetInput(2).SourceIdx, 2);
    ASSERT_TRUE(rig.Engine.MoveSlot(3, 1));
    EXPECT_EQ(m->GetInput(0).SourceIdx, 1);
    EXPECT_EQ(m->GetInput(1).SourceIdx, 2);

    // Replacing keeps the sources; emptying a slot resets those that named it.
    CTestStage* r = CTestStage::MakeMixer(rig.Engine, "R", 2);
    // R has set no sources of its own; it takes over those of the stage it replaces, for the two
    // inputs it has.
    ASSERT_TRUE(rig.Engine.SetSlot(5, r));
    EXPECT_EQ(r->GetInput(0).SourceIdx, 1);
    EXPECT_EQ(r->GetInput(1).SourceIdx, 2);
    ASSERT_TRUE(rig.Engine.SetSlot(1, nullptr));
    EXPECT_EQ(r->GetInput(0).SourceIdx, -1);
    EXPECT_EQ(rig.Engine.GetPluginName(1), "<INVALID>");
    EXPECT_EQ(rig.Engine.GetPluginName(-1), "<default>");
}

TEST(EngineTest, BadCallsFailAndLeaveTheEngineAsItWas)
{
    CEngineRig rig;
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src")});
    const int frames = rig.Engine.GetFrameCount();
    EXPECT_FALSE(rig.Engine.DeleteSlot(-1));
    EXPECT_FALSE(rig.Engine.DeleteSlot(1));
    // Insertion accepts indexes up to the slot count, so with one slot 1 would append and 2 is out
    // of range.
    EXPECT_FALSE(rig.Engine.InsertSlot(2, nullptr));
    EXPECT_FALSE(rig.Engine.MoveSlot(0, 1));
    EXPECT_FALSE(rig.Engine.SetSlot(5, nullptr));
    // Moving a slot onto itself succeeds and changes nothing.
    EXPECT_TRUE(rig.Engine.MoveSlot(0, 0));
    EXPECT_EQ(rig.Engine.GetSlotCount(), 1);
    EXPECT_TRUE(rig.Engine.IsRunning());
    EXPECT_EQ(rig.Engine.GetFrameCount(), frames);

    // A stage whose thread cannot start is refused with the thread's name.
    EXPECT_EQ(CTestStage::Make(rig.Engine, "Broken", false, 1, false, 0, true), nullptr);
    std::lock_guard<std::mutex> lock(rig.Engine.m_Lock);
    // Exactly two errors, both from the failed thread, so the refused slot edits above return
    // false without reporting any.
    ASSERT_EQ(rig.Engine.Errors.size(), 2u);
    EXPECT_EQ(rig.Engine.Errors[0], (std::pair<int, std::string>{CEngine::ENGERR_INIT_THREAD, "Broken"}));
    EXPECT_EQ(FormatStr(CEngine::GetErrorStringId(rig.Engine.Errors[0].first), rig.Engine.Errors[0].second),
              "Can't initialize thread 'Broken'.");
    EXPECT_EQ(rig.Engine.Errors[1].first, CEngine::ENGERR_CREATE_THREAD);
}

TEST(EngineTest, PauseHoldsAStoppedEngine)
{
    CEngineRig rig;
    ASSERT_TRUE(rig.Engine.Run(false));
    ASSERT_TRUE(rig.Engine.Pause(true));
    ASSERT_TRUE(rig.Engine.Run(true));
    // Run(true) succeeds during a pause but only records the wish to run; the engine starts when
    // the pause is lifted.
    EXPECT_FALSE(rig.Engine.IsRunning()) << "held";
    ASSERT_TRUE(rig.Engine.Pause(false));
    EXPECT_TRUE(rig.Engine.IsRunning());
    EXPECT_FALSE(rig.Engine.IsPaused());
}

namespace {
// Counts every stall notification that reaches the engine, while the stall hook shows how many are
// passed on.
class CStallEngine : public CTestEngine {
public:
    using CTestEngine::CTestEngine;
    void OnStall(CEngineThread* t) override
    {
        CEngine::OnStall(t);
        // The count goes up after the base handler returns, so once TwoStalls is set two
        // notifications have been handled in full and the number of hook calls can be checked.
        if (++Raw == 2) TwoStalls.Set();
    }
    std::atomic<int> Raw{0};
    WEvent TwoStalls{true, false};
};
}  // namespace

TEST(EngineTest, OneStallNotificationPerStart)
{
    CFrameSink sink;
    CRenderer renderer;
    CStallEngine engine(&renderer);
    renderer.SetDisplay(&sink);
    ASSERT_TRUE(engine.Create());
    ASSERT_TRUE(renderer.CreateRenderer());
    renderer.SetLockFrameRate(false);
    engine.SetFrameSize(64);
    engine.SetFrameTimeout(100);
    std::atomic<int> posted{0};
    engine.SetStallHook([&](CEngineThread*) { posted++; });
    WEvent gate(true, false);
    auto* src = CTestStage::MakeSource(engine, "Src");
    auto* slow = CTestStage::Make(engine, "Slow", false);
    slow->OnFrame = [&](uint8_t*) {
        // Holding this stage starves the renderer of input and leaves the source without free
        // frames, so both run into the 100 ms time-out.
        if (slow->GetFrameCount() == 5) gate.Wait(INFINITE);
    };
    {
        CEngine::CBatchScope batch(engine);
        engine.InsertSlot(0, src);
        engine.InsertSlot(1, slow);
    }
    ASSERT_TRUE(engine.Run(true));
    ASSERT_EQ(engine.TwoStalls.Wait(20000), WAIT_OBJECT_0) << "the renderer and the source both wait";
    // Two threads reported a stall, but the hook runs once per start.
    EXPECT_EQ(posted.load(), 1);
    // The gate opens before the stop, because a stage held inside its callback could not park.
    gate.Set();
    ASSERT_TRUE(engine.Run(false));
    ASSERT_TRUE(engine.Run(true));
    // A new start clears the stall count.
    EXPECT_EQ(engine.GetStallCount(), 0);
    engine.Run(false);
}

// Stages blocked behind a stuck one sleep, spinning or not: over the frame
// time-out that ends in the stall report, their threads gain no CPU time.
TEST(EngineTest, BlockedStagesUseNoCpu)
{
    if (std::thread::hardware_concurrency() < 4) GTEST_SKIP() << "spinning needs a core per thread";
    CFrameSink sink;
    CRenderer renderer;
    CStallEngine engine(&renderer);
    renderer.SetDisplay(&sink);
    ASSERT_TRUE(engine.Create());
    ASSERT_TRUE(renderer.CreateRenderer());
    renderer.SetLockFrameRate(false);
    engine.SetFrameSize(64);
    engine.SetFrameTimeout(300);
    WEvent stuck(true, false), stalled(true, false), gate(true, false);
    engine.SetStallHook([&](CEngineThread*) { stalled.Set(); });
    auto* src = CTestStage::MakeSource(engine, "Src");
    auto* fx = CTestStage::Make(engine, "Fx", false);
    auto* slow = CTestStage::Make(engine, "Slow", false);
    slow->OnFrame = [&](uint8_t*) {
        if (slow->GetFrameCount() == 50) {
            stuck.Set();
            gate.Wait(INFINITE);
        }
    };
    {
        CEngine::CBatchScope batch(engine);
        engine.InsertSlot(0, src);
        engine.InsertSlot(1, fx);
        engine.InsertSlot(2, slow);
    }
    ASSERT_TRUE(engine.Run(true));
    ASSERT_EQ(stuck.Wait(20000), WAIT_OBJECT_0);
    // Slow is left out: it waits on the test's own gate, not on an engine queue.
    CEngineThread* blocked[] = {src, fx, &renderer};
    uint64_t cpu;
    // This first reading is discarded; it only sets the starting point, so that the next one
    // covers just the blocked stretch.
    for (CEngineThread* t : blocked) ASSERT_TRUE(t->GetCPUTime(cpu));
    ASSERT_EQ(stalled.Wait(20000), WAIT_OBJECT_0);
    for (CEngineThread* t : blocked) {
        ASSERT_TRUE(t->GetCPUTime(cpu));
        // CPU time counts in units of 100 ns, so 200000 is 20 ms, a small allowance within the 300
        // ms time-out.
        EXPECT_LT(cpu, 200000u) << t->GetName() << " used " << cpu / 10000 << " ms while blocked for 300 ms";
    }
    gate.Set();
    engine.Run(false);
}

// A paused engine's threads are parked, spinning or not: over a while of
// pause they gain no CPU time.
TEST(EngineTest, PausedEngineUsesNoCpu)
{
    if (std::thread::hardware_concurrency() < 4) GTEST_SKIP() << "spinning needs a core per thread";
    CEngineRig rig;
    WEvent running(true, false);
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* fx = CTestStage::Make(rig.Engine, "Fx", false);
    fx->OnFrame = [&](uint8_t*) {
        if (fx->GetFrameCount() == 50) running.Set();
    };
    rig.Add({src, fx});
    ASSERT_EQ(running.Wait(20000), WAIT_OBJECT_0);
    ASSERT_TRUE(rig.Engine.Pause(true));
    CEngineThread* threads[] = {src, fx, &rig.Renderer};
    uint64_t cpu;  // each call gives the time since the one before
    // Read after the pause has taken hold, so the time spent making frames does not count toward
    // the check below.
    for (CEngineThread* t : threads) ASSERT_TRUE(t->GetCPUTime(cpu));
    WEvent never(true, false);
    never.Wait(300);  // a stretch of pause, not a wait for a thread
    for (CEngineThread* t : threads) {
        ASSERT_TRUE(t->GetCPUTime(cpu));
        EXPECT_LT(cpu, 200000u) << t->GetName() << " used " << cpu / 10000 << " ms in 300 ms of pause";
    }
    ASSERT_TRUE(rig.Engine.Pause(false));
}

TEST(EngineTest, DumpPrintsEveryQueueAndFrame)
{
    CEngineRig rig;
    rig.Engine.Run(false);
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src"), CTestStage::Make(rig.Engine, "Fx", false)});
    ASSERT_FALSE(rig.Engine.IsRunning());
    // Connect builds the queues without starting the threads, so the text is exact: all eight
    // frames are in Free and the other queues are empty.
    ASSERT_TRUE(rig.Engine.Connect());
    EXPECT_EQ(rig.Engine.GetDumpText(),
              "\n"
              "Src: Escaped Read Free\n"  // parked where it started
              "  In0 <default> Out=N: \n"
              "  Out: Fx.In0\n"
              "Fx: Escaped Read Free\n"
              "  In0 <default> Out=Y: \n"
              "  Out: Render\n"
              "Renderer: Success\n"
              "  Monitor: \n"
              "  Render: \n"
              "  Free: 0(0), 1(0), 2(0), 3(0), 4(0), 5(0), 6(0), 7(0)\n");
}

TEST(EngineTest, DumpShowsTheLastQueueOperationOfEachThread)
{
    CEngineRig rig;
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src")});
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    ASSERT_TRUE(rig.Engine.Pause(true));
    const std::string dump = rig.Engine.GetDumpText();
    // Each line names the queue where its thread last was, not just its name.
    EXPECT_NE(dump.find("Src: Escaped "), std::string::npos) << dump;
    // The pause can catch the renderer right after it returned a frame or while it waits for the
    // next one, so either is accepted.
    EXPECT_TRUE(dump.find("Renderer: Success Write Free") != std::string::npos ||
                dump.find("Renderer: Escaped Read Render") != std::string::npos)
        << dump;
}

TEST(EngineTest, HistoryRingKeepsTheNewestSamples)
{
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    rig.Add({src});
    ASSERT_TRUE(rig.Engine.SetHistorySize(2));
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    ASSERT_TRUE(rig.Engine.Pause(true));
    CArrayEx<tagPROCESS_HISTORY_SAMPLE> h;
    src->GetHistory(h);
    ASSERT_EQ(h.GetSize(), 2);
    // The two newest samples belong to one frame, first with state 1 and then with state 0. The
    // pause keeps further samples from pushing them out.
    EXPECT_EQ(h[0].State, 1);
    EXPECT_EQ(h[1].State, 0);
    EXPECT_EQ(h[0].FrameIdx, h[1].FrameIdx);
    ASSERT_TRUE(rig.Engine.Run(false));
    ASSERT_TRUE(rig.Engine.SetHistorySize(0));
    src->GetHistory(h);
    EXPECT_EQ(h.GetSize(), 0);
    uint64_t cpu = 0;
    EXPECT_TRUE(src->GetCPUTime(cpu));
}

TEST(EngineTest, LockedRendererPacesWithEitherTimer)
{
    for (bool mm : {false, true}) {
        CEngineRig rig;
        ASSERT_TRUE(rig.Renderer.SetUseMMTimer(mm));
        ASSERT_TRUE(rig.Renderer.SetLockFrameRate(true));
        ASSERT_TRUE(rig.Renderer.SetTimerPeriod(2));
        rig.Add({CTestStage::MakeSource(rig.Engine, "Src")});
        ASSERT_TRUE(rig.Sink.WaitFrames(20)) << (mm ? "multimedia timer" : "waitable timer");
        // A pause and resume in the middle checks that pacing picks up again with either timer.
        ASSERT_TRUE(rig.Engine.Pause(true));
        ASSERT_TRUE(rig.Engine.Pause(false));
        ASSERT_TRUE(rig.Sink.WaitFrames(5));
    }
}

TEST(EngineTest, StopsPromptlyWhenTheTimerPeriodIsLongerThanTheTimeout)
{
    CEngineRig rig;
    rig.Engine.SetFrameTimeout(300);
    ASSERT_TRUE(rig.Renderer.SetLockFrameRate(true));
    ASSERT_TRUE(rig.Renderer.SetTimerPeriod(1000));
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src")});
    ASSERT_TRUE(rig.Sink.WaitFrames(1));
    // If the renderer slept through to its tick it could take up to 1000 ms to park, well past the
    // 300 ms time-out, and the stop would fail.
    EXPECT_TRUE(rig.Engine.Run(false)) << "the renderer parks while waiting for its next tick";
}
