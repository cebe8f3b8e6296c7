#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FrameAudit.h"
#include "TestStage.h"

namespace {
// Even frames take long, odd ones are quick, so helpers finish out of order.
void SlowOnEvenFrames(uint8_t* p)
{
    // With stamps 4 and 5 in two helpers, 5 can be done about 3 ms before 4. The count below goes
    // to byte 4, past the four stamp bytes, so the order can still be read.
    if (GetStamp(p) % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    p[4]++;
}
}  // namespace

class LoadBalanceTest : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(LoadBalanceTest, HelpersKeepTheInputOrder)
{
    const auto [threads, copy] = GetParam();
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* slow = CTestStage::Make(rig.Engine, "Slow", false, 1, copy, copy ? 2 : 1);
    slow->OnFrame = SlowOnEvenFrames;
    slow->OnCopy = [](uint8_t** in, uint8_t* out) {
        std::memcpy(out, in[0], 64);
        SlowOnEvenFrames(out);
    };
    // Set before the stage joins the engine: a later change restarts it, and
    // a restart drops the frames in flight.
    ASSERT_TRUE(slow->SetThreadCount(threads));
    rig.Add({src, slow});
    EXPECT_EQ(slow->GetHelperCount(), threads);
    EXPECT_EQ(rig.Engine.GetTotalThreads(), 1 + threads);
    ASSERT_TRUE(rig.Engine.IsRunning());
    ASSERT_TRUE(rig.Sink.WaitFrames(120));
    // The pause holds the frames still, so that the audit and the stamps see one state.
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    const auto stamps = rig.Sink.Stamps();
    for (size_t i = 1; i < stamps.size(); i++) ASSERT_EQ(stamps[i], stamps[i - 1] + 1) << "at " << i;
    const std::string dump = rig.Engine.GetDumpText();
    EXPECT_NE(dump.find("  Slow[" + std::to_string(threads - 1) + "]: "), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(Threads, LoadBalanceTest,
                         ::testing::Combine(::testing::Values(2, 3, 8), ::testing::Bool()));

TEST(LoadBalance, HelpersCountInThePoolAndTheGraphDelay)
{
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* fx = CTestStage::Make(rig.Engine, "Fx", false, 1, true, 2);
    rig.Add({src, fx});
    const int before = rig.Engine.GetFrameCount();
    ASSERT_TRUE(fx->SetThreadCount(4));
    // Four helpers, one input, process copy: 4 * (1 + 1) - 1 more frames.
    EXPECT_EQ(rig.Engine.GetFrameCount(), before + 7);
    ASSERT_TRUE(fx->SetThreadCount(1));
    EXPECT_EQ(fx->GetHelperCount(), 0);
    EXPECT_EQ(rig.Engine.GetFrameCount(), before);
    ASSERT_TRUE(rig.Sink.WaitFrames(50)) << "the stage processes frames itself again";
}

namespace {
class CFailingHelperStage : public CTestStage {
protected:
    // Helpers 0 and 1 succeed and helper 2 fails, so a request for three threads fails only after
    // two helpers have been made and have to be taken down again.
    bool CreateHelperInstance(int index) override { return index < 2; }
};
}  // namespace

TEST(LoadBalance, FailedHelperCreationRollsBackToOneThread)
{
    CEngineRig rig;
    // Make() would build a plain CTestStage, so this stage is named and created by hand.
    auto* s = new CFailingHelperStage;
    s->SetName("Fx");
    ASSERT_TRUE(s->Create(&rig.Engine, 1));
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src"), s});
    EXPECT_FALSE(s->SetThreadCount(3));
    EXPECT_EQ(s->GetThreadCount(), 1);
    EXPECT_EQ(s->GetHelperCount(), 0);
    EXPECT_TRUE(rig.Engine.IsRunning());
    EXPECT_TRUE(rig.Sink.WaitFrames(20));
}

// The options change the frame time-out without stopping the engine: the stage's queues read it
// for every wait while it changes (ThreadSanitizer sees any unguarded access).
TEST(LoadBalance, FrameTimeoutChangesWhileHelpersRun)
{
    CEngineRig rig;
    auto* fx = CTestStage::Make(rig.Engine, "Fx", false, 1, true, 2);
    ASSERT_TRUE(fx->SetThreadCount(3));
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src"), fx});
    ASSERT_TRUE(rig.Engine.IsRunning());
    for (int i = 0; i < 40; i++) {
        rig.Engine.SetFrameTimeout(4000 + i % 2 * 1000);
        ASSERT_TRUE(rig.Sink.WaitFrames(3)) << "after change " << i;
    }
    EXPECT_EQ(rig.Engine.GetFrameTimeout(), 5000);
    EXPECT_EQ(fx->GetTimeout(), 5000u);
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
}

// The stage and its helpers wait on each other without deadlines of their own: a helper stuck in
// its plugin is found by the queues around the stage, and once the call returns, the engine goes
// on where it stopped when resumed.
TEST(LoadBalance, StuckHelperIsFoundByTheQueuesAroundTheStage)
{
    CEngineRig rig;
    rig.Engine.SetFrameTimeout(100);
    WEvent stalled(true, false), gate(true, false);
    rig.Engine.SetStallHook([&](CEngineThread*) { stalled.Set(); });
    auto* fx = CTestStage::Make(rig.Engine, "Fx", false);
    fx->OnFrame = [&](uint8_t* p) {
        if (GetStamp(p) == 20) gate.Wait(INFINITE);
    };
    ASSERT_TRUE(fx->SetThreadCount(3));
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src"), fx});
    ASSERT_EQ(stalled.Wait(20000), WAIT_OBJECT_0);
    gate.Set();
    ASSERT_TRUE(rig.Engine.Pause(true));
    ASSERT_TRUE(rig.Engine.Pause(false));
    ASSERT_TRUE(rig.Sink.WaitFrames(20));
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    const auto stamps = rig.Sink.Stamps();
    for (size_t i = 1; i < stamps.size(); i++) ASSERT_EQ(stamps[i], stamps[i - 1] + 1) << "at " << i;
}
