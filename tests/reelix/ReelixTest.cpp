// The clip player library against FFmpeg's own decoding of the same clips: frame N shown is the
// clip's frame N, in every container and codec, depth and size; the position, speed and loop
// parameters; broken and vanishing files; and the host recognising and driving it.

#include "ClipFixture.h"
#include "freeframe/FFTestRig.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>

using namespace ClipFixture;

namespace {

constexpr int kFrames = 60;
constexpr int kWidth = 320, kHeight = 240;
// Mean absolute difference per byte allowed between two conversions of one frame; neighbouring
// testsrc frames differ by far more.
constexpr double kRounding = 1.0;

const std::string& H264Clip()
{
    static const std::string clip = MakeClip("h264.mp4", kFrames, kWidth, kHeight,
                                             HasEncoder("libx264") ? "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p"
                                                                   : "-c:v mpeg4 -g 12 -bf 2 -q:v 2");
    return clip;
}

const std::vector<CFrame>& Refs(const std::string& clip, const char* pixFmt = "bgra", const std::string& size = "")
{
    static std::map<std::string, std::vector<CFrame>> cache;
    auto [it, made] = cache.try_emplace(clip + "|" + pixFmt + "|" + size);
    if (made) it->second = Reference(clip, pixFmt, size);
    return it->second;
}

std::vector<int> Range(int first, int count)
{
    std::vector<int> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<int> Down(int first, int count)
{
    std::vector<int> v = Range(first - count + 1, count);
    std::reverse(v.begin(), v.end());
    return v;
}

bool IsBlack(const CFrame& f)
{
    return std::all_of(f.begin(), f.end(), [](uint8_t b) { return b == 0; });
}

std::string CopyOf(const std::string& clip, const std::string& name)
{
    const auto to = Folder() / name;
    std::filesystem::copy_file(clip, to, std::filesystem::copy_options::overwrite_existing);
    return to.string();
}

// The first `fraction` of the file's bytes.
std::string Truncated(const std::string& clip, const std::string& name, double fraction)
{
    const std::string to = CopyOf(clip, name);
    std::filesystem::resize_file(to, uintmax_t(double(std::filesystem::file_size(to)) * fraction));
    return to;
}

float At(int frame) { return float(frame) / (kFrames - 1); }


} // namespace

TEST(ReelixClip, EveryFrameIsTheClipsOwnInEveryContainerAndCodec)
{
    const struct {
        const char* name;
        const char* encoder;
        int width, height;
        uint32_t depth;
        const char* args;
        const char* filters;
    } cases[] = {
        {"h264.mp4", "libx264", kWidth, kHeight, FF_DEPTH_32, "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p", ""},
        {"mjpeg.avi", "mjpeg", kWidth, kHeight, FF_DEPTH_32, "-c:v mjpeg -q:v 3", ""},
        {"vp9.webm", "libvpx-vp9", kWidth, kHeight, FF_DEPTH_32, "-c:v libvpx-vp9 -g 10 -deadline realtime -cpu-used 8", ""},
        // Odd size and 4:4:4 chroma, into rows of 963 bytes.
        {"odd.mkv", "libx264", 321, 241, FF_DEPTH_24, "-c:v libx264 -pix_fmt yuv444p", ""},
        // Frame intervals from 40 ms growing to over 100 ms: frames count, time stamps only order them.
        {"vfr.mp4", "libx264", kWidth, kHeight, FF_DEPTH_32,
         "-fps_mode passthrough -enc_time_base 1/1000 -video_track_timescale 1000 -c:v libx264 -g 12",
         "settb=1/1000,setpts='(N+N*N/40)/(25*TB)'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!HasEncoder(c.encoder)) {
            ADD_FAILURE() << "ffmpeg lacks the encoder " << c.encoder;
            continue;
        }
        const std::string clip = MakeClip(c.name, kFrames, c.width, c.height, c.args, c.filters);
        ASSERT_FALSE(clip.empty());
        const auto& refs = Refs(clip, c.depth == FF_DEPTH_24 ? "bgr24" : "bgra");
        ASSERT_EQ(refs.size(), size_t(kFrames));
        CClipPlayerHost player(c.width, c.height, c.depth);
        ASSERT_TRUE(player.IsReady());
        ASSERT_TRUE(player.Open(clip));
        std::vector<int> want = Range(0, kFrames);
        for (int i : {0, 1, 2}) want.push_back(i);  // loop mode by default
        EXPECT_EQ(player.Play(kFrames + 3, refs, kRounding), want);
    }
}

TEST(ReelixClip, EachDepthAndSizeGetsTheHostsFormat)
{
    const std::string clip = H264Clip();
    const struct {
        int width, height;
        uint32_t depth;
        const char* pixFmt;
        std::string size;
        double tolerance;
    } cases[] = {
        {kWidth, kHeight, FF_DEPTH_16, "rgb565le", "", kRounding},
        {kWidth, kHeight, FF_DEPTH_24, "bgr24", "", kRounding},
        // Scaled down to a frame of another shape.
        {160, 100, FF_DEPTH_32, "bgra", "160x100", 2.5},
        // Scaled up, into a frame large enough to be copied out in bands.
        {1025, 577, FF_DEPTH_24, "bgr24", "1025x577", 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.pixFmt);
        CClipPlayerHost player(c.width, c.height, c.depth);
        ASSERT_TRUE(player.Open(clip));
        EXPECT_EQ(player.Play(8, Refs(clip, c.pixFmt, c.size), c.tolerance), Range(0, 8));
    }
}

TEST(ReelixClip, PositionSpeedAndLoopModeLandOnTheRightFrames)
{
    const std::string clip = H264Clip();
    const auto& refs = Refs(clip);
    const struct {
        const char* what;
        int start;
        double speed;
        bool once;
        std::vector<int> shown;
    } cases[] = {
        {"normal speed from the middle", 30, 1, false, {30, 31, 32, 33}},
        {"double speed", 0, 2, false, {0, 2, 4, 6}},
        {"half speed", 0, 0.5, false, {0, 0, 1, 1, 2}},
        {"paused", 40, 0, false, {40, 40, 40}},
        {"reverse across key frames", 27, -1, false, Down(27, 14)},
        {"reverse at double speed from the end", kFrames - 1, -2, false, {59, 57, 55, 53}},
        {"loop at the end", 57, 1, false, {57, 58, 59, 0, 1}},
        {"one shot at the end", 57, 1, true, {57, 58, 59, 59, 59}},
        {"reverse loop at the start", 2, -1, false, {2, 1, 0, 59, 58}},
        {"reverse one shot at the start", 2, -1, true, {2, 1, 0, 0, 0}},
        {"triple speed over the loop", 56, 3, false, {56, 59, 2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CClipPlayerHost player(kWidth, kHeight, FF_DEPTH_32);
        ASSERT_TRUE(player.Open(clip));
        player.Set(2, c.once ? 1.0f : 0.0f);
        player.Set(1, SpeedValue(c.speed));
        player.Set(0, At(c.start));
        EXPECT_EQ(player.Play(int(c.shown.size()), refs, kRounding), c.shown);
    }
}

TEST(ReelixClip, ChangesWhilePlayingTakeEffectAtTheNextFrame)
{
    const std::string clip = H264Clip();
    const auto& refs = Refs(clip);
    CClipPlayerHost player(kWidth, kHeight, FF_DEPTH_32);
    ASSERT_TRUE(player.Open(clip));
    EXPECT_EQ(player.Play(5, refs, kRounding), Range(0, 5));
    EXPECT_FLOAT_EQ(player.Get(0), At(5)) << "the position reads where play is";
    player.Set(0, At(45));
    EXPECT_EQ(player.Play(2, refs, kRounding), (std::vector<int>{45, 46}));
    player.Set(1, SpeedValue(-1));
    EXPECT_EQ(player.Play(3, refs, kRounding), (std::vector<int>{47, 46, 45}));
    player.Set(0, 0.0f);
    EXPECT_EQ(player.Play(3, refs, kRounding), (std::vector<int>{0, 59, 58}));
    player.Set(1, SpeedValue(0));
    EXPECT_EQ(player.Play(2, refs, kRounding), (std::vector<int>{57, 57}));
    EXPECT_EQ(player.Display(1), "0.00x");
    player.Set(1, SpeedValue(1));
    player.Set(2, 1.0f);
    EXPECT_EQ(player.Display(1), "1.00x");
    EXPECT_EQ(player.Display(2), "Once");
    EXPECT_EQ(player.Play(3, refs, kRounding), (std::vector<int>{57, 58, 59}));

    // The host restores a stored stage's first two parameters through 667 and 668.
    ASSERT_TRUE(player.Open(clip));
    const SetParameterStruct restorePosition{667, At(10)}, restoreSpeed{668, SpeedValue(2)};
    EXPECT_TRUE(player.SetRecord(&restorePosition));
    EXPECT_TRUE(player.SetRecord(&restoreSpeed));
    EXPECT_EQ(player.Play(3, refs, kRounding), (std::vector<int>{10, 12, 14}));
}

TEST(ReelixClip, FilesThatCannotPlayFailCleanlyAndThePlayerStaysUsable)
{
    const std::string clip = H264Clip();
    const auto& refs = Refs(clip);
    std::ofstream((Folder() / "notes.mp4").string()) << "These are not the frames you are looking for.\n";
    std::ofstream((Folder() / "empty.avi").string());
    const std::string cases[] = {
        (Folder() / "missing.mp4").string(),
        (Folder() / "notes.mp4").string(),
        (Folder() / "empty.avi").string(),
        Truncated(clip, "cut.mp4", 0.5),  // its index comes last: nothing to play
        Folder().string(),                // a folder
    };
    CClipPlayerHost player(kWidth, kHeight, FF_DEPTH_32);
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(player.Open(clip));
        EXPECT_EQ(player.Play(2, refs, kRounding), Range(0, 2));
        EXPECT_FALSE(player.Open(bad));
        EXPECT_EQ(player.Path(), nullptr);
        EXPECT_TRUE(IsBlack(player.Frame()));
        player.Set(0, 0.5f);
        player.Set(1, SpeedValue(-1));
        EXPECT_TRUE(IsBlack(player.Frame()));
        player.Set(1, SpeedValue(1));
    }
    const SetParameterPathStruct none{666, 0, nullptr};
    EXPECT_FALSE(player.SetRecord(&none));
    ASSERT_TRUE(player.Open(clip));
    EXPECT_EQ(player.Play(3, refs, kRounding), Range(0, 3));
}

// A stream cut short opens; play holds the last frame it holds, or loops over what there is.
TEST(ReelixClip, AClipCutShortHoldsItsLastFrame)
{
    const std::string whole = MakeClip("cut.ts", kFrames, kWidth, kHeight, "-c:v libx264 -g 12 -bf 2 -f mpegts");
    const std::string cut = Truncated(whole, "cut-short.ts", 0.5);
    const auto& refs = Refs(whole);
    const int kept = int(Refs(cut).size());
    ASSERT_GT(kept, 5);
    ASSERT_LT(kept, kFrames - 5);
    for (bool once : {true, false}) {
        SCOPED_TRACE(once ? "once" : "loop");
        CClipPlayerHost player(kWidth, kHeight, FF_DEPTH_32);
        ASSERT_TRUE(player.Open(cut));
        player.Set(2, once ? 1.0f : 0.0f);
        const std::vector<int> shown = player.Play(kFrames + 5, refs, kRounding);
        // The last frames of a cut stream may be lost with it; the ones shown are the clip's.
        const int last =
            int(std::adjacent_find(shown.begin(), shown.end(), [](int a, int b) { return b != a + 1; }) - shown.begin());
        ASSERT_GE(last, kept - 3) << testing::PrintToString(shown);
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + last + 1), Range(0, last + 1));
        std::vector<int> rest(shown.begin() + last + 1, shown.end());
        if (once) EXPECT_EQ(rest, std::vector<int>(rest.size(), last));
        else
            for (size_t i = 0; i < rest.size(); i++) EXPECT_EQ(rest[i], int(i) % (last + 1)) << i;
        // Backwards from its end.
        player.Set(2, 1.0f);
        player.Set(1, SpeedValue(-1));
        player.Set(0, 1.0f);
        EXPECT_EQ(player.Play(3, refs, kRounding), Down(last, 3));
    }
}

