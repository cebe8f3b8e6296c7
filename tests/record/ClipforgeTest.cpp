/*
 * Records synthetic bitmaps through the Clipforge calls into AVI files, decodes these with
 * DecodeVideo and compares the result with what went in. CTestBitmap computes a picture from its
 * size, depth and frame index alone, so the expected pixels are recomputed after decoding instead
 * of being kept. The fixture gives each test its own directory and handle; a recording then goes
 * through setting a compressor state, open, add frames, close. The state stays on the handle from
 * one recording to the next, while the dialog hook is set without a handle and has to be cleared
 * after each test.
 */
#include "record/Clipforge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "VideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

// A bottom-up bitmap with device-independent rows. The picture has a red
// ramp left to right, a green ramp top to bottom, a blue level per frame and
// a noisy top-left corner, so that a flip, a mirror, swapped channels or lost
// low bits all show.
struct CTestBitmap {
    // Stride has to stay declared before Bits: members are initialised in declaration order, and
    // the size of Bits is computed from Stride.
    int Width, Height, BitCount, Stride;
    std::vector<uint8_t> Bits;

    // Every byte starts as 0xEE and only pixel bytes are overwritten, so row padding keeps a
    // visible value; padding taken for picture data would show up as mismatches. Use a width and
    // height of at least 2, since the ramps in Colour divide by the size less 1.
    CTestBitmap(int W, int H, int Bpp, int Index)
        : Width(W), Height(H), BitCount(Bpp), Stride(ClipforgeDibStride(W, Bpp)),
          Bits(static_cast<size_t>(Stride) * H, 0xEE)
    {
        for (int y = 0; y < H; y++) {
            // Picture row y lands in storage row H - 1 - y: at a height of 242 the top row is the
            // last one, 241.
            uint8_t* Row = &Bits[static_cast<size_t>(H - 1 - y) * Stride];
            for (int x = 0; x < W; x++) {
                uint8_t c[4];
                Colour(x, y, Index, c);
                if (Bpp == 16) {
                    // Packs 5 bits of red, 6 of green and 5 of blue, low byte first. B 40, G 255,
                    // R 128 become 5, 63 and 16, which give 0x87E5, stored as E5 87.
                    const unsigned v = (c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3;
                    Row[x * 2] = static_cast<uint8_t>(v);
                    Row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                } else {
                    // Copies 3 or 4 bytes, so at 24 bits the alpha value is dropped.
                    memcpy(Row + x * (Bpp / 8), c, Bpp / 8);
                }
            }
        }
    }

    // B, G, R, A of picture pixel (x, y), y from the top.
    void Colour(int x, int y, int Index, uint8_t* c) const
    {
        // The noise is a hash of position and frame index in wrapping unsigned arithmetic, so it
        // is the same on every call. Its byte order follows the machine, which does no harm
        // because Compare obtains its expected values here too.
        if (x < 24 && y < 24) {
            uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (Index * 83492791u);
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            memcpy(c, &h, 4);
            return;
        }
        // Frames 0 to 3 get the blue levels 40, 107, 174 and 241, far enough apart to reveal
        // swapped or repeated frames; later ones wrap at 256, so frame 4 gets 52.
        c[0] = static_cast<uint8_t>(Index * 67 + 40);
        c[1] = static_cast<uint8_t>(y * 255 / (Height - 1));
        c[2] = static_cast<uint8_t>(x * 255 / (Width - 1));
        c[3] = static_cast<uint8_t>(x * 7 + y * 13 + Index * 29);
    }

    // The decoded picture (top-down, BGRA at 32 bits, else BGR24) next to this one.
    struct tagCOMPARE {
        long Mismatches = 0;    // pixels whose stored bits differ
        double MeanError = 0;   // mean absolute difference of B, G and R
    };
    // The expected pixels come from Colour and the Index passed in, not from Bits, so Index must
    // be the one the frame was built with. Decoded must hold Width x Height pixels without row
    // padding.
    tagCOMPARE Compare(const std::vector<uint8_t>& Decoded, int Index) const
    {
        tagCOMPARE Result;
        // Pictures of 16 bits are decoded to 3 bytes a pixel as well, so only 32-bit pictures have
        // alpha to compare.
        const int n = BitCount == 32 ? 4 : 3;
        // 16-bit pixels keep the top 5, 6 and 5 bits of B, G and R.
        const uint8_t Mask[4] = {uint8_t(BitCount == 16 ? 0xF8 : 0xFF), uint8_t(BitCount == 16 ? 0xFC : 0xFF),
            uint8_t(BitCount == 16 ? 0xF8 : 0xFF), 0xFF};
        double Sum = 0;
        for (int y = 0; y < Height; y++)
            for (int x = 0; x < Width; x++) {
                uint8_t c[4];
                Colour(x, y, Index, c);
                const uint8_t* d = &Decoded[(static_cast<size_t>(y) * Width + x) * n];
                bool Same = true;
                for (int i = 0; i < n; i++) {
                    // Masking both sides makes the result independent of how a decoder widens 5 or
                    // 6 bits to 8. Blue 107 is stored as 13; whether it comes back as 104 or 107,
                    // both sides mask to 104.
                    Same = Same && (c[i] & Mask[i]) == (d[i] & Mask[i]);
                    // Alpha counts towards Mismatches but not towards the mean error, which is
                    // taken over three channels.
                    if (i < 3) Sum += std::abs((c[i] & Mask[i]) - (d[i] & Mask[i]));
                }
                // Adds 1 at most per pixel, however many of its channels differ.
                Result.Mismatches += !Same;
            }
        // The 3.0 turns the whole product and the division into floating point.
        Result.MeanError = Sum / (3.0 * Width * Height);
        return Result;
    }

    // The result points into Bits without owning them, so this bitmap must outlive its use.
    tagCLIPFORGE_BITMAP Get() const { return {Width, Height, BitCount, Stride, Bits.data()}; }
};

// Name selects the encoder and can differ from the codec name found in the file, as with libx264
// and h264. Lossless chooses between an exact comparison and an error limit, and is also checked
// against the flag in the offered list.
struct tagENCODER_CASE {
    const char* Name;
    const char* Codec;  // as the decoder names it
    bool Lossless;
};

// Every encoder that ClipforgeGetEncoders offers needs an entry here, or
// OffersTheTestedEncodersThatTheBuildHas fails.
const tagENCODER_CASE g_EncoderCases[] = {
    {"rawvideo", "rawvideo", true},
    {"ffv1", "ffv1", true},
    {"huffyuv", "huffyuv", true},
    {"ffvhuff", "ffvhuff", true},
    {"utvideo", "utvideo", true},
    {"mjpeg", "mjpeg", false},
    {"mpeg4", "mpeg4", false},
    {"libx264", "h264", false},
};

struct tagFORMAT_CASE {
    int Width, Height, BitCount;
    float Rate;
    int RateNum, RateDen;  // as the file should state it
};

// GoogleTest finds PrintTo by argument-dependent lookup and uses it in its messages; without it,
// it would print the raw bytes of the struct.
void PrintTo(const tagENCODER_CASE& c, std::ostream* os)
{
    *os << c.Name;
}

void PrintTo(const tagFORMAT_CASE& c, std::ostream* os)
{
    *os << c.Width << "x" << c.Height << "x" << c.BitCount << "@" << c.Rate;
}

// The sizes are no multiples of 16, so block-based encoders have to handle partial blocks at the
// edges, and the last size is odd in both directions. At 24 bits a row of 322 pixels takes 966
// bytes, no multiple of 4, so DIB rows need padding.
const tagFORMAT_CASE g_FormatCases[] = {
    {322, 242, 16, 25.0f, 25, 1},
    {322, 242, 24, 29.97f, 30000, 1001},
    {322, 242, 32, 12.5f, 25, 2},
    {321, 241, 24, 60.0f, 60, 1},
};

// The options are stored without their terminating zero, so the default "" gives empty data. The
// parameters keep the defaults of CVideoComprState.
CVideoComprState State(const char* Name, const char* Options = "")
{
    CVideoComprState s;
    s.m_Name = Name;
    s.m_Data.assign(Options, Options + strlen(Options));
    return s;
}

// Joins both texts so that a test can search them at once. Each buffer has room for 159 bytes and
// the terminator, so a searched path has to fit within that.
std::string ErrorText(HCLIPFORGE h)
{
    char Text[160], Detail[160];
    ClipforgeGetLastErrorString(h, Text, Detail, 160);
    return std::string(Text) + " | " + Detail;
}

class ClipforgeTest : public ::testing::Test {
protected:
    // The libav log level holds for the whole process, so setting it once per suite is enough.
    static void SetUpTestSuite() { av_log_set_level(AV_LOG_ERROR); }

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and m_Dir can
        // only be set afterwards.
        std::string Templ = (fs::temp_directory_path() / "clipforge-XXXXXX").string();
        ASSERT_NE(mkdtemp(Templ.data()), nullptr);
        m_Dir = Templ;
        m_h = ClipforgeCreate();
        ASSERT_NE(m_h, nullptr);
    }
    void TearDown() override
    {
        // The handle goes before the directory, because destroying it finishes a file that is
        // still open.
        ClipforgeDestroy(m_h);
        // A hook left in place would reach into the next test, and it may refer to local variables
        // of the test that set it.
        ClipforgeSetDialogHook(nullptr);
        fs::remove_all(m_Dir);
    }

