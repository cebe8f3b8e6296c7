#pragma once
// The engine the application runs: the MIDI engine joined to the user
// interface. It shows engine errors, tells the document of every edit, keeps
// one wait cursor up across an edit or a batch of edits, refreshes the views
// when the edit ends, keeps the view timer in step with running and pausing,
// and turns a stall or a stage given up, reported by an engine thread, into a
// queued event for the main window. The main window's recorder and monitor follow it. It opens
// clips with undo, and records selection changes for undo.
#include "control/ClipEngine.h"
#include "control/MonitorHook.h"
#include "record/RecorderHook.h"

class CMainFrame;
class CUndoManager;

class CMainEngine : public CRecorderHook<CMonitorHook<CClipEngine>> {
public:
    explicit CMainEngine(CRenderer* renderer);

    bool Create(CMainFrame* mainFrame);

    bool Run(bool run) override;
    bool Pause(bool pause) override;
    // May be called on an engine thread; the message hook brings the text
    // to the user-interface thread.
    void OnError(int code, const char* name) override;
    void OnError(int code, const char* name, const std::string& reason) override;
    // The wait cursor goes up with the first edit that dirties the run list
    // and down when the edit or batch ends; a batch that edits nothing
    // never ends as a batch, so it must not raise the cursor.
    void SetDirty() override;
    void OnEndBatch() override;
    // Every edit, structural ones through SetDirty too, marks the document
    // modified.
    void OnModify() override;

    // The user's clip: into an empty slot, the slot's clip player, the
    // first clip player, or a new one in slot 0, with undo. A slot outside
    // the list means the current one. On failure the reason is shown.
    bool OpenClip(int slot, const std::string& path);
    // As the FreeFrame engine's, and the monitor stays on the slot.
    bool LoadPlugin(int slot, const std::string& path);
    bool LoadPluginInfo(int slot, const CFFPlugInfo& info);
    // The selection change is recorded for undo; both tell the views.
    void SetCurSel(int slot) override;
    void SetBypass(int slot, bool bypass) override;

private:
    bool SetClipWithUndo(int slot, const std::string& path);
    template <class TLoad>
    bool KeepMonitor(int slot, TLoad load);

    CMainFrame* m_MainFrame = nullptr;
    CUndoManager* m_UndoManager = nullptr;
    bool m_WaitUp = false;
};
