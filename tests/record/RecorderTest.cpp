#include "record/Recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "VideoReader.h"
#include "engine/FrameAudit.h"
#include "engine/TestStage.h"
#include "platform/Archive.h"
#include "platform/MessageHook.h"
#include "record/RecorderHook.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

// The layer that owns the recording drives the recorder with its stages.
using CRecordEngine = CRecorderHook<CTestEngine>;

// An engine paced at 1 ms per frame, so that the queues in front of the
// renderer are full, with its recorder; keeps every shown frame by stamp.
struct CRecordRig {
    std::mutex ShownLock;  // these outlive the render thread
    std::map<uint32_t, std::vector<uint8_t>> Shown;
    // Members are destroyed in reverse order: the recorder goes before the engine it points to,
    // the engine before the renderer, and the renderer before the sink it shows frames on.
    CFrameSink Sink;
    CRenderer Renderer;
    CRecordEngine Engine{&Renderer};
    CRecorder Recorder{&Engine};

    CRecordRig(int width, int height, int bitCount)
    {
        Engine.SetRecorder(&Recorder);
        // Kept in B, G, R, A: frames the recorder did not see come in the last stage's order.
        Sink.OnFrame = [this](const uint8_t* p, uint8_t order) {
            // The size comes from the engine and not from the sink, so SetFormat must keep the
            // engine's frame size in step with what the stages write.
            std::vector<uint8_t> frame(p, p + Engine.GetFrameSize());
            if (order == PIXEL_RGBA) {
                auto* px = reinterpret_cast<uint32_t*>(frame.data());
                // The swap has to come before the stamp is read: the source stamps first and turns
                // the colours afterwards, so the stamp's bytes are swapped too.
                SwapRedBlue(px, px, frame.size() / 4);
            }
            std::lock_guard<std::mutex> lock(ShownLock);
            // std::move is only a cast here, so the stamp is still read from a full vector; the
            // buffer changes hands in the assignment itself. A stamp shown twice would replace its
            // earlier copy.
            Shown[GetStamp(frame.data())] = std::move(frame);
        };
        Renderer.SetDisplay(&Sink);
        Engine.Create();
        Renderer.CreateRenderer();
        // The waitable timer's thread can block for good when the timer is
        // cancelled just as it fires; the multimedia timer can't.
        Renderer.SetUseMMTimer(true);
        Renderer.SetTimerPeriod(1);
        SetFormat(width, height, bitCount);
        // The engine already runs when the constructor returns, still without stages. Tests that
        // need a standing engine call Run(false) first.
        Engine.Run(true);
    }
    // Sets the renderer's format and the engine's frame size together. At 32 x 24 and 24 bits a
    // frame is 32 * 24 * 24 / 8 = 2304 bytes, with no padding at the row ends.
    void SetFormat(int width, int height, int bitCount)
    {
        Renderer.SetVideoFormat(width, height, bitCount);
        Engine.SetFrameSize(width * height * bitCount / 8);
    }
    void Add(std::initializer_list<CPlugin*> stages)
    {
        CEngine::CBatchScope batch(Engine);
        // The slot count is asked for again on each pass, so the stages line up behind those
        // already there in the order of the list; the last one feeds the renderer.
        for (CPlugin* p : stages) Engine.InsertSlot(Engine.GetSlotCount(), p);
    }
    // Returns a copy, so the caller can compare without the lock while the render thread goes on
    // adding frames. A stamp that was not shown gives an empty vector, which no decoded frame
    // equals.
    std::vector<uint8_t> GetShown(uint32_t stamp)
    {
        std::lock_guard<std::mutex> lock(ShownLock);
        auto it = Shown.find(stamp);
        return it == Shown.end() ? std::vector<uint8_t>() : it->second;
    }
};

// Byte 100 of frame 3 is 3100 + 1 + 21 = 3122, which is 50 once cut to eight bits. Because 7 is
// odd, a given byte takes 256 different values before it repeats, so neighbouring frames can't be
// mistaken for each other.
uint8_t PatternByte(int i, uint32_t n) { return static_cast<uint8_t>(i * 31 + i / 97 + n * 7); }

