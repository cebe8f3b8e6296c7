/*
 * Converts between a parameter's value and its oscillator's output, which runs from -1 to 1.
 * SyncToValue goes from value to phase and ModulatedValue goes back, so the two must stay
 * inverses. The setters call one or the other when a change would otherwise leave value and phase
 * apart.
 */
#include "freeframe/FFParm.h"

#include <algorithm>
#include <iterator>

void CFFParm::SyncToValue()
{
    float v = m_Value;
    const float d = m_RangeEnd - m_RangeStart;
    // An empty range is left out because its width is the divisor. In the range 0.2 to 0.6 the
    // value 0.5 becomes 0.75, an output of 0.5.
    if (IsRangeOn() && d != 0) {
        // Clamped to the range whichever way it runs: a range that runs
        // downwards must map its values too, not pin them to its start.
        v = (std::clamp(v, std::min(m_RangeStart, m_RangeEnd), std::max(m_RangeStart, m_RangeEnd)) - m_RangeStart) /
            d;
    }
    m_Osc.SetPhaseFromVal(2 * v - 1);
}

void CFFParm::ModulatedValue()
{
    float v = (static_cast<float>(m_Osc.GetVal()) + 1) * 0.5f;
    if (IsRangeOn()) v = m_RangeStart + (m_RangeEnd - m_RangeStart) * v;
    StoreValue(v);
}

void CFFParm::SetValue(float value)
{
    StoreValue(value);
    if (m_Modulating) SyncToValue();
}

void CFFParm::SetModEnable(bool on)
{
    m_ModEnable = on;
    const bool modulating = on && m_Osc.m_Freq != 0;
    // Only the step from off to on syncs; repeating the command leaves a running oscillator's
    // phase alone.
    if (modulating && !m_Modulating) SyncToValue();
    m_Modulating = modulating;
}

void CFFParm::SetModFreq(float hertz, float masterSpeed)
{
    m_ModFreq = hertz;
    ApplyMasterSpeed(masterSpeed);
}

void CFFParm::SetModRange(float start, float end)
{
    m_RangeStart = start;
    m_RangeEnd = end;
    if (IsRangeOn() && m_Modulating) SyncToValue();
}

void CFFParm::SetModPhase(float phase)
{
    m_Osc.SetPhase(phase);
    if (m_Modulating) ModulatedValue();
}

void CFFParm::ApplyMasterSpeed(float masterSpeed)
{
    m_Osc.SetFreq(m_ModFreq * masterSpeed);
    // The frequency may have become zero or stopped being zero, so m_Modulating is worked out
    // again.
    SetModEnable(m_ModEnable);
}

void CFFParm::GetInfo(CFFPlugInfo::tagFFPARM_INFO& info) const
{
    info.Value = GetValue();
    info.RangeStart = m_RangeStart;
    info.RangeEnd = m_RangeEnd;
    info.ModEnable = m_ModEnable ? 1 : 0;
    info.Reserved = 0;
    info.ModWave = static_cast<int16_t>(m_Osc.m_Waveform);
    info.ModFreq = m_ModFreq;
    info.ModPulseWidth = static_cast<float>(m_Osc.m_PulseWidth);
    std::copy(std::begin(m_Midi), std::end(m_Midi), info.Midi);
}
