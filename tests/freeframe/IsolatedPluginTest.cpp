// Plugins run in a separate process: the same frames as in the program's own, and every
// fault of theirs (a crash, an exit, a hang) turns the slot off with the in-process message
// while the other chains go on; a restart brings the slot back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FFTestRig.h"
#include "freeframe/IsolatedLibrary.h"

namespace {

int AddIsolated(CFFRig& rig, const std::string& path)
{
    auto* stage = new CFFPluginEx;
    stage->SetIsolated(true);
    if (!stage->Create(&rig.Engine, path) || !stage->CPlugin::Create(&rig.Engine, stage->GetNumInputs())) {
        delete stage;
        return -1;
    }
    const int slot = rig.Engine.GetSlotCount();
    rig.Engine.InsertSlot(slot, stage);
    return slot;
}

std::vector<uint8_t> Render(const char* effect, bool isolated, uint32_t frame)
{
    CFFRig rig(64, 48, 32);
    EXPECT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    EXPECT_EQ(isolated ? AddIsolated(rig, PluginPath(effect)) : rig.Add(PluginPath(effect)), 1);
    EXPECT_EQ(rig.Slot(1)->GetLibrary().IsIsolated(), isolated);
    if (!rig.Slot(1)->GetParms().IsEmpty()) {
        EXPECT_TRUE(rig.Slot(1)->SetValue(0, 0.3f));
    }
    rig.Display.Want(frame);
    EXPECT_TRUE(rig.Engine.Run(true));
    EXPECT_TRUE(rig.Display.Wait());
    EXPECT_TRUE(rig.Engine.Run(false));
    EXPECT_TRUE(rig.Engine.TakeCrashes().empty());
    return rig.Display.Frame();
}

TEST(IsolatedPlugin, RendersTheSameFramesAsInTheProgram)
{
    for (const char* effect : {"Invert", "Blur"}) {
        SCOPED_TRACE(effect);
        const std::vector<uint8_t> own = Render(effect, false, 12);
        ASSERT_FALSE(own.empty());
        EXPECT_TRUE(own == Render(effect, true, 12));
    }
}

// Chain A (Sourcelet, the plugin) and chain B (Sourcelet, Invert) into Crossfade.
struct CTwoChains : CFFRig {
    explicit CTwoChains(const char* plugin) : CFFRig(64, 48, 32)
    {
        EXPECT_EQ(Add(PluginPath("Sourcelet")), 0);
        EXPECT_EQ(AddIsolated(*this, TestPluginPath(plugin)), 1);
        EXPECT_EQ(Add(PluginPath("Sourcelet")), 2);
        EXPECT_EQ(Add(PluginPath("Invert")), 3);
        EXPECT_EQ(Add(PluginPath("Crossfade")), 4);
        EXPECT_TRUE(Slot(4)->SetInputSource(0, 3));
        EXPECT_TRUE(Slot(4)->SetInputSource(1, 1));
    }
};

TEST(IsolatedPlugin, EveryFaultTurnsTheSlotOffAndTheOtherChainGoesOn)
{
    const struct {
        const char* plugin;
        const char* message;
    } cases[] = {
        {"CrashAtFrame10", "Plugin 'CrashAtFrame10' crashed at frame 10 and was turned off."},
        {"ExitInFrame", "Plugin 'ExitInFrame' crashed at frame 1 and was turned off."},
        {"HangAtFrame10", "Plugin 'HangAtFrame10' stopped responding at frame 10 and was turned off."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        CTwoChains rig(c.plugin);
        WEvent hung(false, false);
        rig.Engine.SetHangHook([&] { hung.Set(); });
        rig.Engine.SetFrameTimeout(CFFEngine::MIN_FRAME_TIMEOUT);
        rig.Display.Want(40);
        ASSERT_TRUE(rig.Engine.Run(true));
        const bool hangs = std::string(c.plugin) == "HangAtFrame10";
        if (hangs) {
            // As in the program's own: the controller restarts the engine.
            ASSERT_EQ(hung.Wait(30000), WAIT_OBJECT_0);
            ASSERT_TRUE(rig.Engine.Run(false));
            rig.Display.Want(30);
            ASSERT_TRUE(rig.Engine.Run(true));
        }
        ASSERT_TRUE(rig.Display.Wait()) << "the output goes on";
        ASSERT_TRUE(rig.Engine.Run(false));
        EXPECT_TRUE(rig.Slot(1)->IsCrashed());
        EXPECT_TRUE(rig.Slot(1)->GetLibrary().IsIsolated());
        EXPECT_GE(rig.Slot(3)->GetFrameCount(), 30u) << "the second chain goes on";
        const auto messages = rig.Engine.TakeCrashes();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].starts_with(c.message)) << messages[0];
        EXPECT_TRUE(rig.Engine.TakeErrors().empty());
    }
}

