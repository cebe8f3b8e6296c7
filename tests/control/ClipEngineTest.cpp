// The clip engine with the clip player stand-ins: a clip opens into a new,
// a replaced or an existing player; a clip that does not open leaves no
// trace and says why; a project's video clip goes into slot 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/MessageHook.h"
#include "platform/StringTable.h"

#include "MonitorRig.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own rig and clip folder. TearDown runs before Rig is destroyed, so the folder
// goes while players may still hold clips from it.
struct ClipEngineTest : testing::Test {
    CMonitorRig Rig;
    fs::path Dir;
    std::string Good;  // a file the picky player takes

    void SetUp() override
    {
        Rig.Engine.SetClipPlayerPath(TestPluginPath("ReelixPicky"));
        // The process id keeps test programs running side by side out of each other's folder.
        Dir = fs::path(testing::TempDir()) / ("clips-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        // The explicit length keeps the leading zero bytes, at which a plain C string would end.
        // The literal is split after \x18 because f is a hex digit and would be read as part of
        // the escape.
        Good = Write("good.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        // u8path reads the name as UTF-8, which the non-ASCII test relies on.
        const fs::path p = Dir / fs::u8path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // The slot must hold a stage, since the pointer is not checked.
    std::string ClipOf(int slot) { return Rig.Engine.GetStage(slot)->GetClipPath(); }
};

TEST_F(ClipEngineTest, DefaultPlayerIsReelixBesideTheProgramsPlugins)
{
    EXPECT_EQ(fs::path(CClipEngine::GetDefaultClipPlayerPath()), fs::path(VANTOR_PLUGIN_DIR) / "Reelix.so");
}

TEST_F(ClipEngineTest, OpensIntoANewOrAReplacedPlayerAndFindsIt)
{
    Rig.Load({kInvert});
    EXPECT_EQ(Rig.Engine.FindClipPlayer(), -1);
    // With false the player is inserted and the rest moves up: the invert goes from slot 0 to slot
    // 1, where the next open replaces it.
    ASSERT_TRUE(Rig.Engine.OpenClipInSlot(0, Good.c_str(), false));
    EXPECT_EQ(Rig.Engine.GetSlotCount(), 2);
    EXPECT_EQ(Rig.Engine.FindClipPlayer(), 0);
    EXPECT_EQ(ClipOf(0), Good);
    ASSERT_TRUE(Rig.Engine.OpenClipInSlot(1, nullptr, true));  // an empty player replaces the invert
    EXPECT_TRUE(Rig.Engine.IsClipPlayer(1));
    EXPECT_EQ(ClipOf(1), "");
    ASSERT_TRUE(Rig.Engine.SetClip(1, Good.c_str()));
    EXPECT_EQ(ClipOf(1), Good);
}

struct tagBAD_CLIP {
    const char* Name;
    // Differs from "", which makes a file of zero bytes. The text is passed on as a C string, so
    // it cannot contain a zero byte.
    const char* Bytes;  // null: no file is made
    int Error;
};

class BadClip : public ClipEngineTest, public testing::WithParamInterface<tagBAD_CLIP> {};

// Tries the same bad clip in three ways on a running engine: inserted as a new stage, loaded into
// an empty slot, and set on a player that already has a clip.
TEST_P(BadClip, LeavesNoTraceSaysWhyAndTheSlotStaysUsable)
{
    const tagBAD_CLIP c = GetParam();
    const std::string bad = c.Bytes ? Write(c.Name, c.Bytes) : (Dir / c.Name).string();
    if (bad.back() == '/') fs::create_directories(bad);  // a folder named like a clip
    Rig.Load({kInvert});
    // Slot 0 now holds the invert and slot 1 is empty, so the count is 2 before the first attempt
    // and must be 2 again after it.
    ASSERT_TRUE(Rig.Engine.InsertEmpty(1));
    ASSERT_TRUE(Rig.Engine.Run(true));

    EXPECT_FALSE(Rig.Engine.OpenClipInSlot(0, bad.c_str(), false));  // inserted, then deleted
    EXPECT_EQ(Rig.Engine.GetClipError(), c.Error);
    EXPECT_EQ(Rig.Engine.GetSlotCount(), 2);
    EXPECT_FALSE(Rig.Engine.IsClipPlayer(0));
    EXPECT_FALSE(Rig.Engine.OpenClipInSlot(1, bad.c_str(), true));  // loaded, then unloaded
    // The slot itself remains, empty again, so the good clip can be opened into it next.
    EXPECT_EQ(Rig.Engine.GetStage(1), nullptr);

    // An existing player keeps its clip and plays on.
    ASSERT_TRUE(Rig.Engine.OpenClipInSlot(1, Good.c_str(), true));
    EXPECT_FALSE(Rig.Engine.SetClip(1, bad.c_str()));
    EXPECT_EQ(Rig.Engine.GetClipError(), c.Error);
    EXPECT_EQ(ClipOf(1), Good);
    EXPECT_TRUE(Rig.Engine.IsRunning());
    // New frames without a stall show that the refused clip did not hold up the running chain.
    EXPECT_TRUE(Rig.Display.WaitFrames(3));
    EXPECT_EQ(Rig.Engine.GetStallCount(), 0);
}

// A folder counts as missing although its path exists, while an empty file exists and is reported
// as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Clips, BadClip,
    testing::Values(tagBAD_CLIP{"missing.mp4", nullptr, CClipEngine::CLIP_ERR_MISSING},
                    tagBAD_CLIP{"text.mp4", "This is not a video, only text.\n", CClipEngine::CLIP_ERR_UNREADABLE},
                    tagBAD_CLIP{"empty.avi", "", CClipEngine::CLIP_ERR_UNREADABLE},
                    tagBAD_CLIP{"folder.mp4/", nullptr, CClipEngine::CLIP_ERR_MISSING}));

TEST_F(ClipEngineTest, ANonAsciiPathReachesThePlayerIntact)
{
    // The name mixes spaces, accented letters and CJK characters in UTF-8. The length of 12 keeps
    // the four zero bytes after RIFF and the AVI tag behind them.
    const std::string clip = Write("Clip \xc3\xa9t\xc3\xa9 \xe6\x98\xa0\xe5\x83\x8f.avi", std::string("RIFF\0\0\0\0AVI ", 12));
    ASSERT_TRUE(Rig.Engine.OpenClipInSlot(0, clip.c_str(), false));
    EXPECT_EQ(ClipOf(0), clip);
}

TEST_F(ClipEngineTest, AMissingOrWrongPlayerLibraryFailsWithoutAStage)
{
    // One path has no file; the other is a plugin that loads elsewhere in these tests but is no
    // clip player. Both must give the same error and leave no slot behind.
    for (const std::string& player : {(Dir / "nothing.so").string(), kInvert}) {
        Rig.Engine.SetClipPlayerPath(player);
        EXPECT_FALSE(Rig.Engine.OpenClipInSlot(0, Good.c_str(), false)) << player;
        EXPECT_EQ(Rig.Engine.GetClipError(), CClipEngine::CLIP_ERR_PLAYER);
        EXPECT_EQ(Rig.Engine.GetSlotCount(), 0) << player;
    }
}

TEST_F(ClipEngineTest, AClipPlayerRefusesLoadBalancingAndPlaysOn)
{
    std::vector<std::string> messages;
    // The hook refers to the local vector, so it has to be removed before the test returns.
    SetMessageHook([&](const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(Rig.Engine.OpenClipInSlot(0, Good.c_str(), false));
    ASSERT_TRUE(Rig.Engine.Run(true));
    CFFPluginEx& player = *Rig.Engine.GetStage(0);
    // The refusal changes nothing: one thread, no helpers, and a single message that names the
    // player.
    EXPECT_FALSE(player.SetThreadCount(2));
    SetMessageHook({});
    EXPECT_EQ(player.GetThreadCount(), 1);
    EXPECT_EQ(player.GetHelperCount(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], FormatStr(IDS_CLIP_PLAYER_ONE_THREAD, player.GetName()));
    EXPECT_TRUE(Rig.Engine.IsRunning());
    EXPECT_TRUE(Rig.Display.WaitFrames(3));
    EXPECT_EQ(ClipOf(0), Good);
}

TEST_F(ClipEngineTest, AProjectsVideoReplacesTheNullPlaceholderOrGoesAboveSlot0)
{
    CFFProject project;
    project.m_VideoPath = Good;
    // With the placeholder, the clip takes over slot 0: two slots, selection still 1. Without it,
    // the player is inserted below two inverts: three slots, and the selection moves from 1 to 2
    // to follow its stage.
    for (const bool placeholder : {true, false}) {
        // The project is reused, so the plugins of the previous round must go first.
        project.m_PlugInfo.RemoveAll();
        CFFPlugInfo first, second;
        first.m_Path = placeholder ? TestPluginPath("NullPlaceholder") : kInvert;
        second.m_Path = kInvert;
        project.m_PlugInfo.Add(first);
        project.m_PlugInfo.Add(second);
        project.m_CurSel = 1;
        ASSERT_TRUE(Rig.Engine.SetProject(project));
        ASSERT_EQ(Rig.Engine.GetSlotCount(), placeholder ? 2 : 3);
        EXPECT_TRUE(Rig.Engine.IsClipPlayer(0));
        EXPECT_EQ(ClipOf(0), Good);
        EXPECT_EQ(Rig.Engine.GetCurSel(), placeholder ? 1 : 2);  // still on the same stage
    }
    // A clip that does not open leaves the project as it is.
    project.m_VideoPath = (Dir / "gone.mp4").string();
    // The project still holds the two inverts of the last round, so two slots and no player mean
    // that nothing was inserted. The load itself succeeds despite the lost clip.
    ASSERT_TRUE(Rig.Engine.SetProject(project));
    EXPECT_EQ(Rig.Engine.GetSlotCount(), 2);
    EXPECT_EQ(Rig.Engine.FindClipPlayer(), -1);
}

TEST_F(ClipEngineTest, PropertiesOfAClipMadeByFfmpeg)
{
    const fs::path clip = Dir / "props.avi";
    // 50 frames at 25 per second give the play length of 2.00 seconds expected below.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v mjpeg \"" +
                            clip.string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string text;
    ASSERT_TRUE(CClipEngine::GetClipProperties(clip.string(), text));
    // The name is reported without its folder.
    EXPECT_NE(text.find("Video name:\tprops.avi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Frame width:\t320 pixels\nFrame height:\t240 pixels\nPlay length:\t2.00 seconds\n"
                        "Frame count:\t50\nFrame rate:\t25.00 frames/second\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Compression:\tMJPG"), std::string::npos) << text;
    // A file that is not a video and a path without a file both make the call return false.
    EXPECT_FALSE(CClipEngine::GetClipProperties(Write("text.avi", "text"), text));
    EXPECT_FALSE(CClipEngine::GetClipProperties((Dir / "missing.avi").string(), text));
}

}  // namespace
