#pragma once
// The engine the application runs: the MIDI engine joined to the user
// interface. It shows engine errors, keeps one wait cursor up across an edit
// or a batch of edits, refreshes the views when the edit ends, keeps the
// view timer in step with running and pausing, and turns a stall reported
// by an engine thread into a queued event for the main window. The main
// window's recorder follows it.
#include "control/MidiEngine.h"
#include "record/RecorderHook.h"

class CMainFrame;

class CMainEngine : public CRecorderHook<CMidiEngine> {
public:
    explicit CMainEngine(CRenderer* renderer);

    bool Create(CMainFrame* mainFrame);

    bool Run(bool run) override;
    bool Pause(bool pause) override;
    // May be called on an engine thread; the message hook brings the text
    // to the user-interface thread.
    void OnError(int code, const char* name) override;
    // The wait cursor goes up with the first edit that dirties the run list
    // and down when the edit or batch ends; a batch that edits nothing
    // never ends as a batch, so it must not raise the cursor.
    void SetDirty() override;
    void OnEndBatch() override;

private:
    CMainFrame* m_MainFrame = nullptr;
    bool m_WaitUp = false;
};