TEST(ReelixClip, PathsAreTakenAsTheyAreAndADeletedClipPlaysOn)
{
    const std::string clip = CopyOf(H264Clip(), "Clip \xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC 'quoted'.mp4");
    const auto& refs = Refs(H264Clip());
    CClipPlayerHost player(kWidth, kHeight, FF_DEPTH_32);
    ASSERT_TRUE(player.Open(clip));
    ASSERT_NE(player.Path(), nullptr);
    EXPECT_EQ(std::string(player.Path()), clip);
    EXPECT_EQ(player.Play(3, refs, kRounding), Range(0, 3));

    // The open file outlives its name: play, seeks and loops go on.
    ASSERT_TRUE(std::filesystem::remove(clip));
    EXPECT_EQ(player.Play(kFrames - 3, refs, kRounding), Range(3, kFrames - 3));
    player.Set(0, At(20));
    player.Set(1, SpeedValue(-1));
    EXPECT_EQ(player.Play(3, refs, kRounding), Down(20, 3));
    EXPECT_FALSE(player.Open(clip)) << "gone for a new open";
    EXPECT_TRUE(IsBlack(player.Frame()));
}

// The host recognises the library as its clip player, hands it clips through its stage and
// shows the clip's frames in order.
TEST(ReelixHost, TheEngineRecognisesAndPlaysTheClipPlayer)
{
    const std::string clip = H264Clip();
    const auto& refs = Refs(clip);
    CFFRig rig(kWidth, kHeight, 32);
    ASSERT_EQ(rig.Add(PluginPath("Reelix")), 0);
    CFFPluginEx* stage = rig.Slot(0);
    EXPECT_TRUE(stage->IsClipPlayer());
    ASSERT_NE(stage->GetClipPath(), nullptr);
    EXPECT_STREQ(stage->GetClipPath(), "");
    EXPECT_FALSE(stage->SetClipPath((Folder() / "missing.avi").c_str()));
    EXPECT_STREQ(stage->GetClipPath(), "");
    ASSERT_TRUE(stage->SetClipPath(clip.c_str()));
    EXPECT_STREQ(stage->GetClipPath(), clip.c_str());

    // A new frame format keeps the clip, the new instance starting it again.
    ASSERT_TRUE(rig.Engine.SetVideoFormat(kWidth, kHeight, 24));
    EXPECT_STREQ(stage->GetClipPath(), clip.c_str());
    ASSERT_TRUE(rig.Engine.SetVideoFormat(kWidth, kHeight, 32));
    rig.Display.Want(7);
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Display.Wait());
    const CMatch shown = BestMatch(rig.Display.Frame(), refs);
    EXPECT_LE(shown.Diff, kRounding);
    EXPECT_EQ(shown.Index, 7);
    // While it runs, a new clip goes through the stage's commands.
    EXPECT_TRUE(stage->SetClipPath(clip.c_str()));
    EXPECT_FALSE(stage->SetClipPath((Folder() / "notes.txt").c_str()));
    EXPECT_TRUE(rig.Engine.IsRunning());
    ASSERT_TRUE(rig.Engine.Run(false));
}
