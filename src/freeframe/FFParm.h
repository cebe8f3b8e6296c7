#pragma once
// The state of one plugin parameter of a FreeFrame stage: its value, the
// oscillator that can modulate it with the modulation settings, and the MIDI
// settings of its five properties. The operations are those of the stage's
// parameter commands; the stage makes the plugin calls.
#include <atomic>
#include <string>

#include "document/MidiInfo.h"
#include "document/FFPlugInfo.h"
#include "freeframe/Oscillator.h"

class CFFParm {
public:
    enum { PROPERTIES = CFFPlugInfo::tagFFPARM_INFO::PROPERTIES };

    std::string m_Name;         // from getParameterName, trimmed
    // Last value sent to, or taken for, the plugin. The stage thread writes it
    // every frame while other threads show it, so those read it with GetValue.
    float m_Value = 0;
    COscillator m_Osc;          // m_Freq is always m_ModFreq x the master speed
    float m_ModFreq = 0;        // hertz, as the user set it
    bool m_ModEnable = true;
    bool m_Modulating = false;  // m_ModEnable and a non-zero m_Osc.m_Freq
    float m_RangeStart = -1;    // below 0 (-1): modulation covers 0..1
    float m_RangeEnd = -1;
    tagMIDI_INFO m_Midi[PROPERTIES];  // value, mod enable, waveform, mod frequency, pulse width

    bool IsRangeOn() const { return m_RangeStart >= 0; }
    float GetValue() const
    {
        return std::atomic_ref<float>(const_cast<float&>(m_Value)).load(std::memory_order_relaxed);
    }

    // Sets the oscillator's phase to where it produces the current value, so
    // modulation continues from it instead of jumping.
    void SyncToValue();
    // Takes the oscillator's current output, mapped into the range, as the value.
    void ModulatedValue();

    // The actions of the parameter commands.
    void SetValue(float value);
    void SetModEnable(bool on);
    void SetModFreq(float hertz, float masterSpeed);
    void SetModRange(float start, float end);
    void SetModPhase(float phase);
    void ApplyMasterSpeed(float masterSpeed);

    void GetInfo(CFFPlugInfo::tagFFPARM_INFO& info) const;

private:
    void StoreValue(float value)
    {
        std::atomic_ref<float>(m_Value).store(value, std::memory_order_relaxed);
    }
};
