// Load balancing of FreeFrame stages: helpers with instances of their own (helper 0 borrowing
// the stage's), the parameter values they get with every frame, the order of the frames they
// write, and a plugin instance never called from two threads at once. The plugins are real
// test libraries.

#include <gtest/gtest.h>

#include <thread>

#include "FFStageRig.h"

namespace {

// SlowPlugin's parameters.
constexpr int kDelay = 0, kAlternate = 1, kStamp = 2;

class FFLoadBalanceOrder : public testing::TestWithParam<int> {};

// The upstream instance numbers the frames; the balanced one takes long on even frames only.
TEST_P(FFLoadBalanceOrder, FramesLeaveInInputOrder)
{
    const int threads = GetParam();
    CStageRig rig;
    CFFPluginEx* numbers = rig.Add(TestPluginPath("SlowPlugin"));
    CFFPluginEx* slow = rig.Add(TestPluginPath("SlowPlugin"));
    ASSERT_TRUE(numbers && slow);
    ASSERT_TRUE(numbers->SetValue(kDelay, 0));
    ASSERT_TRUE(numbers->SetValue(kStamp, 1));
    ASSERT_TRUE(slow->SetValue(kDelay, 0.02f));
    ASSERT_TRUE(slow->SetValue(kAlternate, 1));
    ASSERT_TRUE(slow->SetThreadCount(threads));
    EXPECT_EQ(slow->GetHelperCount(), threads);
    ASSERT_TRUE(rig.RunFrames(60));
    const std::vector<uint32_t> stamps = rig.Sink.Stamps();
    for (size_t k = 0; k < stamps.size(); k++) ASSERT_EQ(stamps[k], k);
}

INSTANTIATE_TEST_SUITE_P(Threads, FFLoadBalanceOrder, testing::Values(2, 3, 8));

// With the ramp, the value changes with every frame: each helper must get it for each frame
// it is handed, in the frame's own order.
TEST(FFLoadBalance, EveryParameterChangeReachesEveryHelperOnItsNextFrame)
{
    CStageRig rig;
    CFFPluginEx* stage = rig.Add(TestPluginPath("ParamLog"));
    ASSERT_TRUE(stage);
    ASSERT_TRUE(stage->SetThreadCount(3));
    ASSERT_TRUE(stage->SetModWave(0, COscillator::WAVE_RAMP_UP));
    ASSERT_TRUE(stage->SetValue(0, 0));
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    const size_t from = rig.Sink.Stamps().size();
    ASSERT_TRUE(stage->SetModFreq(0, 1));  // posted: the helpers hear of it from the stage thread
    ASSERT_TRUE(stage->SyncCommands());
    ASSERT_TRUE(rig.Sink.WaitFrames(60));
    ASSERT_TRUE(rig.Engine.Run(false));
    const std::vector<float> shown = rig.ShownValues();
    // The ramp starts from the value the frames had, so its second step is the first to show.
    size_t k = from;
    while (k < shown.size() && shown[k] == 0) k++;
    ASSERT_LT(k + 50, shown.size());
    for (size_t j = 0; k + j < shown.size(); j++)
        ASSERT_TRUE(NearOnRamp(shown[k + j], static_cast<float>(std::fmod((j + 1) / 25.0, 1.0)))) << "frame " << k + j;
}

TEST(FFLoadBalance, ThreadCountBackToOneReturnsTheInstanceToTheStage)
{
    CStageRig rig;
    CFFPluginEx* counter = rig.Add(TestPluginPath("InitCounter"));
    CFFPluginEx* stage = rig.Add(TestPluginPath("ParamLog"));
    ASSERT_TRUE(counter && stage);
    auto alive = [&] { return counter->GetLibrary().GetPluginCaps(9003); };
    ASSERT_TRUE(rig.Engine.Run(true));
    for (CFFPluginEx* s : {counter, stage}) ASSERT_TRUE(s->SetThreadCount(4));
    EXPECT_EQ(alive(), 4u);
    EXPECT_EQ(stage->GetHelperInstance(0).GetInstance(), stage->GetInstance().GetInstance());
    ASSERT_TRUE(rig.Sink.WaitFrames(20));
    for (CFFPluginEx* s : {counter, stage}) ASSERT_TRUE(s->SetThreadCount(1));
    EXPECT_EQ(alive(), 1u) << "the helpers' own instances are gone";
    EXPECT_EQ(stage->GetHelperCount(), 0);
    ASSERT_TRUE(rig.Engine.IsRunning());
    // The stage thread's own call reaches the plugin again.
    ASSERT_TRUE(stage->SetValue(0, 0.9f));
    ASSERT_TRUE(stage->SyncCommands());
    ASSERT_TRUE(rig.Sink.WaitFrames(20));
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_EQ(rig.ShownValues().back(), 0.9f);
}

// CallCheckPlugin remembers for good when two calls into one instance overlapped. Its parameter
// 0 is modulated, so every frame brings setParameter calls, while this thread keeps posting.
TEST(FFLoadBalance, PluginNeverSeesTwoThreadsInOneInstance)
{
    constexpr int kThreads = 4;
    CStageRig rig;
    CFFPluginEx* stage = rig.Add(TestPluginPath("CallCheckPlugin"));
    ASSERT_TRUE(stage);
    ASSERT_TRUE(stage->SetThreadCount(kThreads));
    ASSERT_TRUE(stage->SetModWave(0, COscillator::WAVE_SINE));
    ASSERT_TRUE(stage->SetModFreq(0, 5));
    ASSERT_TRUE(rig.Engine.Run(true));
    for (int k = 0; k < 100; k++) {
        ASSERT_TRUE(stage->SetValue(1, k / 100.0f));
        if (k % 10 == 0) {
            ASSERT_TRUE(stage->SyncCommands());
        }
    }
    ASSERT_TRUE(rig.Sink.WaitFrames(100));
    ASSERT_TRUE(rig.Engine.Run(false));
    float frames = 0;
    for (int i = 0; i < kThreads; i++) {
        SCOPED_TRACE(i);
        const CFFInstance& instance = stage->GetHelperInstance(i);
        EXPECT_EQ(FF_ResultFloat(instance.GetParam(0)), 0.0f) << "two calls overlapped";
        EXPECT_GT(FF_ResultFloat(instance.GetParam(1)), 0.0f) << "every helper processed frames";
        frames += FF_ResultFloat(instance.GetParam(1));
    }
    EXPECT_GE(frames, 100.0f);
}

// A plugin that allows one instance only: helper 1 cannot have its own.
TEST(FFLoadBalance, HelperWithoutAnInstanceFailsTheChangeAndGivesTheInstanceBack)
{
    CStageRig rig;
    CFFPluginEx* stage = rig.Add(TestPluginPath("OneInstance"));
    ASSERT_TRUE(stage);
    EXPECT_FALSE(stage->SetThreadCount(2));
    const auto errors = rig.Engine.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(int(CEngine::FFERR_INSTANTIATE), std::string("OneInstance")));
    EXPECT_EQ(stage->GetThreadCount(), 1);
    EXPECT_EQ(stage->GetHelperCount(), 0);
    ASSERT_TRUE(stage->SetValue(0, 0.7f));
    EXPECT_EQ(FF_ResultFloat(stage->GetInstance().GetParam(0)), 0.7f) << "the stage calls its instance itself";
    ASSERT_TRUE(rig.RunFrames(10));
}