    std::string PathOf(const std::string& Name) const { return (m_Dir / Name).string(); }

    bool SetState(const CVideoComprState& s)
    {
        return ClipforgeSetComprState(m_h, s.m_Name.c_str(), s.m_Parms, s.m_Data);
    }

    // Opens, adds Count distinct frames and closes.
    void Record(const std::string& Path, const tagCLIPFORGE_PARMS& Parms, int Count)
    {
        // A failing ASSERT leaves only this helper, not the calling test, which then goes on;
        // callers that depend on the file therefore check the decoded result themselves.
        ASSERT_TRUE(ClipforgeOpen(m_h, Parms, Path.c_str(), false)) << ErrorText(m_h);
        for (int i = 0; i < Count; i++) {
            // The loop index becomes the frame index, so a reader can recompute frame i. With a
            // Count of 0 the open is followed directly by the close.
            const CTestBitmap Bitmap(Parms.Width, Parms.Height, Parms.BitCount, i);
            ASSERT_TRUE(ClipforgeAddFrame(m_h, Bitmap.Get())) << ErrorText(m_h);
        }
        ASSERT_TRUE(ClipforgeClose(m_h)) << ErrorText(m_h);
    }

    fs::path m_Dir;
    HCLIPFORGE m_h = nullptr;
};

