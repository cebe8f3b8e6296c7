#include "freeframe/Oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

// Phase within the cycle; fmod keeps the sign of the cycle count, so a
// negative clock gives a negative phase. A rate of 0 has no cycles at all.
double COscillator::GetPhase() const
{
    if (m_Rate == 0)
        return 0;
    return std::fmod(m_Freq / m_Rate * m_Time, 1.0);
}

void COscillator::SetPhase(double Phase)
{
    m_Time = m_Freq == 0 ? 0 : m_Rate / m_Freq * Phase;
}

void COscillator::SetFreq(double Freq)
{
    double Phase = GetPhase();
    m_Freq = Freq;
    SetPhase(Phase);
}

// rand is the calling thread's own generator, so a stage's seed repeats.
double COscillator::Random()
{
    return std::rand() / static_cast<double>(RAND_MAX) * 2 - 1;
}

double COscillator::GetVal()
{
    // Evaluate on the phase folded into [0, 1): a negative clock (left by
    // setting a sine's phase from a value) would otherwise push triangle and
    // ramps outside [-1, 1]. Rounding may yield exactly 1, still in range.
    double Phase = GetPhase();
    if (Phase < 0)
        Phase += 1;
    switch (m_Waveform) {
    case WAVE_TRIANGLE: {
        double t = std::fmod(2 * Phase + 0.5, 2.0);
        return t < 1 ? 2 * t - 1 : 3 - 2 * t;
    }
    case WAVE_SINE:
        return std::sin(2 * std::numbers::pi * Phase);
    case WAVE_RAMP_UP:
        return 2 * Phase - 1;
    case WAVE_RAMP_DOWN:
        return 1 - 2 * Phase;
    case WAVE_SQUARE:
        return Phase < 0.5 ? 1 : -1;
    case WAVE_PULSE:
        return Phase < m_PulseWidth ? 1 : -1;
    case WAVE_RANDOM:
        if (Phase < 0.5 && m_PrevPhase > 0.5)
            m_RandCur = Random();
        m_PrevPhase = Phase;
        return m_RandCur;
    case WAVE_RANDOM_RAMP:
        if (Phase < 0.5 && m_PrevPhase > 0.5) {
            m_RandPrev = m_RandCur;
            m_RandCur = Random();
        }
        m_PrevPhase = Phase;
        return m_RandPrev + Phase * (m_RandCur - m_RandPrev);
    default:
        return 0;
    }
}

void COscillator::SetPhaseFromVal(double Val)
{
    // A value just outside [-1, 1] from rounding would make asin NaN and
    // poison the clock for good.
    Val = std::clamp(Val, -1.0, 1.0);
    double a = (Val + 1) / 2;
    double Phase;
    switch (m_Waveform) {
    case WAVE_TRIANGLE:
        Phase = (a + 1.5) / 2;  // rising half, phase 0.75 to 1.25
        break;
    case WAVE_SINE:
        Phase = std::asin(Val) / std::numbers::pi / 2;
        break;
    case WAVE_RAMP_UP:
        Phase = a;
        break;
    case WAVE_RAMP_DOWN:
        Phase = (1 - Val) / 2;
        break;
    case WAVE_SQUARE:
    case WAVE_PULSE:
        Phase = (a + 1) / 2;
        break;
    default:
        Phase = 0;
        break;
    }
    SetPhase(Phase);
}
