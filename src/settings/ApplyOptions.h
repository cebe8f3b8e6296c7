#pragma once
// Makes the options record effective on the running program: the engine and
// its renderer, the view timer, the monitor's quality and the MIDI input.
// The colour depth is first checked against the display; the question goes
// through a hook so that it can be answered without a message box.
#include <functional>
#include <string>

#include <QString>

class CFFEngine;
class CMidiIO;
class COptionsInfo;

class CApplyOptions {
public:
    // Yes/No question; true for Yes.
    using CQuestionHook = std::function<bool(const QString& text)>;
    using CIntHook = std::function<void(int)>;

    explicit CApplyOptions(CFFEngine& engine);

    // By default a message box on the active window.
    void SetQuestionHook(CQuestionHook hook) { m_Question = std::move(hook); }
    void SetViewTimerHook(CIntHook hook) { m_ViewTimer = std::move(hook); }            // period in ms
    void SetMonitorQualityHook(CIntHook hook) { m_MonitorQuality = std::move(hook); }  // 0 fast, 1 smooth
    void SetMidiDevice(CMidiIO* midi) { m_Midi = midi; }

    // The colour depth to run the engine at: the options' depth, unless the
    // display's differs and the user takes the display's, which then goes
    // into the options too.
    int GetColorDepth(COptionsInfo& options);
    // Bits per pixel of the primary screen as the engine counts them, 0 when
    // the engine has no depth for it.
    static int GetDisplayDepth();
    // The engine depth for a screen depth: a 24-bit X visual keeps 32-bit
    // pixels; 8-bit and deep-colour screens have none (0), so that the
    // question never offers a depth the engine refuses.
    static int EngineDepthOf(int screenDepth);

    // True when every engine option was taken; the MIDI device is the
    // dialog's choice (-1 none) and becomes the open one, or none on failure.
    bool ApplyOptions(COptionsInfo& options, int midiDevice = -1);

    int GetOpenMidiDevice() const { return m_MidiOpen; }
    // Closes the open MIDI input (before the device list is read again).
    void CloseMidiDevice() { ApplyMidiDevice(-1); }

private:
    void ApplyMidiDevice(int device);

    CFFEngine& m_Engine;
    CQuestionHook m_Question;
    CIntHook m_ViewTimer;
    CIntHook m_MonitorQuality;
    CMidiIO* m_Midi = nullptr;
    int m_MidiOpen = -1;
};