// A source whose frames differ in every byte from row to row and frame to
// frame, stamped with the frame number. One that works in R, G, B, A
// writes the same picture in that order when the engine asks it to.
CTestStage* MakePatternSource(CEngine& e, uint8_t order = PIXEL_BGRA)
{
    CTestStage* s = CTestStage::Make(e, "Src", true);
    s->m_PixelOrder = order;
    s->OnFrame = [s, &e](uint8_t* p) {
        // The count goes up once per frame made, so a lost frame shows as a gap in the stamps and
        // a repeated one as a duplicate.
        const uint32_t n = s->m_Made++;
        for (int i = 0; i < e.GetFrameSize(); i++) p[i] = PatternByte(i, n);
        // Written after the pattern, which would otherwise cover it.
        SetStamp(p, n);
        if (s->m_LastOrder & ORDER_OUTPUT) {
            auto* px = reinterpret_cast<uint32_t*>(p);
            SwapRedBlue(px, px, static_cast<size_t>(e.GetFrameSize()) / 4);
        }
    };
    return s;
}

// Fields not named here, such as the duration and the job flags, keep the defaults of CRecordInfo.
// The frame count has no effect when unlimited is set.
CRecordInfo MakeInfo(int width, int height, int bitCount, bool unlimited, int frameCount)
{
    CRecordInfo info;
    info.FrameWidth = width;
    info.FrameHeight = height;
    info.BitCount = bitCount;
    info.Unlimited = unlimited;
    info.FrameCount = frameCount;
    return info;
}

// Uncompressed, on one thread: FFmpeg's frame threads hand buffers over
// through atomics that the thread sanitizer can't see into.
CVideoComprState Raw()
{
    CVideoComprState state;
    // The options travel as plain bytes in the encoder's data; the name and the other settings
    // stay at their defaults.
    const std::string options = "threads=1";
    state.m_Data.assign(options.begin(), options.end());
    return state;
}

// The first stamp may be any number, but from there each must be one higher: 4, 5, 7 fails at
// index 2. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectConsecutive(const std::vector<uint32_t>& stamps)
{
    ASSERT_FALSE(stamps.empty());
    for (size_t i = 1; i < stamps.size(); i++) ASSERT_EQ(stamps[i], stamps[i - 1] + 1) << "shown frame " << i;
}

// The file holds exactly the frames the recorder counted, in order, each
// equal byte for byte to the frame the display showed.
void ExpectFileHoldsShownFrames(CRecordRig& rig, const std::string& path, int bitCount, uint32_t recorded)
{
    // Call this after Stop has closed the file, and once the last recorded frames have had time to
    // reach the display, as their shown copies are looked up here.
    const tagDECODED_VIDEO video = DecodeVideo(path, bitCount);
    ASSERT_EQ(video.Error, "");
    ASSERT_EQ(video.Frames.size(), recorded);
    // Guards the access to the first frame below and keeps an empty recording from passing.
    ASSERT_GT(recorded, 0u);
    // A recording starts at an unpredictable frame, so the first decoded stamp sets the base. If
    // it is 12, recorded frame 3 must equal shown frame 15, which also catches gaps and a wrong
    // order.
    const uint32_t first = GetStamp(video.Frames[0].data());
    for (uint32_t i = 0; i < recorded; i++) ASSERT_EQ(video.Frames[i], rig.GetShown(first + i)) << "recorded frame " << i;
}

class RecorderTest : public ::testing::Test {
protected:
    // The compressor choice goes to a folder of the test's own; set once,
    // before any thread could read the environment.
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        s_Dir = fs::temp_directory_path() / ("vantor-recorder-" + std::to_string(getpid()));
        fs::create_directories(s_Dir);
        setenv("XDG_DATA_HOME", (s_Dir / "data").c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(s_Dir); }

    void SetUp() override
    {
        // Each test starts without a saved compressor choice, whatever ran before it.
        fs::remove_all(s_Dir / "data");
        // The hook captures this and takes the lock because messages may come from other threads.
        // TearDown has to remove it before the fixture goes away; by then the rig, a local of the
        // test body, is already gone.
        SetMessageHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Messages.push_back(text);
        });
    }
    void TearDown() override
    {
        SetMessageHook(nullptr);
        ClipforgeSetDialogHook(nullptr);
    }
    static std::string PathOf(const std::string& name) { return (s_Dir / name).string(); }
    static std::string ComprStatePath() { return (s_Dir / "data" / "Vantor" / "ComprState.dat").string(); }
    // Copies the list under the lock, so a test can compare it while threads still run.
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Messages;
    }

    static fs::path s_Dir;
    std::mutex m_Lock;
    std::vector<std::string> m_Messages;
};
fs::path RecorderTest::s_Dir;

}  // namespace

