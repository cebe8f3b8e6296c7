// Chains of the bundled plugins running through the engine: the frames that reach the renderer
// are checked pixel by pixel against what the plugins' documented rules make of the Sourcelet
// ball.

#include <gtest/gtest.h>

#include <cmath>

#include "FFTestRig.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kBall = 50;
using CPixels = std::vector<uint8_t>;

// Where Sourcelet draws frame n: from (0, 0), round(10^0.5) = 3 pixels per axis and frame,
// bouncing where the next step would leave [0, size - 50).
std::pair<int, int> BallPosition(uint32_t n)
{
    int x = 0, y = 0, dx = 1, dy = 1;
    for (uint32_t k = 0; k < n; k++) {
        if (x + 3 * dx < 0 || x + 3 * dx >= kWidth - kBall) dx = -dx;
        if (y + 3 * dy < 0 || y + 3 * dy >= kHeight - kBall) dy = -dy;
        x += 3 * dx;
        y += 3 * dy;
    }
    return {x, y};
}

// Red where the pixel's centre and its four neighbours' centres lie inside the circle inscribed
// in the ball's 50 x 50 square; black elsewhere (32-bit B, G, R, A with A = 0).
CPixels SourceletFrame(uint32_t n)
{
    const auto [x, y] = BallPosition(n);
    auto inside = [](int i, int j) {
        return i >= 0 && j >= 0 && i < kBall && j < kBall && std::hypot(i + 0.5 - 25.0, j + 0.5 - 25.0) < 25.0;
    };
    CPixels frame(size_t(kWidth) * kHeight * 4, 0);
    for (int j = 0; j < kBall; j++)
        for (int i = 0; i < kBall; i++)
            if (inside(i, j) && inside(i - 1, j) && inside(i + 1, j) && inside(i, j - 1) && inside(i, j + 1))
                frame[(size_t(y + j) * kWidth + x + i) * 4 + 2] = 0xFF;
    return frame;
}

CPixels Inverted(CPixels frame)
{
    for (size_t i = 0; i < frame.size(); i++)
        if (i % 4 != 3) frame[i] = uint8_t(~frame[i]);
    return frame;
}

// The two-input blend of Crossfade and Trail at weight w / 256.
CPixels Mixed(const CPixels& a, const CPixels& b, int w)
{
    CPixels out(a.size());
    for (size_t i = 0; i < a.size(); i++) out[i] = uint8_t(a[i] + (b[i] - a[i]) * w / 256);
    return out;
}

void ExpectFrame(const CPixels& actual, const CPixels& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    size_t differ = 0, first = 0;
    for (size_t i = actual.size(); i-- > 0;)
        if (actual[i] != expected[i]) differ++, first = i;
    EXPECT_EQ(differ, 0u) << "first at pixel " << first / 4 % kWidth << "," << first / 4 / kWidth << " byte "
                          << first % 4 << ": " << int(actual[first]) << " instead of " << int(expected[first]);
}

uint8_t Byte(const CPixels& frame, int x, int y, int channel)
{
    return frame[(size_t(y) * kWidth + x) * 4 + channel];
}

class FFEngineRun : public testing::Test {
protected:
    CFFRig m_Rig{kWidth, kHeight, 32};

    // Runs the chain from a cold start and returns frame n as shown.
    CPixels Shown(uint32_t n)
    {
        m_Rig.Display.Want(n);
        EXPECT_TRUE(m_Rig.Engine.Run(true));
        EXPECT_TRUE(m_Rig.Display.Wait()) << "no frame " << n << " within the time-out";
        EXPECT_TRUE(m_Rig.Engine.Run(false));
        EXPECT_TRUE(m_Rig.Engine.TakeErrors().empty());
        return m_Rig.Display.Frame();
    }
};

TEST_F(FFEngineRun, SourceletThroughInvert)
{
    ASSERT_EQ(m_Rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(m_Rig.Add(PluginPath("Invert")), 1);
    const uint32_t n = 250;
    const CPixels shown = Shown(n);
    ExpectFrame(shown, Inverted(SourceletFrame(n)));
    // Spelled out at the ball's centre and outside it: inverted red, inverted black, alpha kept.
    const auto [x, y] = BallPosition(n);
    EXPECT_EQ(Byte(shown, x + 25, y + 25, 2), 0x00);
    EXPECT_EQ(Byte(shown, x + 25, y + 25, 1), 0xFF);
    EXPECT_EQ(Byte(shown, x + 60, y + 25, 2), 0xFF);
    EXPECT_EQ(Byte(shown, x + 25, y + 25, 3), 0x00);
}

// Crossfade gets the ball straight from Sourcelet on input 0 and through Invert on input 1;
// both must come from the same source frame.
TEST_F(FFEngineRun, CrossfadeOfTwoPathsMixesFramesInStep)
{
    ASSERT_EQ(m_Rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(m_Rig.Add(PluginPath("Invert")), 1);
    ASSERT_EQ(m_Rig.Add(PluginPath("Crossfade")), 2);
    CFFPluginEx* mixer = m_Rig.Slot(2);
    ASSERT_TRUE(mixer->SetInputSource(0, 0));
    ASSERT_TRUE(mixer->SetInputSource(1, 1));
    const uint32_t n = 200;
    const CPixels source = SourceletFrame(n);
    ExpectFrame(Shown(n), Mixed(source, Inverted(source), 128));
    EXPECT_TRUE(mixer->UsesCopy());
}

// Trail's input 1 comes from its own output: each frame keeps 205/256 of the last one, the
// loop's one frame of preroll starting it from black.
TEST_F(FFEngineRun, TrailFeedbackLoopFadesTheBallsPath)
{
    ASSERT_EQ(m_Rig.Add(PluginPath("Sourcelet")), 0);
    ASSERT_EQ(m_Rig.Add(PluginPath("Trail")), 1);
    ASSERT_TRUE(m_Rig.Slot(1)->SetInputSource(1, 1));
    const uint32_t n = 120;
    CPixels expected(size_t(kWidth) * kHeight * 4, 0);
    for (uint32_t k = 0; k <= n; k++) expected = Mixed(SourceletFrame(k), expected, 205);
    const CPixels shown = Shown(n);
    ExpectFrame(shown, expected);
    // Behind the ball its trail: red that has faded since the ball left.
    int faded = 0;
    for (size_t i = 2; i < shown.size(); i += 4) faded += shown[i] > 0 && shown[i] < 0xFF;
    EXPECT_GT(faded, 1000);
}

}  // namespace