// Looks up the encoder name, not the codec name, in the libavcodec this test runs with, so cases
// for optional encoders can be skipped.
bool HasEncoder(const char* Name)
{
    return avcodec_find_encoder_by_name(Name) != nullptr;
}

// ---------------------------------------------------------------------------
// Every encoder in every format.

class ClipforgeEncoderTest
    : public ClipforgeTest,
      public ::testing::WithParamInterface<std::tuple<tagENCODER_CASE, tagFORMAT_CASE>> {};

TEST_P(ClipforgeEncoderTest, RecordingReadsBackAsAdded)
{
    const auto& [Enc, Fmt] = GetParam();
    if (!HasEncoder(Enc.Name)) GTEST_SKIP() << Enc.Name << " is not in this FFmpeg build";
    ASSERT_TRUE(SetState(State(Enc.Name))) << ErrorText(m_h);
    const tagCLIPFORGE_PARMS Parms = {Fmt.Width, Fmt.Height, Fmt.BitCount, Fmt.Rate};
    const std::string Path = PathOf("clip.avi");
    const int Count = 4;
    Record(Path, Parms, Count);

    const tagDECODED_VIDEO Video = DecodeVideo(Path, Fmt.BitCount);
    ASSERT_EQ(Video.Error, "");
    EXPECT_EQ(Video.Codec, Enc.Codec);
    EXPECT_EQ(Video.Width, Fmt.Width);
    EXPECT_EQ(Video.Height, Fmt.Height);
    EXPECT_EQ(Video.RateNum, Fmt.RateNum);
    EXPECT_EQ(Video.RateDen, Fmt.RateDen);
    ASSERT_EQ(Video.Frames.size(), static_cast<size_t>(Count));
    // Indexing the decoded frames relies on the ASSERT on their number just before.
    for (int i = 0; i < Count; i++) {
        const CTestBitmap Added(Fmt.Width, Fmt.Height, Fmt.BitCount, i);
        const auto Diff = Added.Compare(Video.Frames[i], i);
        // The limit is 6 of 255 levels on average. The noisy corner, hard on lossy encoders, is
        // 576 of 77924 pixels at 322x242, so even an error of 85 levels there adds only about 0.6.
        if (Enc.Lossless)
            EXPECT_EQ(Diff.Mismatches, 0) << "frame " << i;
        else
            EXPECT_LT(Diff.MeanError, 6.0) << "frame " << i;
    }
}