// The parameter is the bit depth, used for the engine and the recording alike, so frames go to the
// file without conversion and can be compared byte for byte.
class RecordWhileRunningTest : public RecorderTest, public ::testing::WithParamInterface<int> {};

TEST_P(RecordWhileRunningTest, DisplayAndFileGetEveryFrame)
{
    const int bitCount = GetParam();
    CRecordRig rig(32, 24, bitCount);
    rig.Add({MakePatternSource(rig.Engine)});
    std::atomic<int> notices{0};
    rig.Recorder.SetDoneHook([&] { notices++; });
    ASSERT_TRUE(rig.Sink.WaitFrames(5));
    const std::string path = PathOf("running.avi");
    const CVideoComprState raw = Raw();
    // Unlimited wins over the frame count.
    ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(32, 24, bitCount, true, 1), &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(30));
    ASSERT_TRUE(rig.Recorder.Stop());
    ASSERT_TRUE(rig.Sink.WaitFrames(5)) << "the display goes on";
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    ExpectConsecutive(rig.Sink.Stamps());
    EXPECT_GE(rig.Recorder.GetFrameCount(), 25u);
    EXPECT_EQ(rig.Recorder.GetDroppedCount(), 0u);
    ExpectFileHoldsShownFrames(rig, path, bitCount, rig.Recorder.GetFrameCount());
    EXPECT_EQ(notices.load(), 0);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Depth, RecordWhileRunningTest, ::testing::Values(24, 32));

// A last stage in R, G, B, A leaves the turn to whoever reads its frames:
// the file and the display both get the engine's order.
TEST_F(RecorderTest, LastStageInRgbaIsRecordedAndShownInTheEnginesOrder)
{
    CRecordRig rig(32, 24, 32);
    rig.Add({MakePatternSource(rig.Engine, PIXEL_RGBA)});
    ASSERT_TRUE(rig.Sink.WaitFrames(2));
    const std::string path = PathOf("rgba.avi");
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(32, 24, 32, true, 1), &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    ASSERT_TRUE(rig.Recorder.Stop());
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFileHoldsShownFrames(rig, path, 32, rig.Recorder.GetFrameCount());
    // If frame 3 was not shown, the result is empty and the size check reports it before any byte
    // is read.
    const std::vector<uint8_t> shown = rig.GetShown(3);
    ASSERT_EQ(shown.size(), 32u * 24 * 4);
    // Bytes 0 to 3 hold the stamp and are passed over. Byte 4 of frame 3 must be 124 + 21 = 145;
    // with red and blue exchanged it would hold the value of byte 6.
    for (int i = 4; i < 32 * 24 * 4; i++) ASSERT_EQ(shown[size_t(i)], PatternByte(i, 3)) << "byte " << i;
}

// Stops meet the frames in every place on their way: held by the recorder,
// queued for it, being written by the last stage or one of its helpers.
class StopWhileRunningTest : public RecorderTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopWhileRunningTest, EveryHeldFrameReachesTheRenderer)
{
    const int stages = GetParam();  // 1: source alone; 2: and an effect; 3: the effect on three threads
    CRecordRig rig(32, 24, 24);
    ASSERT_TRUE(rig.Engine.Run(false));  // so that every frame made is shown
    rig.Add({MakePatternSource(rig.Engine)});
    if (stages > 1) {
        CTestStage* fx = CTestStage::Make(rig.Engine, "Fx", false);
        rig.Add({fx});
        if (stages == 3) {
            // With helpers, several frames are being written at once when Stop arrives, and they
            // must still come out in order.
            ASSERT_TRUE(fx->SetThreadCount(3));
        }
    }
    ASSERT_TRUE(rig.Engine.Run(true));
    const CVideoComprState raw = Raw();
    for (int i = 0; i < 5; i++) {
        const std::string path = PathOf("stop" + std::to_string(i) + ".avi");
        ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(32, 24, 24, true, 0), &raw));
        // The wait grows from 3 to 7 frames over the rounds, so the stops fall at different
        // moments.
        ASSERT_TRUE(rig.Sink.WaitFrames(3 + i));
        ASSERT_TRUE(rig.Recorder.Stop());
        // Gives the last recorded frames time to be shown before their copies are looked up. The
        // engine keeps running through all five rounds.
        ASSERT_TRUE(rig.Sink.WaitFrames(3));
        ExpectFileHoldsShownFrames(rig, path, 24, rig.Recorder.GetFrameCount());
    }
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    // The stamps span all five starts and stops, so a frame dropped, doubled or overtaken at any
    // of these switches shows up here.
    ExpectConsecutive(rig.Sink.Stamps());
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Chains, StopWhileRunningTest, ::testing::Values(1, 2, 3));

