// A stage stuck inside one plugin call for the frame time-out is given up: the controller
// hears of it once, restarts the engine, and the stage passes its input on while the stuck
// thread, its stage and the frames it holds stay out of everyone's way for good.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "FrameAudit.h"
#include "TestStage.h"

namespace {

// Two chains into a mixer: A (SrcA, then Stuck) on input 1, B (SrcB, then Fx) on input 0.
// Stuck's 10th call (by whichever thread) blocks on the gate; when let go it writes
// into the frame it was given, as a stuck plugin that wakes up would.
struct CHangRig {
    CFrameSink Sink;
    CRenderer Renderer;
    CTestEngine Engine{&Renderer};
    WEvent Hung{false, false};  // the hang hook, once per stage given up
    std::atomic<int> Hangs{0}, Stalls{0};
    WEvent Gate{true, false}, Stuck{true, false}, Woke{true, false};
    std::atomic<int> Calls{0};
    std::atomic<uint8_t*> StuckPixels{nullptr};
    CTestStage* Stage = nullptr;
    CTestStage* Fx = nullptr;

    explicit CHangRig(int threads)
    {
        Renderer.SetDisplay(&Sink);
        Engine.SetHangHook([this] {
            Hangs++;
            Hung.Set();
        });
        Engine.SetStallHook([this](CEngineThread*) { Stalls++; });
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetFrameSize(64);
        Engine.SetFrameTimeout(300);
        auto* srcA = CTestStage::MakeSource(Engine, "SrcA");
        Stage = CTestStage::Make(Engine, "Stuck", false);
        Stage->OnFrame = [this](uint8_t* p) {
            if (++Calls != 10) return;
            StuckPixels = p;
            Stuck.Set();
            Gate.Wait(INFINITE);
            std::memset(p, 0xEE, 64);
            Woke.Set();
        };
        EXPECT_TRUE(Stage->SetThreadCount(threads));
        auto* srcB = CTestStage::MakeSource(Engine, "SrcB");
        Fx = CTestStage::Make(Engine, "Fx", false);
        auto* mix = CTestStage::MakeMixer(Engine, "Mix");
        CEngine::CBatchScope batch(Engine);
        for (CPlugin* p : {static_cast<CPlugin*>(srcA), static_cast<CPlugin*>(Stage), static_cast<CPlugin*>(srcB),
                           static_cast<CPlugin*>(Fx), static_cast<CPlugin*>(mix)})
            Engine.InsertSlot(Engine.GetSlotCount(), p);
        mix->SetInputSource(0, 3);
        mix->SetInputSource(1, 1);
    }
    // A call still stuck is let go, and its end waited for, before what it uses goes.
    ~CHangRig()
    {
        Engine.Run(false);
        if (Stuck.Wait(0) != WAIT_OBJECT_0) return;
        Gate.Set();
        Woke.Wait(20000);
    }

    bool InPool(const uint8_t* pixels) const
    {
        for (int i = 0; i < Engine.GetFrameCount(); i++)
            if (Engine.GetFrame(i)->Buf == pixels) return true;
        return false;
    }
};

class HangTest : public ::testing::TestWithParam<int> {};

TEST_P(HangTest, StuckStageIsReplacedByAPassThroughAndBothChainsGoOn)
{
    CHangRig rig(GetParam());
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_EQ(rig.Stuck.Wait(20000), WAIT_OBJECT_0);
    ASSERT_EQ(rig.Hung.Wait(20000), WAIT_OBJECT_0) << "given up after the time-out";
    EXPECT_TRUE(rig.Stage->IsGivenUp());
    // The controller's part: the restart takes the stuck thread out.
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_FALSE(rig.InPool(rig.StuckPixels)) << "the stuck call's frame never goes back to the pool";
    // Other helpers may have made calls of their own meanwhile, none after the stop.
    const int calls = rig.Calls.load();
    ASSERT_TRUE(rig.Engine.Run(true));
    const uint32_t fxBefore = rig.Fx->GetFrameCount();
    ASSERT_TRUE(rig.Sink.WaitFrames(40)) << "the output goes on";
    EXPECT_GE(rig.Fx->GetFrameCount(), fxBefore + 30) << "the other chain goes on";
    EXPECT_EQ(rig.Calls.load(), calls) << "the plugin is not called again";
    // Every thread of the new run parks, with each frame of the pool accounted for.
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    ASSERT_TRUE(rig.Engine.Pause(false));
    // Woken at last, the stuck call writes its own frame only, and its thread goes no further.
    rig.Gate.Set();
    ASSERT_EQ(rig.Woke.Wait(20000), WAIT_OBJECT_0);
    ASSERT_TRUE(rig.Sink.WaitFrames(20));
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_EQ(rig.Calls.load(), calls);
    EXPECT_EQ(rig.Hangs.load(), 1);
    EXPECT_EQ(rig.Stalls.load(), 0) << "the waits behind the stuck stage are no stall";
    EXPECT_TRUE(rig.Engine.Errors.empty());
    // Given up, the stage keeps its threads as they are.
    const int helpers = rig.Stage->GetHelperCount();
    EXPECT_TRUE(rig.Stage->SetThreadCount(2));
    EXPECT_EQ(rig.Stage->GetHelperCount(), helpers);
    ASSERT_TRUE(rig.Engine.Run(true));
    EXPECT_TRUE(rig.Sink.WaitFrames(10));
}

// One thread, then a stage whose call is stuck in one of three load-balancing helpers.
INSTANTIATE_TEST_SUITE_P(Threads, HangTest, ::testing::Values(1, 3));

// A stop that finds a thread stuck in its call gives it up instead of failing, before
// the stall detector has.
TEST(HangStopTest, StopGivesUpAThreadStuckInItsCall)
{
    CHangRig rig(1);
    rig.Engine.SetFrameTimeout(100000);  // the detector would take long
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_EQ(rig.Stuck.Wait(20000), WAIT_OBJECT_0);
    rig.Engine.SetFrameTimeout(200);
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_TRUE(rig.Stage->IsGivenUp());
    EXPECT_FALSE(rig.InPool(rig.StuckPixels));
    ASSERT_TRUE(rig.Engine.Run(true));
    EXPECT_TRUE(rig.Sink.WaitFrames(20));
    EXPECT_TRUE(rig.Engine.Errors.empty());
}

}  // namespace