// With no frame added, codec and size can only come from what open and close write themselves.
TEST_P(ClipforgeEncoderTest, CloseWithoutFramesLeavesAnEmptyValidFile)
{
    const auto& [Enc, Fmt] = GetParam();
    if (!HasEncoder(Enc.Name)) GTEST_SKIP() << Enc.Name << " is not in this FFmpeg build";
    ASSERT_TRUE(SetState(State(Enc.Name)));
    const std::string Path = PathOf("empty.avi");
    Record(Path, {Fmt.Width, Fmt.Height, Fmt.BitCount, Fmt.Rate}, 0);

    const tagDECODED_VIDEO Video = DecodeVideo(Path, Fmt.BitCount);
    ASSERT_EQ(Video.Error, "");
    EXPECT_EQ(Video.Codec, Enc.Codec);
    EXPECT_EQ(Video.Width, Fmt.Width);
    EXPECT_TRUE(Video.Frames.empty());
}

// GoogleTest wants unique names of letters, digits and underscores, such as libx264_322x242_24.
// The rate is not part of the name, so two formats that differ only in rate would clash.
std::string CaseName(const ::testing::TestParamInfo<ClipforgeEncoderTest::ParamType>& Info)
{
    const tagENCODER_CASE& Enc = std::get<0>(Info.param);
    const tagFORMAT_CASE& Fmt = std::get<1>(Info.param);
    return std::string(Enc.Name) + "_" + std::to_string(Fmt.Width) + "x" + std::to_string(Fmt.Height) + "_"
        + std::to_string(Fmt.BitCount);
}

// Eight encoders times four formats make 32 cases for each TEST_P above.
INSTANTIATE_TEST_SUITE_P(All, ClipforgeEncoderTest,
    ::testing::Combine(::testing::ValuesIn(g_EncoderCases), ::testing::ValuesIn(g_FormatCases)), CaseName);

TEST_F(ClipforgeTest, OffersTheTestedEncodersThatTheBuildHas)
{
    const CArrayEx<tagCLIPFORGE_ENCODER> Offered = ClipforgeGetEncoders();
    for (const tagENCODER_CASE& Case : g_EncoderCases) {
        int Found = -1;
        for (int i = 0; i < Offered.GetSize(); i++)
            if (std::string(Offered[i].Name) == Case.Name) Found = i;
        // Holds in both directions: an encoder in the build has to be offered, and one that is
        // missing must not be.
        EXPECT_EQ(Found >= 0, HasEncoder(Case.Name)) << Case.Name;
        if (Found >= 0) {
            EXPECT_EQ(Offered[Found].Lossless, Case.Lossless) << Case.Name;
        }
    }
    // Leaves room for one of the eight to be missing, such as libx264, which is an external
    // library.
    EXPECT_GE(Offered.GetSize(), 7);
    // The reverse check: an encoder newly offered has to be added to g_EncoderCases too.
    for (const tagCLIPFORGE_ENCODER& e : Offered) {
        bool Tested = false;
        for (const tagENCODER_CASE& Case : g_EncoderCases) Tested = Tested || std::string(e.Name) == Case.Name;
        EXPECT_TRUE(Tested) << e.Name << " is offered but not tested";
    }
}

// A float only approximates these rates, 7.3 for instance, yet the file has to state 73/10, and
// 24000/1001 for 23.976.
TEST_F(ClipforgeTest, FrameRateIsStoredAsTheIntendedRational)
{
    const struct {
        float Rate;
        int Num, Den;
    } Cases[] = {{23.976f, 24000, 1001}, {59.94f, 60000, 1001}, {30.0f, 30, 1}, {7.3f, 73, 10}, {0.5f, 1, 2},
        {1000.0f, 1000, 1}};
    for (const auto& c : Cases) {
        // Each round records over the same file, so it has to be decoded before the next one
        // starts.
        const std::string Path = PathOf("rate.avi");
        Record(Path, {64, 48, 24, c.Rate}, 1);
        const tagDECODED_VIDEO Video = DecodeVideo(Path, 24);
        EXPECT_EQ(Video.RateNum, c.Num) << c.Rate;
        EXPECT_EQ(Video.RateDen, c.Den) << c.Rate;
    }
}

// ---------------------------------------------------------------------------
// Settings.