TEST_F(RecorderTest, StartedWhileStoppedRecordsWhenTheEngineRunsAndFollowsIt)
{
    CRecordRig rig(32, 24, 24);
    ASSERT_TRUE(rig.Engine.Run(false));
    rig.Add({MakePatternSource(rig.Engine)});
    const std::string path = PathOf("stopped.avi");
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(32, 24, 24, true, 0), &raw));
    EXPECT_TRUE(rig.Recorder.IsRecording());
    EXPECT_FALSE(fs::exists(path));  // named when finished
    ASSERT_TRUE(rig.Engine.Connect());
    EXPECT_EQ(rig.Engine.GetDumpText(),
              "\n"
              "Src: Escaped Read Free\n"
              "  In0 <default> Out=N: \n"
              "  Out: Recorder\n"
              "Renderer: Success\n"
              "  Monitor: \n"
              "  Render: \n"
              "  Free: 0(0), 1(0), 2(0), 3(0), 4(0)\n"
              "Recorder: Success\n"
              "  In: \n");
    EXPECT_EQ(rig.Recorder.GetFrameCount(), 0u);

    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    EXPECT_GT(rig.Recorder.GetFrameCount(), 0u);
    ASSERT_TRUE(rig.Engine.Pause(true));
    EXPECT_FALSE(rig.Recorder.IsRunning()) << "paused with the engine";
    EXPECT_NE(rig.Engine.GetDumpText().find("Recorder: Escaped "), std::string::npos);
    ASSERT_TRUE(rig.Engine.Pause(false));
    EXPECT_TRUE(rig.Recorder.IsRunning());

    // An edit reconnects the stages: the recorder hooks the new last stage.
    rig.Add({CTestStage::Make(rig.Engine, "Fx", false)});
    const uint32_t atEdit = rig.Recorder.GetFrameCount();
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    EXPECT_GT(rig.Recorder.GetFrameCount(), atEdit);
    ASSERT_TRUE(rig.Engine.Run(false));
    EXPECT_NE(rig.Engine.GetDumpText().find("Fx.In0\nFx: "), std::string::npos);
    EXPECT_FALSE(rig.Recorder.IsRunning()) << "stopped with the engine";
    ASSERT_TRUE(rig.Recorder.Stop());
    const tagDECODED_VIDEO video = DecodeVideo(path, 24);
    EXPECT_EQ(video.Error, "");
    EXPECT_EQ(video.Frames.size(), rig.Recorder.GetFrameCount());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(RecorderTest, StopWhilePausedLeavesTheEngineToResumeWithoutIt)
{
    CRecordRig rig(32, 24, 24);
    rig.Add({MakePatternSource(rig.Engine)});
    const std::string path = PathOf("paused.avi");
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(32, 24, 24, true, 0), &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(5));
    ASSERT_TRUE(rig.Engine.Pause(true));
    // Stop has to finish the file and unhook the recorder although no frame is moving, and must
    // not wake the engine in doing so.
    ASSERT_TRUE(rig.Recorder.Stop());
    EXPECT_TRUE(rig.Engine.IsPaused());
    const tagDECODED_VIDEO video = DecodeVideo(path, 24);
    EXPECT_EQ(video.Error, "");
    EXPECT_EQ(video.Frames.size(), rig.Recorder.GetFrameCount());
    ASSERT_TRUE(rig.Engine.Pause(false));
    ASSERT_TRUE(rig.Sink.WaitFrames(5));
    // The source's only output is the renderer's queue again; a leftover recorder queue here would
    // take frames that nobody fetches.
    EXPECT_EQ(rig.Engine.GetPlugin(0)->GetOutputs(), CArrayEx<CFrameQueue*>{rig.Engine.GetRenderQueue()});
    EXPECT_TRUE(Messages().empty());
}

