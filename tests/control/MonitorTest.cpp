// The monitor tap on a running engine: which frames reach the monitor queue
// as the source changes, the stage moves or goes, the engine pauses, or the
// monitor is hidden.
#include "MonitorRig.h"

namespace {

// Clip player, then two inverts: slot 0 and 2 give 0x33... 0xCC alternately.
struct MonitorTest : testing::Test {
    CMonitorRig Rig;
    void SetUp() override
    {
        Rig.Load({kClip, kInvert, kInvert});
        Rig.Engine.ShowMonitor(true);
        ASSERT_TRUE(Rig.Engine.Run(true));
    }
};

struct tagSOURCE_CASE {
    int Slot;
    int Threads;  // of the invert in slot 1
    int Byte;
};

class MonitorSource : public MonitorTest, public testing::WithParamInterface<tagSOURCE_CASE> {};

TEST_P(MonitorSource, ShowsTheChosenStageWhileTheEngineRuns)
{
    const tagSOURCE_CASE c = GetParam();
    if (c.Threads > 1) {
        ASSERT_TRUE(Rig.Engine.GetStage(1)->SetThreadCount(c.Threads));
        ASSERT_TRUE(Rig.Engine.Run(true));
    }
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(c.Slot));
    EXPECT_EQ(Rig.Engine.GetMonitorSlot(), c.Slot);
    EXPECT_EQ(Rig.Renderer.GetMonitorOutput(), c.Slot < 0);
    EXPECT_TRUE(Rig.Engine.IsRunning());  // attached without a stop
    EXPECT_EQ(Rig.NextMonitorByte(), c.Byte);
    // And back to the output, which shows the last invert's frames.
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(-1));
    if (c.Slot >= 0) {
        EXPECT_FALSE(Rig.StageHasQueue(c.Slot));
    }
    EXPECT_EQ(Rig.NextMonitorByte(), kClipByte);
}

INSTANTIATE_TEST_SUITE_P(Sources, MonitorSource,
                         testing::Values(tagSOURCE_CASE{-1, 1, kClipByte}, tagSOURCE_CASE{0, 1, kClipByte},
                                         tagSOURCE_CASE{1, 1, kInvertedByte}, tagSOURCE_CASE{1, 3, kInvertedByte},
                                         tagSOURCE_CASE{1, 2, kInvertedByte}));

TEST_F(MonitorTest, SwitchingBetweenLoadBalancedStagesKeepsTheirOrderAndFrames)
{
    for (int slot : {1, 2}) ASSERT_TRUE(Rig.Engine.GetStage(slot)->SetThreadCount(2));
    ASSERT_TRUE(Rig.Engine.Run(true));
    for (int round = 0; round < 3; round++) {
        ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
        EXPECT_EQ(Rig.NextMonitorByte(), kInvertedByte);
        ASSERT_TRUE(Rig.Engine.SetMonitorSlot(2));
        EXPECT_EQ(Rig.NextMonitorByte(), kClipByte);
        EXPECT_FALSE(Rig.StageHasQueue(1));
    }
    EXPECT_EQ(Rig.Engine.GetStallCount(), 0);
}

TEST_F(MonitorTest, FollowsItsStageToAnotherSlot)
{
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(0));
    ASSERT_TRUE(Rig.Engine.InsertPlugin(0, kInvert));  // the player moves down to slot 1
    EXPECT_EQ(Rig.Engine.GetMonitorSlot(), 1);
    EXPECT_TRUE(Rig.StageHasQueue(1));
    EXPECT_EQ(Rig.NextMonitorByte(), kClipByte);
    ASSERT_TRUE(Rig.Engine.MovePlugin(1, 3));
    EXPECT_EQ(Rig.Engine.GetMonitorSlot(), 3);
    EXPECT_TRUE(Rig.Engine.GetStage(3)->IsClipPlayer());
}

TEST_F(MonitorTest, DeletingTheMonitoredStageFallsBackToTheOutput)
{
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    ASSERT_TRUE(Rig.Engine.DeletePlugin(1));
    EXPECT_EQ(Rig.Engine.GetMonitorSlot(), -1);
    EXPECT_EQ(Rig.Engine.GetMonitor().GetSerial(), 0);
    EXPECT_TRUE(Rig.Renderer.GetMonitorOutput());
    EXPECT_EQ(Rig.NextMonitorByte(), kInvertedByte);  // clip, invert: the output
    // The slot's new content is not monitored by accident.
    ASSERT_TRUE(Rig.Engine.InsertPlugin(1, kInvert));
    EXPECT_FALSE(Rig.StageHasQueue(1));
}