TEST_F(ClipforgeTest, QualityBitRateAndKeyFrameIntervalReachTheEncoder)
{
    // Returns the file size for the given settings. The frames depend only on their index, so two
    // sizes for one encoder and frame count differ by the settings alone. A BitRate of 0 leaves
    // the choice to the quality.
    auto Size = [&](const char* Name, int Quality, int BitRate, int Frames = 8) {
        CVideoComprState s = State(Name);
        s.m_Parms.Quality = Quality;
        s.m_Parms.BitRate = BitRate;
        EXPECT_TRUE(SetState(s));
        const std::string Path = PathOf("q.avi");
        Record(Path, {322, 242, 24, 25}, Frames);
        return fs::file_size(Path);
    };
    for (const char* Name : {"mjpeg", "mpeg4", "libx264"}) {
        if (!HasEncoder(Name)) continue;
        // All calls write the same file, but each returns its size before the next begins.
        const auto Best = Size(Name, 95, 0), Middle = Size(Name, 50, 0), Smallest = Size(Name, 0, 0);
        EXPECT_GT(Best, Middle) << Name;
        EXPECT_GT(Middle, Smallest) << Name;
        // A bit rate wins over the quality: one second at 100 kbit/s stays well below the best quality.
        EXPECT_LT(Size(Name, 100, 100, 25), Size(Name, 100, 0, 25) * 2 / 3) << Name;
    }

    CVideoComprState s = State("mpeg4");
    // Seven frames at an interval of 3 should give key frames at 0, 3 and 6.
    s.m_Parms.KeyFrameInterval = 3;
    ASSERT_TRUE(SetState(s));
    const std::string Path = PathOf("gop.avi");
    Record(Path, {322, 242, 24, 25}, 7);
    const tagDECODED_VIDEO Video = DecodeVideo(Path, 24);
    EXPECT_EQ(Video.KeyFrames, (std::vector<bool>{true, false, false, true, false, false, true}));
}

TEST_F(ClipforgeTest, EncoderOptionsComeFromTheStateData)
{
    ASSERT_TRUE(SetState(State("mpeg4", "bf=2:mbd=rd")));
    Record(PathOf("opts.avi"), {322, 242, 24, 25}, 3);

    // Setting the state succeeds even with an unknown option; options are judged only when a
    // recording is opened.
    ASSERT_TRUE(SetState(State("mpeg4", "nosuchoption=1")));
    const std::string Path = PathOf("bad.avi");
    EXPECT_FALSE(ClipforgeOpen(m_h, {322, 242, 24, 25}, Path.c_str(), false));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_ENCODER);
    EXPECT_NE(ErrorText(m_h).find("nosuchoption"), std::string::npos) << ErrorText(m_h);
    EXPECT_FALSE(fs::exists(Path));
}

TEST_F(ClipforgeTest, StateRoundTripsAndBadStatesAreRefused)
{
    CVideoComprState s = State("ffv1", "slices=4");
    s.m_Parms.KeyFrameInterval = 10;
    ASSERT_TRUE(SetState(s));

    // Each copy gets exactly one defect, so a refusal can be put down to it: version one too high,
    // quality above 100, a name of 256 characters, and a zero byte in the option text.
    CVideoComprState Bad[4] = {s, s, s, s};
    Bad[0].m_Parms.Version = CVideoComprState::PARMS_VERSION + 1;
    Bad[1].m_Parms.Quality = 101;
    Bad[2].m_Name.assign(256, 'x');
    Bad[3].m_Data.Add(0);
    for (const CVideoComprState& b : Bad) {
        EXPECT_FALSE(SetState(b));
        EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_STATE);
    }
    EXPECT_FALSE(ClipforgeSetComprState(m_h, nullptr, s.m_Parms, s.m_Data));

    char Name[256];
    CVideoComprState Got;
    ASSERT_TRUE(ClipforgeGetComprState(m_h, Name, sizeof(Name), Got.m_Parms, Got.m_Data));
    Got.m_Name = Name;
    EXPECT_EQ(Got, s);  // the refused states changed nothing
    EXPECT_FALSE(ClipforgeGetComprState(m_h, Name, 4, Got.m_Parms, Got.m_Data));  // "ffv1" needs 5
}

// ---------------------------------------------------------------------------
// The dialog hook.

