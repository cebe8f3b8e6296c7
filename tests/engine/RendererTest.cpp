// The renderer's still, single step, bitmap export and full-screen switch,
// with the headless frame sink as display.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FrameAudit.h"
#include "TestStage.h"

namespace {

// A rig whose frames have a real format; the source paints every pixel from
// its frame number, so a still can be checked against the stamp it shows.
struct CFormatRig : CEngineRig {
    int Width, Height, Bits;
    // The base constructor already has the engine running, but with no stages. The format is set
    // before Add() brings in the source, so it is in place for the first frame. A 5 by 3 picture
    // at 16 bits takes 5 * 3 * 16 / 8 = 30 bytes.
    CFormatRig(int w, int h, int bits) : CEngineRig(w * h * bits / 8), Width(w), Height(h), Bits(bits)
    {
        Renderer.SetVideoFormat(w, h, bits);
        CTestStage* src = CTestStage::Make(Engine, "Src", true);
        const size_t size = static_cast<size_t>(w * h * bits / 8);
        // src and size are captured by value because the stage calls this after the constructor's
        // locals are gone.
        src->OnFrame = [src, size](uint8_t* p) {
            const uint32_t n = src->m_Made++;
            // Byte i of frame n is i * 7 + n modulo 256, so byte 5 of frame 3 is 38.
            // ExpectedStill() repeats this formula and has to change with it. The first four bytes
            // are left to the stamp.
            for (size_t i = 4; i < size; i++) p[i] = static_cast<uint8_t>(i * 7 + n);
            SetStamp(p, n);
        };
        Add({src});
    }
    // The still the renderer should make of the frame with stamp n.
    std::vector<uint8_t> ExpectedStill(uint32_t n) const
    {
        const size_t size = static_cast<size_t>(Width * Height * Bits / 8);
        std::vector<uint8_t> frame(size);
        for (size_t i = 4; i < size; i++) frame[i] = static_cast<uint8_t>(i * 7 + n);
        SetStamp(frame.data(), n);
        std::vector<uint8_t> bgr;
        for (size_t i = 0; i < static_cast<size_t>(Width * Height); i++) {
            if (Bits == 16) {
                // A 16-bit pixel is two bytes, low byte first, with 5 bits of red, 6 of green and
                // 5 of blue from the top.
                const unsigned v = frame[2 * i] | (frame[2 * i + 1] << 8);
                const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                // The top bits are repeated below to fill 8 bits, so that full intensity stays
                // full: blue 31 gives 248 | 7 = 255, and blue 16 gives 128 | 4 = 132.
                bgr.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
                bgr.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
                bgr.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
            } else {
                // At 24 and 32 bits the first three bytes go into the still as they are; a fourth
                // is dropped.
                const size_t bpp = static_cast<size_t>(Bits / 8);
                bgr.insert(bgr.end(), frame.begin() + static_cast<long>(i * bpp),
                           frame.begin() + static_cast<long>(i * bpp + 3));
            }
        }
        return bgr;
    }
    // Needs at least one shown frame, as back() on an empty list is undefined.
    uint32_t LastShown() { return Sink.Stamps().back(); }
    std::vector<uint8_t> Still() const
    {
        return {Renderer.GetStill().begin(), Renderer.GetStill().end()};
    }
};

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t LE(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    // Starts at the highest byte, so the bytes 54, 0, 0, 0 give 54.
    for (int i = bytes - 1; i >= 0; i--) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

TEST(RendererTest, PauseMakesAStillOfTheLastShownFrameAtEveryDepth)
{
    for (int bits : {16, 24, 32}) {
        CFormatRig rig(5, 3, bits);
        ASSERT_TRUE(rig.Sink.WaitFrames(3));
        ASSERT_TRUE(rig.Engine.Pause(true));
        EXPECT_TRUE(rig.Renderer.IsPausedOut());
        ASSERT_TRUE(rig.Renderer.HasStill()) << bits;
        EXPECT_EQ(rig.Still(), rig.ExpectedStill(rig.LastShown())) << bits << " bits";
        ExpectFramesAccountedFor(rig.Engine);
        ASSERT_TRUE(rig.Engine.Pause(false));
        EXPECT_FALSE(rig.Renderer.HasStill());
        ASSERT_TRUE(rig.Sink.WaitFrames(2));  // resumes after the pause
    }
}

TEST(RendererTest, PauseBeforeAnyFrameMakesNoStill)
{
    // With no stage in the engine nothing is shown, so the pause has no frame to make a still of
    // and the export has nothing to write.
    CEngineRig rig;
    rig.Renderer.SetVideoFormat(4, 4, 32);
    ASSERT_TRUE(rig.Engine.Pause(true));
    EXPECT_TRUE(rig.Renderer.IsPausedOut());
    EXPECT_FALSE(rig.Renderer.HasStill());
    EXPECT_FALSE(rig.Renderer.ExportFrame("unused.bmp"));
}

TEST(RendererTest, SingleStepShowsExactlyOneFrameAndStillsIt)
{
    for (bool locked : {false, true}) {
        CFormatRig rig(4, 2, 32);
        ASSERT_TRUE(rig.Renderer.SetLockFrameRate(locked));
        ASSERT_TRUE(rig.Renderer.SetTimerPeriod(2));
        ASSERT_TRUE(rig.Sink.WaitFrames(3));
        EXPECT_FALSE(rig.Renderer.SingleStep()) << "only while paused";
        ASSERT_TRUE(rig.Engine.Pause(true));
        for (int step = 0; step < 3; step++) {
            // While paused the sink gets no frames, so this count holds until the step. The wait
            // for three frames above makes before - 1 a valid index.
            const size_t before = rig.Sink.Stamps().size();
            ASSERT_TRUE(rig.Renderer.SingleStep());
            const std::vector<uint32_t> stamps = rig.Sink.Stamps();
            ASSERT_EQ(stamps.size(), before + 1) << (locked ? "locked" : "unlocked") << " step " << step;
            EXPECT_EQ(stamps[before], stamps[before - 1] + 1);  // the next frame, in order
            EXPECT_TRUE(rig.Engine.IsPaused());
            EXPECT_EQ(rig.Still(), rig.ExpectedStill(stamps.back()));
        }
        // The steps must leave the frame rate lock as it was set, in either mode.
        EXPECT_EQ(rig.Renderer.GetLockFrameRate(), locked);
        ExpectFramesAccountedFor(rig.Engine);
        ASSERT_TRUE(rig.Engine.Pause(false));
        ASSERT_TRUE(rig.Sink.WaitFrames(3));  // paced or not, it runs on afterwards
    }
}

TEST(RendererTest, SingleStepWithAnEmptyRunListParksAtOnce)
{
    CEngineRig rig;
    ASSERT_TRUE(rig.Engine.Pause(true));
    // There is no frame to show, yet the step succeeds and leaves the engine paused instead of
    // waiting for one.
    EXPECT_TRUE(rig.Renderer.SingleStep());
    EXPECT_TRUE(rig.Engine.IsPaused());
    EXPECT_TRUE(rig.Sink.Stamps().empty());
}

TEST(RendererTest, ExportFrameWritesABottomUp24BitBitmapOfTheStill)
{
    // 5 pixels of 3 bytes make 15-byte rows, padded to 16.
    CFormatRig rig(5, 3, 32);
    ASSERT_TRUE(rig.Sink.WaitFrames(2));
    const std::string path = testing::TempDir() + "still.bmp";
    ASSERT_TRUE(rig.Renderer.ExportFrame(path.c_str()));
    EXPECT_FALSE(rig.Engine.IsPaused()) << "the pause ends with the export";
    // After the first export the engine runs on, so the test can no longer tell which frame was
    // written. The second export is made under a pause, where LastShown() names the frame in the
    // file.
    ASSERT_TRUE(rig.Engine.Pause(true));
    ASSERT_TRUE(rig.Renderer.ExportFrame(path.c_str()));  // while paused: the present still
    const std::vector<uint8_t> bmp = ReadFile(path);
    const std::vector<uint8_t> still = rig.ExpectedStill(rig.LastShown());
    // A 14-byte file header and a 40-byte info header come before three rows of 16 bytes: 102
    // bytes.
    ASSERT_EQ(bmp.size(), 54u + 16 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(LE(bmp, 2, 4), bmp.size());
    EXPECT_EQ(LE(bmp, 10, 4), 54u);
    EXPECT_EQ(LE(bmp, 14, 4), 40u);
    EXPECT_EQ(LE(bmp, 18, 4), 5u);
    EXPECT_EQ(LE(bmp, 22, 4), 3u);  // positive height: bottom-up
    EXPECT_EQ(LE(bmp, 26, 2), 1u);
    EXPECT_EQ(LE(bmp, 28, 2), 24u);
    EXPECT_EQ(LE(bmp, 30, 4), 0u);  // uncompressed
    for (int y = 0; y < 3; y++) {
        // The top row comes last in the file: y = 0 starts at 54 + 2 * 16 = 86. The still's rows
        // are packed at 15 bytes, and the 16th byte in the file is zero padding.
        const size_t fileRow = 54 + static_cast<size_t>(2 - y) * 16;
        EXPECT_TRUE(std::equal(still.begin() + y * 15, still.begin() + (y + 1) * 15, bmp.begin() + static_cast<long>(fileRow)))
            << "row " << y;
        EXPECT_EQ(bmp[fileRow + 15], 0);
    }
    EXPECT_FALSE(rig.Renderer.ExportFrame((testing::TempDir() + "no/such/folder/x.bmp").c_str()));
    std::remove(path.c_str());
}

namespace {
// A display whose full-screen switch fails a given number of times.
class CSwitchDisplay : public CFrameSink {
public:
    int Failures = 0;
    int Attempts = 0;
    bool Restored = false;
    // With Failures at 2, attempts 1 and 2 fail and the third succeeds.
    bool SwitchFullScreen(bool) override { return ++Attempts > Failures; }
    void RestoreFrame() override { Restored = true; }
    // Constantly true, so when the renderer answers false after leaving full screen, that comes
    // from its own state.
    bool IsOnOtherMonitor() const override { return true; }
};
}  // namespace

TEST(RendererTest, FullScreenRetriesAndRestoresTheFrameWhenEveryAttemptFails)
{
    CRenderer renderer;
    EXPECT_FALSE(renderer.SetFullScreen(true)) << "headless";
    CSwitchDisplay display;
    renderer.SetDisplay(&display);
    CTestEngine engine(&renderer);
    ASSERT_TRUE(engine.Create());
    ASSERT_TRUE(renderer.CreateRenderer());

    // More failures than the renderer makes attempts: it gives up after ten, restores the frame
    // and is no longer in a mode change.
    display.Failures = 100;
    EXPECT_FALSE(renderer.SetFullScreen(true));
    EXPECT_EQ(display.Attempts, 10);
    EXPECT_TRUE(display.Restored);
    EXPECT_FALSE(renderer.IsFullScreen());
    EXPECT_FALSE(renderer.InModeChange());

    display.Attempts = 0;
    display.Failures = 2;
    ASSERT_TRUE(renderer.SetFullScreen(true));
    EXPECT_EQ(display.Attempts, 3);
    EXPECT_TRUE(renderer.IsFullScreen());
    EXPECT_TRUE(renderer.IsOnOtherMonitor());
    EXPECT_TRUE(renderer.SetFullScreen(true));  // unchanged: no attempt
    EXPECT_EQ(display.Attempts, 3);
    display.Attempts = display.Failures = 0;
    ASSERT_TRUE(renderer.SetFullScreen(false));
    EXPECT_FALSE(renderer.IsOnOtherMonitor());
}

TEST(RendererTest, MonitorGetsAShownFrameOnlyWhenItsQueueIsEmpty)
{
    CEngineRig rig;
    // Switched on before any frame flows, so the first shown frame is the one the monitor's queue
    // takes.
    rig.Renderer.SetMonitorOutput(true);
    rig.Add({CTestStage::MakeSource(rig.Engine, "Src")});
    // The monitor does not read: it keeps the first frame, and the output
    // runs on with the frames after it.
    ASSERT_TRUE(rig.Sink.WaitFrames(10));
    CFrameQueue& monitor = rig.Renderer.GetMonitorQueue();
    CArrayEx<tagFRAME*> frames;
    monitor.GetFrames(frames);
    ASSERT_EQ(frames.GetSize(), 1);
    EXPECT_EQ(GetStamp(frames[0]->Buf), rig.Sink.Stamps().front());
    ASSERT_TRUE(rig.Engine.Pause(true));
    EXPECT_EQ(monitor.GetCount(), 0u) << "the still replaces the monitor's frame";
    ExpectFramesAccountedFor(rig.Engine);
    ASSERT_TRUE(rig.Engine.Pause(false));
    ASSERT_TRUE(rig.Sink.WaitFrames(2));
    EXPECT_EQ(monitor.GetCount(), 1u);
    // Switching the output off empties the queue. The audit after three more frames checks that
    // the frame it held is still accounted for.
    rig.Renderer.SetMonitorOutput(false);
    EXPECT_EQ(monitor.GetCount(), 0u);
    ASSERT_TRUE(rig.Sink.WaitFrames(3));
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
}