TEST(FFLoadBalance, FormatChangeRebuildsTheHelpersForTheNewInstance)
{
    CStageRig rig;
    CFFPluginEx* stage = rig.Add(TestPluginPath("ParamLog"));
    ASSERT_TRUE(stage);
    ASSERT_TRUE(stage->SetThreadCount(3));
    ASSERT_TRUE(stage->SetValue(0, 0.3f));  // while helper 0 holds the instance
    ASSERT_TRUE(rig.Engine.SetVideoFormat(8, 2, 24));
    ASSERT_EQ(stage->GetHelperCount(), 3);
    EXPECT_EQ(stage->GetHelperInstance(0).GetInstance(), stage->GetInstance().GetInstance());
    for (int i = 1; i < 3; i++) {
        EXPECT_TRUE(stage->GetHelperInstance(i).IsValid());
        EXPECT_NE(stage->GetHelperInstance(i).GetInstance(), stage->GetInstance().GetInstance());
    }
    ASSERT_TRUE(rig.RunFrames(30));
    for (float shown : rig.ShownValues()) ASSERT_EQ(shown, 0.3f);
}

// Helpers never keep instances for an old format: a stage whose plugin refuses the new one
// runs alone, without an instance, until a format comes that it takes.
TEST(FFLoadBalance, FormatThePluginRefusesLeavesNoHelpers)
{
    CStageRig rig;
    CFFPluginEx* stage = rig.Add(TestPluginPath("Depth32Only"));
    ASSERT_TRUE(stage);
    ASSERT_TRUE(stage->SetThreadCount(3));
    EXPECT_FALSE(rig.Engine.SetVideoFormat(16, 4, 16));
    EXPECT_EQ(stage->GetHelperCount(), 0);
    EXPECT_FALSE(stage->GetInstance().IsValid());
    ASSERT_TRUE(rig.RunFrames(10));
    rig.Engine.TakeErrors();
    ASSERT_TRUE(rig.Engine.SetVideoFormat(16, 4, 32));
    EXPECT_EQ(stage->GetHelperCount(), 3);
    ASSERT_TRUE(rig.RunFrames(10));
    EXPECT_TRUE(rig.Engine.TakeErrors().empty());
}

}  // namespace