TEST_F(ClipforgeTest, DialogHookChoosesTheCompressor)
{
    ASSERT_TRUE(SetState(State("mjpeg")));
    const tagCLIPFORGE_PARMS Parms = {322, 242, 32, 25};
    int Calls = 0;
    // The hook refers to the local Calls, so no open may ask it once the test body has ended.
    ClipforgeSetDialogHook([&](const tagCLIPFORGE_PARMS& p, CVideoComprState& s) {
        Calls++;
        EXPECT_EQ(p.Width, 322);
        EXPECT_EQ(s.m_Name, "mjpeg");  // starts from the state set
        s = State("ffv1");
        return true;
    });
    const std::string Path = PathOf("chosen.avi");
    ASSERT_TRUE(ClipforgeOpen(m_h, Parms, Path.c_str(), true)) << ErrorText(m_h);
    ASSERT_TRUE(ClipforgeClose(m_h));
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(DecodeVideo(Path, 32).Codec, "ffv1");
    char Name[256];
    CVideoComprState Got;
    // The compressor chosen in the dialog replaces the state on the handle, so later recordings
    // use it as well.
    ASSERT_TRUE(ClipforgeGetComprState(m_h, Name, sizeof(Name), Got.m_Parms, Got.m_Data));
    EXPECT_STREQ(Name, "ffv1");

    // Without the dialog the hook is not asked.
    ASSERT_TRUE(ClipforgeOpen(m_h, Parms, Path.c_str(), false));
    ASSERT_TRUE(ClipforgeClose(m_h));
    EXPECT_EQ(Calls, 1);
}

// The hook changes the state it is given and then returns false, so both the open and the change
// have to be dropped.
TEST_F(ClipforgeTest, CancelledDialogOpensNothingAndReportsNoError)
{
    ClipforgeSetDialogHook([](const tagCLIPFORGE_PARMS&, CVideoComprState& s) {
        s = State("utvideo");
        return false;
    });
    const std::string Path = PathOf("cancelled.avi");
    EXPECT_FALSE(ClipforgeOpen(m_h, {320, 240, 24, 25}, Path.c_str(), true));
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int Detail = -1;
    EXPECT_EQ(ClipforgeGetLastError(m_h, &Detail), CLIPFORGE_ERR_NONE);
    EXPECT_EQ(Detail, 0);
    EXPECT_FALSE(fs::exists(Path));
    char Name[256];
    CVideoComprState Got;
    ASSERT_TRUE(ClipforgeGetComprState(m_h, Name, sizeof(Name), Got.m_Parms, Got.m_Data));
    // This test sets no state, so rawvideo is what a new handle starts with.
    EXPECT_STREQ(Name, "rawvideo");  // the cancelled choice is not kept
}

// The dialog flag is true but TearDown has cleared every earlier hook, so the open must go ahead
// without asking.
TEST_F(ClipforgeTest, WithoutHookTheDialogOpenUsesTheStateAsSet)
{
    ASSERT_TRUE(SetState(State("huffyuv")));
    const std::string Path = PathOf("headless.avi");
    ASSERT_TRUE(ClipforgeOpen(m_h, {320, 240, 24, 25}, Path.c_str(), true)) << ErrorText(m_h);
    ASSERT_TRUE(ClipforgeClose(m_h));
    EXPECT_EQ(DecodeVideo(Path, 24).Codec, "huffyuv");
}

// ---------------------------------------------------------------------------
// Errors.

TEST_F(ClipforgeTest, UnusableFormatsAreRefusedBeforeAnyFileIsMade)
{
    // NAN needs its own case because every ordered comparison with it is false, so a test for Rate
    // <= 0 lets it pass. The last picture would take 30,000,000,000 bytes, more than a 32-bit size
    // can hold.
    const tagCLIPFORGE_PARMS Cases[] = {{0, 240, 24, 25}, {320, -1, 24, 25}, {320, 240, 8, 25},
        {320, 240, 24, 0}, {320, 240, 24, -25}, {320, 240, 24, NAN}, {100000, 100000, 24, 25}};
    const std::string Path = PathOf("bad.avi");
    for (const tagCLIPFORGE_PARMS& p : Cases) {
        EXPECT_FALSE(ClipforgeOpen(m_h, p, Path.c_str(), false));
        EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_PARMS) << p.Width << " " << p.BitCount;
        EXPECT_FALSE(fs::exists(Path));
    }
    // An empty or null path counts as a bad parameter, not as a file error.
    EXPECT_FALSE(ClipforgeOpen(m_h, {320, 240, 24, 25}, "", false));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_PARMS);
    EXPECT_FALSE(ClipforgeOpen(m_h, {320, 240, 24, 25}, nullptr, false));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_PARMS);
}