TEST_F(RecorderTest, LimitedRecordingTakesExactlyItsFramesAndNotifiesOnce)
{
    CRecordRig rig(32, 24, 24);
    rig.Add({MakePatternSource(rig.Engine)});
    std::atomic<int> notices{0};
    WEvent done(true, false);
    rig.Recorder.SetDoneHook([&] {
        // Counted before the event is set, so the waiting test finds the notice already in the
        // count.
        notices++;
        done.Set();
    });
    const std::string path = PathOf("limited.avi");
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(32, 24, 24, false, 7), &raw));
    ASSERT_EQ(done.Wait(20000), WAIT_OBJECT_0);
    ASSERT_TRUE(rig.Sink.WaitFrames(20)) << "later frames still reach the display";
    EXPECT_TRUE(rig.Recorder.IsDone());
    EXPECT_EQ(rig.Recorder.GetFrameCount(), 7u);
    // Reaching the limit ends the taking of frames, but Stop is still called to close the
    // recording. The notice count is checked afterwards, so a second notice from Stop would be
    // caught.
    ASSERT_TRUE(rig.Recorder.Stop());
    EXPECT_EQ(notices.load(), 1);
    ExpectFileHoldsShownFrames(rig, path, 24, 7);
    ExpectConsecutive(rig.Sink.Stamps());
}

// ---------------------------------------------------------------------------
// Record size and depth other than the engine's

