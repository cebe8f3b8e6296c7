// A plugin that never returns from a call while the project plays is turned off with one
// message; after the controller's restart its stage passes its input on, a second chain
// into the same mixer goes on, and the project still holds the plugin as it was.
#include <gtest/gtest.h>

#include <string>

#include "FFTestRig.h"

namespace {

class PluginHang : public ::testing::TestWithParam<int> {};

TEST_P(PluginHang, HungPluginIsTurnedOffOnceAndBothChainsGoOn)
{
    CFFRig rig(64, 48, 32);
    WEvent hung(false, false);
    rig.Engine.SetHangHook([&] { hung.Set(); });
    // Chain A (slots 0, 1) into Crossfade's input 1, chain B (2, 3) into its input 0.
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(rig.Add(TestPluginPath("HangAtFrame10")), 1);
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 2);
    ASSERT_EQ(rig.Add(PluginPath("Invert")), 3);
    ASSERT_EQ(rig.Add(PluginPath("Crossfade")), 4);
    ASSERT_TRUE(rig.Slot(4)->SetInputSource(0, 3));
    ASSERT_TRUE(rig.Slot(4)->SetInputSource(1, 1));
    ASSERT_TRUE(rig.Slot(1)->SetThreadCount(GetParam()));
    rig.Engine.SetFrameTimeout(CFFEngine::MIN_FRAME_TIMEOUT);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_EQ(hung.Wait(30000), WAIT_OBJECT_0);
    EXPECT_TRUE(rig.Slot(1)->IsCrashed()) << "turned off at once";
    ASSERT_TRUE(rig.Engine.Run(false));
    const uint32_t chainB = rig.Slot(3)->GetFrameCount();
    rig.Display.Want(30);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Display.Wait()) << "the output goes on";
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_GE(rig.Slot(3)->GetFrameCount(), chainB + 20) << "the second chain goes on";
    const auto messages = rig.Engine.TakeCrashes();
    ASSERT_EQ(messages.size(), 1u);
    // The stage's frame count: with helpers the stage has handed out frames beyond it.
    EXPECT_TRUE(messages[0].starts_with("Plugin 'HangAtFrame10' stopped responding at frame ")) << messages[0];
    if (GetParam() == 1) {
        EXPECT_TRUE(messages[0].starts_with("Plugin 'HangAtFrame10' stopped responding at frame 10 and was turned off."))
            << messages[0];
    }
    EXPECT_TRUE(rig.Engine.TakeErrors().empty());
    CFFProject project;
    rig.Engine.GetProject(project);
    ASSERT_EQ(project.m_PlugInfo.GetSize(), 5);
    EXPECT_EQ(project.m_PlugInfo[1].m_Path, TestPluginPath("HangAtFrame10"));
    EXPECT_EQ(project.m_PlugInfo[1].m_Threads, GetParam());
    // Removed from its slot, the stage is kept: its stuck thread may still touch it.
    ASSERT_TRUE(rig.Engine.DeletePlugin(1));
    rig.Display.Want(5);
    ASSERT_TRUE(rig.Engine.Run(true));
    EXPECT_TRUE(rig.Display.Wait());
}

// One thread, then the hang in one of three load-balancing helpers.
INSTANTIATE_TEST_SUITE_P(Threads, PluginHang, ::testing::Values(1, 3));

}  // namespace
