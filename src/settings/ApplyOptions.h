#pragma once
// Makes the options record effective on the running program: the engine and
// its renderer, the output window's aspect, the view timer, the thumbnails, the MIDI input, the monitor's
// quality, the undo levels, the modified flag and the update check.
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

    // By default AskQuestion.
    void SetQuestionHook(CQuestionHook hook) { m_Question = std::move(hook); }
    // A Yes/No message box on the active window.
    static bool AskQuestion(const QString& text);
    void SetViewTimerHook(CIntHook hook) { m_ViewTimer = std::move(hook); }            // period in ms
    void SetMonitorQualityHook(CIntHook hook) { m_MonitorQuality = std::move(hook); }  // 0 fast, 1 smooth
    void SetKeepAspectHook(std::function<void(bool)> hook) { m_KeepAspect = std::move(hook); }
    void SetMidiDevice(CMidiIO* midi) { m_Midi = midi; }
    void SetThumbnailHook(std::function<void(int width, int height, bool cache)> hook)
    {
        m_Thumbnail = std::move(hook);
    }
    void SetUndoLevelsHook(CIntHook hook) { m_UndoLevels = std::move(hook); }  // -1 for unlimited
    // Run when the save changes warning was turned off: clears the modified flag.
    void SetChangesWarningOffHook(std::function<void()> hook) { m_ChangesWarningOff = std::move(hook); }
    // Run when checking for updates was turned on: starts a background check.
    void SetUpdateCheckHook(std::function<void()> hook) { m_UpdateCheck = std::move(hook); }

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

    // True when every engine option was taken. The MIDI device is the
    // dialog's choice (-1 none); it counts as the open one even when it
    // failed to open, so that the next apply does not report it again.
    // orgInfo is the record as the dialog opened, null before it ever did,
    // which counts as every option off: an enabled update check then starts
    // at every program start.
    bool ApplyOptions(COptionsInfo& options, int midiDevice = -1, const COptionsInfo* orgInfo = nullptr);

    int GetOpenMidiDevice() const { return m_MidiOpen; }
    // Closes the open MIDI input (before the device list is read again).
    void CloseMidiDevice() { ApplyMidiDevice(-1); }

private:
    void ApplyMidiDevice(int device);

    CFFEngine& m_Engine;
    CQuestionHook m_Question;
    CIntHook m_ViewTimer;
    CIntHook m_MonitorQuality;
    std::function<void(bool)> m_KeepAspect;
    std::function<void(int, int, bool)> m_Thumbnail;
    CIntHook m_UndoLevels;
    std::function<void()> m_ChangesWarningOff;
    std::function<void()> m_UpdateCheck;
    CMidiIO* m_Midi = nullptr;
    int m_MidiOpen = -1;
};