namespace {

struct tagFORMAT {
    int Width, Height, BitCount;
};

// The engine starts in one format, records in another and switches to a third halfway; the file
// keeps the record format throughout.
struct tagSIZE_CASE {
    const char* Name;
    tagFORMAT Engine;
    tagFORMAT Record;
    tagFORMAT EngineLater;  // the engine's format after a change while recording
};

// B, G, R of each quadrant: top left, top right, bottom left, bottom right.
const uint8_t QUADRANT[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

void FillQuadrants(uint8_t* p, const tagFORMAT& f)
{
    for (int y = 0; y < f.Height; y++) {
        for (int x = 0; x < f.Width; x++) {
            // The lower half adds 2 and the right half adds 1. In a 32 x 24 frame, x = 20 and y =
            // 5 give index 1, the green top right.
            const uint8_t* c = QUADRANT[(y >= f.Height / 2) * 2 + (x >= f.Width / 2)];
            uint8_t* px = p + (static_cast<ptrdiff_t>(y) * f.Width + x) * (f.BitCount / 8);
            if (f.BitCount == 16) {
                // Packs five bits of red, six of green and five of blue, low byte first. The red
                // quadrant gives 31 << 11 = 0xF800, stored as 00 F8.
                const unsigned v = (c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3;
                px[0] = static_cast<uint8_t>(v);
                px[1] = static_cast<uint8_t>(v >> 8);
            } else {
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
                if (f.BitCount == 32) px[3] = 255;
            }
        }
    }
}

// Every frame is the quadrant picture at the record size, the right way up.
void ExpectQuadrants(const tagDECODED_VIDEO& video, const tagFORMAT& record)
{
    ASSERT_EQ(video.Error, "");
    ASSERT_EQ(video.Width, record.Width);
    ASSERT_EQ(video.Height, record.Height);
    const int n = record.BitCount == 32 ? 4 : 3;
    // Without frames this loop passes, so the caller has to check that something was recorded.
    for (size_t i = 0; i < video.Frames.size(); i++) {
        for (int q = 0; q < 4; q++) {
            // Samples the middle of each quadrant, away from the edges where stretching may mix
            // colours. At 64 x 48 the columns are 16 and 48 and the rows 12 and 36. Four different
            // colours also reveal a picture that is upside down or mirrored.
            const int x = record.Width / 4 + (q % 2) * record.Width / 2;
            const int y = record.Height / 4 + (q / 2) * record.Height / 2;
            const uint8_t* px = &video.Frames[i][(static_cast<size_t>(y) * record.Width + x) * n];
            // The tolerance covers what 16-bit colour loses: five bits of 255 give 31, and 31 * 8
            // is 248, which is 7 off. The fourth byte of 32-bit frames is not compared.
            for (int c = 0; c < 3; c++)
                ASSERT_NEAR(px[c], QUADRANT[q][c], 8) << "frame " << i << " quadrant " << q << " channel " << c;
        }
    }
}

}  // namespace

class RecordSizeTest : public RecorderTest, public ::testing::WithParamInterface<tagSIZE_CASE> {};

TEST_P(RecordSizeTest, FramesAreStretchedToTheRecordFormat)
{
    const tagSIZE_CASE& c = GetParam();
    CRecordRig rig(c.Engine.Width, c.Engine.Height, c.Engine.BitCount);
    CTestStage* src = CTestStage::Make(rig.Engine, "Src", true);
    src->OnFrame = [&rig](uint8_t* p) {
        // The format is asked for on each frame, so the source draws at the new size as soon as
        // the engine runs again after the change.
        FillQuadrants(p, {rig.Renderer.GetFrameWidth(), rig.Renderer.GetFrameHeight(), rig.Renderer.GetBitCount()});
    };
    rig.Add({src});
    const std::string path = PathOf("size.avi");
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start(path, MakeInfo(c.Record.Width, c.Record.Height, c.Record.BitCount, true, 0), &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(5));
    // The format changes only while the engine stands still, so no stage is writing a frame of the
    // old size. The recording stays open meanwhile.
    ASSERT_TRUE(rig.Engine.Run(false));
    rig.SetFormat(c.EngineLater.Width, c.EngineLater.Height, c.EngineLater.BitCount);
    // Taken while nothing runs, so a higher count at the end proves that frames in the new format
    // were recorded too.
    const uint32_t before = rig.Recorder.GetFrameCount();
    ASSERT_TRUE(rig.Engine.Run(true));
    ASSERT_TRUE(rig.Sink.WaitFrames(5));
    ASSERT_TRUE(rig.Recorder.Stop());
    EXPECT_GT(rig.Recorder.GetFrameCount(), before);
    const tagDECODED_VIDEO video = DecodeVideo(path, c.Record.BitCount);
    EXPECT_EQ(video.Frames.size(), rig.Recorder.GetFrameCount());
    ExpectQuadrants(video, c.Record);
    EXPECT_TRUE(Messages().empty());
}

// The cases cover enlarging, shrinking with a loss of depth, and a 16-bit format both before and
// after the switch.
INSTANTIATE_TEST_SUITE_P(Formats, RecordSizeTest,
                         ::testing::Values(tagSIZE_CASE{"Larger", {32, 24, 24}, {64, 48, 24}, {48, 36, 24}},
                                           tagSIZE_CASE{"SmallerAndShallower", {32, 24, 32}, {16, 12, 24}, {32, 24, 16}},
                                           // frames in the record format are then taken as they are
                                           tagSIZE_CASE{"EndsInTheRecordFormat", {48, 36, 16}, {32, 24, 32}, {32, 24, 32}}),
                         [](const ::testing::TestParamInfo<tagSIZE_CASE>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Compressor choice and failures

TEST_F(RecorderTest, CompressorChoiceIsSavedAndOfferedNextTime)
{
    CRecordRig rig(32, 24, 24);
    std::vector<CVideoComprState> offered;
    // Each offered state is copied before the quality is changed, so the list holds what the
    // recorder proposed and not what was chosen. Returning true accepts the dialog.
    ClipforgeSetDialogHook([&](const tagCLIPFORGE_PARMS&, CVideoComprState& state) {
        offered.push_back(state);
        state.m_Parms.Quality = 33;
        return true;
    });
    const CRecordInfo info = MakeInfo(32, 24, 24, true, 0);
    const std::string path = PathOf("choice.avi");
    // A null state makes Open ask through the dialog. Open and Close alone are enough to save the
    // choice; no frame is needed.
    ASSERT_TRUE(rig.Recorder.Open(path, info, nullptr));
    ASSERT_TRUE(rig.Recorder.Close());
    CVideoComprState chosen;
    chosen.m_Parms.Quality = 33;
    EXPECT_TRUE(rig.Recorder.GetComprState() == chosen);
    std::vector<uint8_t> bytes;
    chosen.Write(bytes);
    // The file holds just the state's own byte form, with nothing before or after it.
    EXPECT_EQ(ReadFileBytes(ComprStatePath()), bytes);

    ASSERT_TRUE(rig.Recorder.Open(path, info, nullptr));
    ASSERT_TRUE(rig.Recorder.Close());
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0] == CVideoComprState()) << "nothing saved yet";
    EXPECT_TRUE(offered[1] == chosen) << "the saved choice";

    // A job's own state: no dialog, nothing saved.
    CVideoComprState job;
    job.m_Parms.Quality = 90;
    ASSERT_TRUE(rig.Recorder.Open(path, info, &job));
    ASSERT_TRUE(rig.Recorder.Close());
    // The job's state becomes the recorder's current one, yet it neither raises the dialog nor
    // replaces the user's saved choice of 33.
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_TRUE(rig.Recorder.GetComprState() == job);
    EXPECT_EQ(ReadFileBytes(ComprStatePath()), bytes);

    // A damaged file is reported, passed over, and replaced by the new choice.
    WriteFileBytes(ComprStatePath(), "\x08rawvideo", 9);
    // The file just written is a length of 8 and the name rawvideo, and ends before the settings.
    // The dialog sets the quality to 33 once more, so the bytes come out as before.
    ASSERT_TRUE(rig.Recorder.Open(path, info, nullptr));
    ASSERT_TRUE(rig.Recorder.Close());
    EXPECT_EQ(Messages(), std::vector<std::string>{"'" + ComprStatePath() + "': Unexpected file format."});
    EXPECT_EQ(ReadFileBytes(ComprStatePath()), bytes);
}

namespace {
struct tagFAIL_CASE {
    const char* Name;
    const char* File;      // in the test folder
    int Quality;           // of the given state; -1: none given and the dialog is cancelled
    const char* Message;   // the only message shown, or "" for none
    bool BadEngineFormat;  // the engine's format claims more than its frames hold
};
}  // namespace

class StartFailureTest : public RecorderTest, public ::testing::WithParamInterface<tagFAIL_CASE> {};

TEST_P(StartFailureTest, ShowsWhyAndLeavesNothingBehind)
{
    const tagFAIL_CASE& c = GetParam();
    CRecordRig rig(32, 24, 24);
    rig.Add({MakePatternSource(rig.Engine)});
    ClipforgeSetDialogHook([](const tagCLIPFORGE_PARMS&, CVideoComprState&) { return false; });
    CVideoComprState state;
    state.m_Parms.Quality = c.Quality;
    const std::string path = PathOf(c.File);
    const CRecordInfo info = MakeInfo(32, 24, 24, true, 0);
    // Only the renderer's format changes; the engine's frames stay at 2304 bytes, while 64 x 48 at
    // 24 bits would need 9216. The right format returns straight after the attempt, because the
    // display still needs it.
    if (c.BadEngineFormat) rig.Renderer.SetVideoFormat(64, 48, 24);
    // A negative quality stands for no state at all, which leads to the cancelled dialog;
    // otherwise the state is passed in and no dialog is involved.
    EXPECT_FALSE(rig.Recorder.Start(path, info, c.Quality < 0 ? nullptr : &state));
    if (c.BadEngineFormat) rig.Renderer.SetVideoFormat(32, 24, 24);
    EXPECT_FALSE(rig.Recorder.IsRecording());
    std::string expected = c.Message;
    // Puts the real path in place of %1, since the test folder's name is only known at run time.
    for (size_t pos = expected.find("%1"); pos != std::string::npos; pos = expected.find("%1")) expected.replace(pos, 2, path);
    EXPECT_EQ(Messages(), expected.empty() ? std::vector<std::string>() : std::vector<std::string>{expected});
    // After a failed start the source must still feed the renderer directly, or the display would
    // stop.
    EXPECT_EQ(rig.Engine.GetPlugin(0)->GetOutputs(), CArrayEx<CFrameQueue*>{rig.Engine.GetRenderQueue()});
    ASSERT_TRUE(rig.Sink.WaitFrames(5));

    // The writer was let go: the next recording starts.
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start(PathOf("after.avi"), info, &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(5));
    ASSERT_TRUE(rig.Recorder.Stop());
    EXPECT_GT(rig.Recorder.GetFrameCount(), 0u);
}

// The cases fail at successive points: at the dialog, on creating the file, on the encoder's
// settings, and once the file is already open.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    ::testing::Values(tagFAIL_CASE{"Cancelled", "cancel.avi", -1, "", false},
                      tagFAIL_CASE{"NoFolder", "missing/x.avi", 75,
                                   "Can't create video file '%1'.\nNo such file or directory", false},
                      tagFAIL_CASE{"BadJobState", "job.avi", 200,
                                   "Can't use the settings of encoder 'rawvideo'.\nQuality 200 is outside 0 to 100.",
                                   false},
                      // after the file was opened
                      tagFAIL_CASE{"BadEngineFormat", "format.avi", 75, "Can't create record bitmap.", true}),
    [](const ::testing::TestParamInfo<tagFAIL_CASE>& info) { return std::string(info.param.Name); });