TEST_F(ClipforgeTest, UnknownEncoderIsNamedAndMakesNoFile)
{
    // An unknown name is accepted as a state and refused only on open.
    ASSERT_TRUE(SetState(State("cinepak-9000")));
    const std::string Path = PathOf("unknown.avi");
    EXPECT_FALSE(ClipforgeOpen(m_h, {320, 240, 24, 25}, Path.c_str(), false));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_ENCODER);
    EXPECT_NE(ErrorText(m_h).find("'cinepak-9000'"), std::string::npos) << ErrorText(m_h);
    EXPECT_FALSE(fs::exists(Path));
}

TEST_F(ClipforgeTest, UnwritablePathIsNamedInTheError)
{
    // One path lies in a directory that doesn't exist, the other is itself a directory.
    for (const std::string& Path : {PathOf("no-such-dir/clip.avi"), m_Dir.string()}) {
        EXPECT_FALSE(ClipforgeOpen(m_h, {320, 240, 24, 25}, Path.c_str(), false));
        int Detail = 0;
        EXPECT_EQ(ClipforgeGetLastError(m_h, &Detail), CLIPFORGE_ERR_FILE);
        // FFmpeg error codes are negative, and the 0 set before would show a detail that was not
        // filled in.
        EXPECT_LT(Detail, 0);
        char Text[160], Why[160];
        ClipforgeGetLastErrorString(m_h, Text, Why, 160);
        EXPECT_NE(std::string(Text).find("'" + Path + "'"), std::string::npos) << Text;
        EXPECT_STRNE(Why, "");
    }
    // The handle is still good for the next recording.
    Record(PathOf("after.avi"), {320, 240, 24, 25}, 1);
}

TEST_F(ClipforgeTest, FramesThatDontFitAreRefusedAndTheRecordingGoesOn)
{
    const std::string Path = PathOf("fit.avi");
    ASSERT_TRUE(ClipforgeOpen(m_h, {322, 242, 24, 25}, Path.c_str(), false));
    const CTestBitmap Good0(322, 242, 24, 0), Good1(322, 242, 24, 1);
    const CTestBitmap Small(320, 240, 24, 0), Deep(322, 242, 32, 0);
    // Both start as copies of a good bitmap and get one wrong field each.
    tagCLIPFORGE_BITMAP NoBits = Good0.Get(), ShortRows = Good0.Get();
    NoBits.Bits = nullptr;
    // 965 bytes, one less than the 966 that 322 pixels of 3 bytes need.
    ShortRows.Stride = 322 * 3 - 1;

    ASSERT_TRUE(ClipforgeAddFrame(m_h, Good0.Get()));
    for (const tagCLIPFORGE_BITMAP& Bad : {Small.Get(), Deep.Get(), NoBits, ShortRows}) {
        EXPECT_FALSE(ClipforgeAddFrame(m_h, Bad));
        EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_FRAME);
        EXPECT_NE(ErrorText(m_h).find(Path), std::string::npos) << ErrorText(m_h);
    }
    // Reads the error of the last bitmap in the loop, so ShortRows has to stay at the end of the
    // list.
    EXPECT_NE(ErrorText(m_h).find("rows of 965 bytes"), std::string::npos) << ErrorText(m_h);
    ASSERT_TRUE(ClipforgeAddFrame(m_h, Good1.Get()));
    ASSERT_TRUE(ClipforgeClose(m_h));

    const tagDECODED_VIDEO Video = DecodeVideo(Path, 24);
    // Two frames, with Good1 directly after Good0, show that the refused bitmaps left nothing in
    // the file. The comparison can be exact because the default rawvideo is lossless.
    ASSERT_EQ(Video.Frames.size(), 2u);
    EXPECT_EQ(Good0.Compare(Video.Frames[0], 0).Mismatches, 0);
    EXPECT_EQ(Good1.Compare(Video.Frames[1], 1).Mismatches, 0);
}

