// Containment at run time: a plugin that faults inside a call on its stage's or a helper's
// thread is turned off with one message while the chain keeps producing frames; a fault
// anywhere else still ends the program.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "FFTestRig.h"
#include "platform/FaultGuard.h"

namespace {

// ThreadSanitizer maps memory below 4 GB, where a pointer cut to 32 bits may then land
// without a fault: the 32-bit plugin is left out under it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCutPointersFault = false;
#else
constexpr bool kCutPointersFault = true;
#endif

TEST(PluginCrash, EachFaultingPluginIsTurnedOffOnceAndTheChainGoesOn)
{
    const struct {
        const char* plugin;
        int frame;  // of the stage, from 1, at which it faults
    } cases[] = {{"CrashAtFrame10", 10}, {"DivideByZero", 1}, {"Instance32", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        if (!kCutPointersFault && std::string(c.plugin) == "Instance32") continue;
        CFFRig rig(64, 48, 32);
        ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
        ASSERT_EQ(rig.Add(TestPluginPath(c.plugin)), 1);
        ASSERT_EQ(rig.Add(PluginPath("Invert")), 2);
        rig.Display.Want(40);
        ASSERT_TRUE(rig.Engine.Run(true));
        ASSERT_TRUE(rig.Display.Wait()) << "frames kept coming";
        ASSERT_TRUE(rig.Engine.Run(false));
        EXPECT_TRUE(rig.Slot(1)->IsCrashed());
        EXPECT_GE(rig.Slot(1)->GetFrameCount(), 40u) << "the stage passed its input on";
        EXPECT_EQ(rig.Engine.TakeCrashes(), (std::vector<std::string>{"Plugin '" + std::string(c.plugin) +
                                                                      "' crashed at frame " +
                                                                      std::to_string(c.frame) + " and was turned off."}));
        // Turned off, it stays off, at a new format too.
        EXPECT_TRUE(rig.Engine.SetVideoFormat(32, 24, 32));
        rig.Display.Want(5);
        ASSERT_TRUE(rig.Engine.Run(true));
        EXPECT_TRUE(rig.Display.Wait());
        ASSERT_TRUE(rig.Engine.Run(false));
        EXPECT_TRUE(rig.Engine.TakeCrashes().empty());
    }
}

TEST(PluginCrash, TenCrashingPluginsInOneRunLeaveTheEngineWorking)
{
    CFFRig rig(64, 48, 32);
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    for (int i = 1; i <= 10; i++) ASSERT_EQ(rig.Add(TestPluginPath("CrashAtFrame10")), i);
    rig.Display.Want(60);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Display.Wait());
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_EQ(rig.Engine.TakeCrashes().size(), 10u);
    for (int i = 1; i <= 10; i++) EXPECT_TRUE(rig.Slot(i)->IsCrashed()) << i;
    // Stages that were never turned off still load and run.
    ASSERT_EQ(rig.Add(PluginPath("Invert")), 11);
    rig.Display.Want(5);
    ASSERT_TRUE(rig.Engine.Run(true));
    EXPECT_TRUE(rig.Display.Wait());
}

TEST(PluginCrash, CrashInALoadBalancingHelperIsContainedTheSameWay)
{
    CFFRig rig(64, 48, 32);
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(rig.Add(TestPluginPath("CrashAtFrame10")), 1);
    ASSERT_TRUE(rig.Slot(1)->SetThreadCount(3));
    rig.Display.Want(60);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Display.Wait());
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_TRUE(rig.Slot(1)->IsCrashed());
    const auto crashes = rig.Engine.TakeCrashes();
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_TRUE(crashes[0].starts_with("Plugin 'CrashAtFrame10' crashed at frame ")) << crashes[0];
    EXPECT_TRUE(rig.Slot(1)->SetThreadCount(1)) << "the helpers end without calling the plugin";
}

TEST(PluginCrashDeathTest, AFaultOutsidePluginCallsStillEndsTheProgram)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer takes deadly signals itself";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto crash = [] {
        InstallFaultGuard();
        CPluginFault fault;
        RunGuarded([](void*) {}, nullptr, fault);
        std::raise(SIGSEGV);
    };
    EXPECT_EXIT(crash(), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