TEST_F(RecorderTest, FileThatCantBeWrittenIsReportedWhenTheRecordingStops)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Frames larger than the writer's buffer fail as they are written.
    CRecordRig rig(160, 120, 24);
    rig.Add({MakePatternSource(rig.Engine)});
    const CVideoComprState raw = Raw();
    ASSERT_TRUE(rig.Recorder.Start("/dev/full", MakeInfo(160, 120, 24, true, 0), &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(100));
    EXPECT_FALSE(rig.Recorder.Stop());
    EXPECT_FALSE(rig.Recorder.IsRecording());
    // One message, FFmpeg's own log included.
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(" video file '/dev/full'.\n"), std::string::npos) << messages[0];
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // Every frame after the failed write was refused, and counted so; the
    // frames the writer buffered before it are not.
    const uint32_t frames = rig.Recorder.GetFrameCount(), dropped = rig.Recorder.GetDroppedCount();
    EXPECT_GT(dropped, frames / 2) << frames;
    EXPECT_LE(dropped, frames);

    ASSERT_TRUE(rig.Recorder.Start(PathOf("after.avi"), MakeInfo(160, 120, 24, true, 0), &raw));
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    EXPECT_TRUE(rig.Recorder.Stop());
    EXPECT_EQ(rig.Recorder.GetDroppedCount(), 0u) << "each recording counts its own";
}