// Covers adding and closing with nothing open, and a second open during a recording. The refused
// open must leave the first recording usable to its end.
TEST_F(ClipforgeTest, CallsOutOfOrderAreRefused)
{
    const CTestBitmap Bitmap(64, 48, 24, 0);
    EXPECT_FALSE(ClipforgeAddFrame(m_h, Bitmap.Get()));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_SEQUENCE);
    EXPECT_FALSE(ClipforgeClose(m_h));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_SEQUENCE);

    const std::string First = PathOf("first.avi"), Second = PathOf("second.avi");
    ASSERT_TRUE(ClipforgeOpen(m_h, {64, 48, 24, 25}, First.c_str(), false));
    EXPECT_FALSE(ClipforgeOpen(m_h, {64, 48, 24, 25}, Second.c_str(), false));
    EXPECT_EQ(ClipforgeGetLastError(m_h), CLIPFORGE_ERR_SEQUENCE);
    EXPECT_FALSE(fs::exists(Second));
    EXPECT_TRUE(ClipforgeAddFrame(m_h, Bitmap.Get()));
    EXPECT_TRUE(ClipforgeClose(m_h));
    EXPECT_EQ(DecodeVideo(First, 24).Frames.size(), 1u);
}

TEST_F(ClipforgeTest, ErrorTextsAreCutWithoutSplittingCharacters)
{
    // The missing directory makes the open fail and puts characters of two and three bytes into
    // the message. In such literals a hex escape takes in all hex digits that follow, so the next
    // character must not be one.
    const std::string Path = PathOf("dossier-\xC3\xA9t\xC3\xA9/\xE2\x82\xAC.avi");  // "été", "€"
    ASSERT_FALSE(ClipforgeOpen(m_h, {64, 48, 24, 25}, Path.c_str(), false));
    char Full[1024], Why[1024];
    ClipforgeGetLastErrorString(m_h, Full, Why, sizeof(Full));
    const std::string Text = Full;
    ASSERT_NE(Text.find(Path), std::string::npos);
    // Size includes the terminator: 1 leaves room for an empty string only, and the last value is
    // the first that fits the whole text.
    for (int Size = 1; Size <= static_cast<int>(Text.size()) + 1; Size++) {
        char Cut[1024];
        ClipforgeGetLastErrorString(m_h, Cut, Why, Size);
        const size_t Len = strlen(Cut);
        ASSERT_LE(Len, static_cast<size_t>(Size - 1));
        ASSERT_EQ(Text.compare(0, Len, Cut), 0);
        // Ends before a character, and at most three bytes short of the limit.
        ASSERT_TRUE(Len == Text.size() || (static_cast<unsigned char>(Text[Len]) & 0xC0) != 0x80) << Size;
        // With Size 23 there is room for 22 bytes; a euro sign starting at offset 20 needs three,
        // so the text ends at 20, and 20 + 3 still reaches 22.
        ASSERT_GE(Len + 3, static_cast<size_t>(std::min<int>(Size - 1, Text.size()))) << Size;
    }
}

// ---------------------------------------------------------------------------
// One handle for many recordings.

TEST_F(ClipforgeTest, OneHandleRecordsFileAfterFileAndDestroyFinishesAnOpenFile)
{
    ASSERT_TRUE(SetState(State("utvideo")));
    Record(PathOf("a.avi"), {322, 242, 32, 25}, 2);
    // Changes encoder, size, depth and rate on the same handle, so settings left over from the
    // first file would show in the second.
    ASSERT_TRUE(SetState(State("mjpeg")));
    Record(PathOf("b.avi"), {160, 120, 16, 30}, 3);

    const tagDECODED_VIDEO a = DecodeVideo(PathOf("a.avi"), 32), b = DecodeVideo(PathOf("b.avi"), 16);
    EXPECT_EQ(a.Codec, "utvideo");
    EXPECT_EQ(a.Frames.size(), 2u);
    EXPECT_EQ(b.Codec, "mjpeg");
    EXPECT_EQ(b.Width, 160);
    EXPECT_EQ(b.Frames.size(), 3u);

    // A separate handle, because this one is destroyed within the test while TearDown destroys
    // m_h.
    HCLIPFORGE h = ClipforgeCreate();
    const std::string Path = PathOf("unclosed.avi");
    ASSERT_TRUE(ClipforgeOpen(h, {64, 48, 24, 25}, Path.c_str(), false));
    const CTestBitmap Bitmap(64, 48, 24, 0);
    ASSERT_TRUE(ClipforgeAddFrame(h, Bitmap.Get()));
    // No close comes before this, so destroying the handle has to complete the file by itself for
    // the decoding below to find its frame.
    ClipforgeDestroy(h);
    const tagDECODED_VIDEO c = DecodeVideo(Path, 24);
    ASSERT_EQ(c.Frames.size(), 1u);
    EXPECT_EQ(Bitmap.Compare(c.Frames[0], 0).Mismatches, 0);
}

}  // namespace
