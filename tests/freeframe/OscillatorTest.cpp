/*
 * Checks the oscillator by moving its public clock by hand and comparing the phase or value it
 * then reports. MakeOsc sets waveform, rate and frequency, and the expected phase follows as clock
 * times frequency over rate. Setters are judged by the clock they leave behind, because they store
 * a phase by rewriting m_Time. The two random tests also depend on the C library's rand state:
 * they seed it, take the expected draws, then seed it again before the oscillator runs.
 */
#include "freeframe/Oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

COscillator MakeOsc(int Waveform, double Rate, double Freq)
{
    COscillator Osc;
    Osc.m_Waveform = Waveform;
    Osc.m_Rate = Rate;
    Osc.m_Freq = Freq;
    return Osc;
}

// Maps rand() linearly onto -1 to 1: 0 gives -1 and RAND_MAX gives 1. The hold test compares with
// EXPECT_EQ, so this arithmetic must yield the same doubles as the oscillator's own draw.
double Draw()
{
    return std::rand() / static_cast<double>(RAND_MAX) * 2 - 1;
}

}  // namespace

TEST(OscillatorTest, ZeroFrequencyStaysAtPhaseZero)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_RAMP_UP, 25, 0);
    for (double t : {0.0, 7.0, 1e6, -3.0}) {
        Osc.m_Time = t;
        EXPECT_EQ(Osc.GetPhase(), 0) << t;
    }
    Osc.m_Time = 9;
    // At frequency 0 no clock value can stand for phase 0.4 (it would be 0.4 * 25 / 0), so the
    // clock is expected to fall back to 0.
    Osc.SetPhase(0.4);
    EXPECT_EQ(Osc.m_Time, 0);

    Osc.m_Freq = 1;
    Osc.m_Time = 7;
    Osc.SetFreq(0);
    EXPECT_EQ(Osc.m_Time, 0);
    EXPECT_EQ(Osc.m_Freq, 0);
}

TEST(OscillatorTest, ZeroRateGivesPhaseZeroWithoutNaN)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_RAMP_UP, 0, 1);
    Osc.m_Time = 10;
    EXPECT_EQ(Osc.GetPhase(), 0);
    EXPECT_EQ(Osc.GetVal(), -1);
    Osc.SetFreq(2);
    EXPECT_TRUE(std::isfinite(Osc.m_Time));
    Osc.SetPhaseFromVal(0.5);
    EXPECT_TRUE(std::isfinite(Osc.m_Time));
    EXPECT_EQ(Osc.GetPhase(), 0);
}

TEST(OscillatorTest, SetFreqKeepsPhaseAndContinuesAtNewSpeed)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_RAMP_UP, 25, 1);
    Osc.SetPhase(0.3);
    ASSERT_NEAR(Osc.GetPhase(), 0.3, 1e-12);
    // Phase 0.3 at frequency 1 is clock 7.5; keeping it at frequency 2 needs clock 3.75. One more
    // frame then adds 2 / 25, giving 0.38.
    Osc.SetFreq(2);
    EXPECT_NEAR(Osc.GetPhase(), 0.3, 1e-12);
    EXPECT_NEAR(Osc.GetVal(), -0.4, 1e-12);
    Osc.m_Time += 1;
    EXPECT_NEAR(Osc.GetPhase(), 0.3 + 2.0 / 25, 1e-12);
}

TEST(OscillatorTest, RampUpFollowsClock)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_RAMP_UP, 25, 1);
    EXPECT_DOUBLE_EQ(Osc.GetVal(), -1);
    Osc.m_Time = 10;
    EXPECT_NEAR(Osc.GetVal(), -0.2, 1e-12);
}

TEST(OscillatorTest, SinePhaseFromMinusOneIsMinusQuarter)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_SINE, 25, 1);
    // The arcsine of -1 is minus a quarter turn and is not wrapped to 0.75, so the clock becomes
    // -6.25.
    Osc.SetPhaseFromVal(-1);
    EXPECT_NEAR(Osc.GetPhase(), -0.25, 1e-12);
    EXPECT_NEAR(Osc.GetVal(), -1, 1e-12);
}

TEST(OscillatorTest, TriangleFromZeroOutputsZeroThenRises)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_TRIANGLE, 25, 1);
    // A triangle passes 0 twice per cycle; the rising crossing must be picked, or the next frame
    // would be lower.
    Osc.SetPhaseFromVal(0);
    double v0 = Osc.GetVal();
    EXPECT_NEAR(v0, 0, 1e-12);
    Osc.m_Time += 1;
    EXPECT_GT(Osc.GetVal(), v0);
}