// Its process ended from outside, the slot is off as after a crash; the restart starts a
// new one with the slot's values.
// The frames of the host process, by their shared files in its memory map.
int MappedFrames(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) n += line.find("memfd:vantor-frame") != std::string::npos;
    return n;
}

// Frames the program frees at a format change are let go in the host too: a
// patch reformatted for hours must not pile up frame memory there.
TEST(IsolatedPlugin, HostLetsGoOfTheFramesOfEarlierFormats)
{
    CFFRig rig(64, 48, 32);
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(AddIsolated(rig, PluginPath("Invert")), 1);
    const pid_t host = rig.Slot(1)->GetLibrary().GetIsolatedPid();
    ASSERT_GT(host, 0);
    for (int width : {64, 80, 96, 112, 128, 144}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(rig.Engine.SetVideoFormat(width, 48, 32));
        rig.Display.Want(5);
        ASSERT_TRUE(rig.Engine.Run(true));
        ASSERT_TRUE(rig.Display.Wait());
        ASSERT_TRUE(rig.Engine.Run(false));
        const int mapped = MappedFrames(host);
        EXPECT_GT(mapped, 0);
        EXPECT_LE(mapped, MappedFrames(getpid())) << "the host maps frames the program has freed";
    }
    EXPECT_TRUE(rig.Engine.TakeCrashes().empty());
}

// Places for isolated libraries are a fixed number: the first that finds none
// is refused in words, and a place freed is taken again. (Earlier tests in the
// same process may hold places of their own for good.)
TEST(IsolatedPlugin, OneTooManySaysSo)
{
    std::vector<std::unique_ptr<CFFPlugin>> libraries;
    std::string error;
    while (error.empty() && libraries.size() <= size_t{CIsolatedLibrary::kMaxLibraries}) {
        libraries.push_back(std::make_unique<CFFPlugin>());
        libraries.back()->SetIsolated(true);
        if (!libraries.back()->Load(PluginPath("Invert"))) error = libraries.back()->GetLoadError();
    }
    EXPECT_NE(error.find("At most 64 plugins can run in a separate process at once"), std::string::npos) << error;
    libraries.erase(libraries.begin());
    EXPECT_TRUE(libraries.back()->Load(PluginPath("Invert"))) << "a place is free again: "
                                                              << libraries.back()->GetLoadError();
}

TEST(IsolatedPlugin, RestartBringsTheSlotBackWithItsValues)
{
    CFFRig rig(64, 48, 32);
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(AddIsolated(rig, PluginPath("Blur")), 1);
    ASSERT_TRUE(rig.Slot(1)->SetValue(0, 0.25f));
    rig.Slot(1)->GetLibrary().KillIsolated();
    rig.Display.Want(5);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Display.Wait());
    ASSERT_TRUE(rig.Engine.Run(false));
    ASSERT_TRUE(rig.Slot(1)->IsCrashed());
    const auto messages = rig.Engine.TakeCrashes();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Plugin 'Blur' crashed at frame 1 ")) << messages[0];

    ASSERT_TRUE(rig.Engine.RestartPlugin(1));
    CFFPluginEx* stage = rig.Slot(1);
    EXPECT_FALSE(stage->IsCrashed());
    EXPECT_TRUE(stage->GetLibrary().IsIsolated());
    CFFPlugInfo::tagFFPARM_INFO parm;
    ASSERT_TRUE(stage->GetParmInfo(0, parm));
    EXPECT_EQ(parm.Value, 0.25f);
    rig.Display.Want(5);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Display.Wait());
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_GE(stage->GetFrameCount(), 5u);
    EXPECT_TRUE(rig.Engine.TakeCrashes().empty());
    CFFProject project;
    rig.Engine.GetProject(project);
    EXPECT_TRUE(project.m_PlugInfo[1].m_Isolate);
    EXPECT_FALSE(project.m_PlugInfo[0].m_Isolate);
}

}  // namespace
