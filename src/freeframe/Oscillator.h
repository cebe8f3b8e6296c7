#pragma once
// Low-frequency oscillator that modulates one plugin parameter. Its clock
// counts frames: the owner evaluates GetVal once per processed frame and then
// adds 1 to m_Time, so the frequency is exact at the nominal frame rate and
// follows the real processing rate.

class COscillator {
public:
    enum {
        WAVE_TRIANGLE,
        WAVE_SINE,
        WAVE_RAMP_UP,
        WAVE_RAMP_DOWN,
        WAVE_SQUARE,
        WAVE_PULSE,
        WAVE_RANDOM,
        WAVE_RANDOM_RAMP,
        WAVEFORMS
    };

    double GetVal();
    double GetPhase() const;
    void SetPhase(double Phase);
    void SetFreq(double Freq);
    void SetPhaseFromVal(double Val);

    double m_Rate = 0;        // frames per second of the clock
    int m_Waveform = WAVE_TRIANGLE;
    double m_Freq = 0;        // hertz
    double m_PulseWidth = 0.5; // high fraction of a pulse cycle
    double m_PrevPhase = 0;   // phase at the previous random evaluation
    double m_RandCur = 0;
    double m_RandPrev = 0;
    double m_Time = 0;        // clock in frames

private:
    static double Random();
};