TEST(OscillatorTest, PhaseFromValRoundTrips)
{
    struct Case { int Waveform; double Val; };
    const Case Cases[] = {
        {COscillator::WAVE_TRIANGLE, -1}, {COscillator::WAVE_TRIANGLE, -0.6},
        {COscillator::WAVE_TRIANGLE, 0.25}, {COscillator::WAVE_TRIANGLE, 1},
        {COscillator::WAVE_SINE, -0.6}, {COscillator::WAVE_SINE, 0},
        {COscillator::WAVE_SINE, 0.7}, {COscillator::WAVE_SINE, 1},
        {COscillator::WAVE_RAMP_UP, -1}, {COscillator::WAVE_RAMP_UP, -0.3},
        {COscillator::WAVE_RAMP_UP, 0.9},
        {COscillator::WAVE_RAMP_DOWN, 1}, {COscillator::WAVE_RAMP_DOWN, 0.4},
        {COscillator::WAVE_RAMP_DOWN, -0.8},
    };
    for (const Case& c : Cases) {
        COscillator Osc = MakeOsc(c.Waveform, 30, 0.7);
        Osc.m_Time = 123;
        Osc.SetPhaseFromVal(c.Val);
        EXPECT_NEAR(Osc.GetVal(), c.Val, 1e-9) << "waveform " << c.Waveform << " value " << c.Val;
    }
}

TEST(OscillatorTest, PhaseFromValOutsideRangeIsClamped)
{
    COscillator Osc = MakeOsc(COscillator::WAVE_SINE, 25, 1);
    // The arcsine of a value just above 1 is NaN, which would stay in the clock, so the input has
    // to be clamped first.
    Osc.SetPhaseFromVal(1 + 1e-9);
    ASSERT_TRUE(std::isfinite(Osc.m_Time));
    EXPECT_NEAR(Osc.GetVal(), 1, 1e-12);
    Osc.SetPhaseFromVal(-1 - 1e-9);
    EXPECT_NEAR(Osc.GetVal(), -1, 1e-12);
}

TEST(OscillatorTest, NegativeClockRepeatsTheCycle)
{
    // A sine set from a negative value leaves the clock negative; switching
    // waveform then must still give the periodic, in-range output.
    for (int w = COscillator::WAVE_TRIANGLE; w <= COscillator::WAVE_PULSE; w++) {
        COscillator Osc = MakeOsc(w, 25, 1);
        // At rate 25 and frequency 1, adding 25 frames is one whole cycle, so -24 to -1 is
        // compared with 1 to 24.
        for (int t = -24; t < 0; t++) {
            Osc.m_Time = t;
            double v = Osc.GetVal();
            Osc.m_Time = t + 25;
            EXPECT_NEAR(v, Osc.GetVal(), 1e-9) << "waveform " << w << " time " << t;
            EXPECT_LE(std::fabs(v), 1) << "waveform " << w << " time " << t;
        }
    }
}

TEST(OscillatorTest, PulseIsHighForItsWidth)
{
    // 8 frames per cycle keeps every phase exact.
    COscillator Osc = MakeOsc(COscillator::WAVE_PULSE, 8, 1);
    // A quarter of 8 frames is 2, so frames 0, 1, 8 and 9 are high.
    Osc.m_PulseWidth = 0.25;
    for (int t = 0; t < 16; t++) {
        Osc.m_Time = t;
        EXPECT_EQ(Osc.GetVal(), t % 8 < 2 ? 1 : -1) << t;
    }
}

TEST(OscillatorTest, UnknownWaveformIsZero)
{
    COscillator Osc = MakeOsc(COscillator::WAVEFORMS, 25, 1);
    Osc.m_Time = 5;
    EXPECT_EQ(Osc.GetVal(), 0);
    Osc.SetPhaseFromVal(0.5);
    EXPECT_EQ(Osc.m_Time, 0);
}

TEST(OscillatorTest, RandomHoldsEachDrawForOneCycle)
{
    std::srand(17);
    double r1 = Draw(), r2 = Draw();
    std::srand(17);
    COscillator Osc = MakeOsc(COscillator::WAVE_RANDOM, 8, 1);
    // The clock must advance in order, because a new value is drawn when a cycle ends: 0 until
    // frame 7, r1 from 8, r2 from 16.
    for (int t = 0; t < 24; t++) {
        Osc.m_Time = t;
        double Expected = t < 8 ? 0 : t < 16 ? r1 : r2;
        EXPECT_EQ(Osc.GetVal(), Expected) << t;
    }
}

TEST(OscillatorTest, RandomRampRunsFromPreviousToNewDraw)
{
    std::srand(17);
    double r1 = Draw(), r2 = Draw();
    std::srand(17);
    COscillator Osc = MakeOsc(COscillator::WAVE_RANDOM_RAMP, 8, 1);
    for (int t = 0; t < 24; t++) {
        Osc.m_Time = t;
        double Ph = (t % 8) / 8.0;
        // At frame 12 the phase is 0.5, giving half of r1; at frame 20 it is midway between r1 and
        // r2.
        double Expected = t < 8 ? 0 : t < 16 ? Ph * r1 : r1 + Ph * (r2 - r1);
        EXPECT_NEAR(Osc.GetVal(), Expected, 1e-12) << t;
    }
}