TEST_F(MonitorTest, ReplacingAStageInItsSlotLeavesTheMonitorOnTheOutput)
{
    // The application's main engine re-attaches after LoadPlugin; the layer
    // alone must not keep a dangling stage.
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    ASSERT_TRUE(Rig.Engine.LoadPlugin(1, kInvert));
    EXPECT_EQ(Rig.Engine.GetMonitorSlot(), -1);
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    EXPECT_TRUE(Rig.StageHasQueue(1));
}

TEST_F(MonitorTest, AChoiceMadeWhilePausedTakesEffectOnResume)
{
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(0));
    ASSERT_TRUE(Rig.Engine.Pause(true));
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    EXPECT_TRUE(Rig.StageHasQueue(0));  // nothing is touched while paused
    EXPECT_FALSE(Rig.StageHasQueue(1));
    ASSERT_TRUE(Rig.Engine.Pause(false));
    EXPECT_FALSE(Rig.StageHasQueue(0));
    EXPECT_TRUE(Rig.StageHasQueue(1));
    // The queue holds the new stage's frames only, from the first one on.
    ASSERT_TRUE(Rig.Display.WaitFrames(4));
    tagFRAME* f;
    ASSERT_EQ(Rig.Queue().Read(f), QR_SUCCESS);
    EXPECT_EQ(f->Buf[0], kInvertedByte);
    Rig.Engine.DropFrame(f);
}

TEST_F(MonitorTest, PausingWithTheOutputMonitoredRefreshesFromTheStill)
{
    ASSERT_TRUE(Rig.Display.WaitFrames(2));
    const int shown = Rig.View.Refreshes;
    ASSERT_TRUE(Rig.Engine.Pause(true));
    EXPECT_EQ(Rig.View.Refreshes, shown + 1);
    EXPECT_EQ(Rig.Queue().GetCount(), 0u);
    ASSERT_TRUE(Rig.Engine.Pause(false));
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    ASSERT_TRUE(Rig.Engine.Pause(true));
    const int before = Rig.View.Refreshes;
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(-1));
    EXPECT_EQ(Rig.View.Refreshes, before + 1);
    ASSERT_TRUE(Rig.Engine.Pause(false));
    EXPECT_FALSE(Rig.StageHasQueue(1));
    EXPECT_EQ(Rig.NextMonitorByte(), kClipByte);
}

TEST_F(MonitorTest, HidingDetachesAndShowingAttachesAgain)
{
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    ASSERT_TRUE(Rig.Engine.ShowMonitor(false));
    EXPECT_FALSE(Rig.StageHasQueue(1));
    EXPECT_FALSE(Rig.Renderer.GetMonitorOutput());
    EXPECT_EQ(Rig.NextMonitorByte(), -1);
    // A source chosen while hidden is only remembered.
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(2));
    EXPECT_FALSE(Rig.StageHasQueue(2));
    ASSERT_TRUE(Rig.Engine.ShowMonitor(true));
    EXPECT_TRUE(Rig.StageHasQueue(2));
    EXPECT_FALSE(Rig.Renderer.GetMonitorOutput());
    EXPECT_EQ(Rig.NextMonitorByte(), kClipByte);
}

TEST_F(MonitorTest, SurvivesAStopAndStartAndAnEditWhilePaused)
{
    ASSERT_TRUE(Rig.Engine.SetMonitorSlot(1));
    ASSERT_TRUE(Rig.Engine.Run(false));
    EXPECT_EQ(Rig.Queue().GetCount(), 0u);
    ASSERT_TRUE(Rig.Engine.Run(true));
    EXPECT_EQ(Rig.NextMonitorByte(), kInvertedByte);
    ASSERT_TRUE(Rig.Engine.Pause(true));
    ASSERT_TRUE(Rig.Engine.DeletePlugin(2));  // an edit stops the paused engine
    ASSERT_TRUE(Rig.Engine.Pause(false));
    EXPECT_EQ(Rig.Engine.GetMonitorSlot(), 1);
    EXPECT_EQ(Rig.NextMonitorByte(), kInvertedByte);
}

TEST(Monitor, AStageOutsideTheGraphClearsTheMonitor)
{
    CMonitorRig rig;
    // The first of two sources feeds nothing: the graph walk does not reach it.
    rig.Load({kClip, kClip});
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_FALSE(rig.Engine.GetStage(0)->InGraph());
    ASSERT_TRUE(rig.Engine.SetMonitorSlot(0));
    EXPECT_EQ(rig.View.Clears, 1);
    EXPECT_EQ(rig.NextMonitorByte(), -1);
}

TEST(Monitor, AnEmptyOrMissingSlotMeansTheOutput)
{
    CMonitorRig rig;
    rig.Load({kClip});
    ASSERT_TRUE(rig.Engine.InsertEmpty(1));
    for (int slot : {1, 5, -7}) {
        ASSERT_TRUE(rig.Engine.SetMonitorSlot(slot));
        EXPECT_EQ(rig.Engine.GetMonitorSlot(), -1);
    }
}

}  // namespace