// ---------------------------------------------------------------------------
// Record settings in a job's archive

namespace {
struct tagARCHIVE_CASE {
    const char* Name;
    uint32_t Schema;
    uint32_t Size;  // bytes that follow; those past the record are padding
};
}  // namespace

class RecordInfoArchiveTest : public ::testing::TestWithParam<tagARCHIVE_CASE> {};

TEST_P(RecordInfoArchiveTest, ReadsWhatTheSizeSaysAndNoMore)
{
    const tagARCHIVE_CASE& c = GetParam();
    CRecordInfo stored = MakeInfo(640, 480, 32, true, 1234);
    stored.Duration = 49;
    stored.QueueJob = 1;
    CArchive out;
    out << c.Schema << c.Size;
    // Padding gets a value of its own, so bytes read past the record would not look like defaults.
    // In the Longer case 32 bytes are the record and 8 are padding.
    std::vector<uint8_t> body(c.Size, 0xAB);
    std::memcpy(body.data(), static_cast<tagRECORD_INFO*>(&stored), std::min<size_t>(c.Size, 32));
    out.Write(body.data(), body.size());
    out << int32_t(777);  // whatever the job stores next

    CArchive in(out.GetBuffer().data(), out.GetBuffer().size());
    CRecordInfo loaded;
    if (c.Schema > 1) {
        // A later schema is refused outright, even though its size of 32 is the familiar one.
        EXPECT_THROW(loaded.Serialize(in), CArchiveException);
        return;
    }
    loaded.Serialize(in);
    int32_t next = 0;
    in >> next;
    // The marker is found only if Serialize consumed exactly the stated size, whether that was 16,
    // 32 or 40.
    EXPECT_EQ(next, 777);
    CRecordInfo expected;  // what the size leaves out keeps its default
    // In the Shorter case only the first 16 bytes come from the stored record; the frame count, at
    // byte 20, keeps its default.
    std::memcpy(static_cast<tagRECORD_INFO*>(&expected), static_cast<tagRECORD_INFO*>(&stored), std::min<size_t>(c.Size, 32));
    EXPECT_TRUE(static_cast<tagRECORD_INFO&>(loaded) == expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordInfoArchiveTest,
                         ::testing::Values(tagARCHIVE_CASE{"Current", 1, 32}, tagARCHIVE_CASE{"Shorter", 1, 16},
                                           tagARCHIVE_CASE{"Longer", 1, 40}, tagARCHIVE_CASE{"Later", 2, 32}),
                         [](const ::testing::TestParamInfo<tagARCHIVE_CASE>& info) { return std::string(info.param.Name); });

TEST(RecordInfoTest, StoresSchemaSizeAndTheRecord)
{
    CRecordInfo info;
    info.FrameCount = 99;
    CArchive out;
    info.Serialize(out);
    const std::vector<uint8_t>& b = out.GetBuffer();
    // Four bytes of schema, four of size and the 32 of the record.
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{1, 0, 0, 0, 32, 0, 0, 0}));
    // Byte 28 of the archive is byte 20 of the record, after the eight bytes of header. Jobs
    // already saved depend on these positions.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 28, b.begin() + 40),
              (std::vector<uint8_t>{99, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));  // frame count, then the flags
}
