#pragma once
// The main window's editing surface: a strip of tabs, one per plugin slot,
// over the parameter rows of the selected slot's plugin. Every edit of a
// slot or a parameter goes through here: it records its undo state (before
// the edit, or after it for edits that insert) and then asks the engine.
// The view is the undo history's root: it saves and restores the states of
// its own codes; a failed engine edit withdraws the state it recorded, and a
// slot edit that cannot be restored discards the history.
//
// Slot commands act on the target slot: the slot a context menu was opened
// on while that menu runs, otherwise the engine's selection.
#include <string>
#include <unordered_map>

#include <QWidget>

#include "control/Metaparm.h"
#include "document/FFPlugInfo.h"
#include "document/FFProject.h"
#include "platform/RefObj.h"
#include "settings/RecentFileList.h"
#include "undo/Undoable.h"

class CDragTabCtrl;
class CFFPlugsRow;
class CFFRowView;
class CMasterDlg;
class CMidiEngine;
class CUndoManager;
class CViewHost;
class QMenu;

class CVantorView : public QWidget, public CUndoable {
    Q_OBJECT
public:
    // Undo codes; the metaparameter bar's codes lie between MIDI_SETUP and
    // LOAD_BALANCE.
    enum {
        UCODE_SELECTION,
        UCODE_PARM,
        UCODE_MOD_ENABLE,
        UCODE_MOD_WAVE,
        UCODE_MOD_FREQ,
        UCODE_MOD_PW,
        UCODE_MOD_RANGE,
        UCODE_BYPASS,
        UCODE_SOLO,
        UCODE_CUT,
        UCODE_PASTE,
        UCODE_INSERT,
        UCODE_INSERT_EMPTY,
        UCODE_DELETE,
        UCODE_LOAD,
        UCODE_UNLOAD,
        UCODE_MOVE,
        UCODE_CONNECT,
        UCODE_OPEN_CLIP,
        UCODE_MASTER_SPEED,
        UCODE_MIDI_SETUP,
        UCODE_LOAD_BALANCE = 28,
        UCODE_SYNC_OSC,
        UCODE_MONITOR_SOURCE,
        UCODE_ISOLATE,
    };
    enum { TAB_HEIGHT = 28 };
    enum { EMPTY_SLOT_RECORD = 604 };  // bytes on the clipboard for an empty slot
    // The clipboard format of one slot, between running copies of the program.
    static const char* GetClipboardFormat();

    // A slot as undo keeps it: its stored form, the routes into and out of
    // it, and the metaparameters as they were.
    class CPluginUndoInfo : public CRefObj {
    public:
        CFFPlugInfo m_Info;
        CArrayEx<CFFProject::tagROUTE> m_Routes;
        CMetaparmArray m_Metaparms;
    };

    // The phase of one modulating parameter's oscillator.
    struct tagOSC_PHASE {
        int Slot;
        int Parm;
        float Phase;
    };
    class CUndoSyncOscillatorsInfo : public CRefObj {
    public:
        CArrayEx<tagOSC_PHASE> m_Phase;
    };
    // The clip a clip player had before another was opened into it.
    class CClipUndoInfo : public CRefObj {
    public:
        std::string m_Path;
    };

    CVantorView(CMidiEngine& engine, CUndoManager& undo, CViewHost& host, QWidget* parent = nullptr);
    ~CVantorView() override;

    // The master speed shown here when undo sets it.
    void SetMasterDlg(CMasterDlg* dlg) { m_MasterDlg = dlg; }

    // Slot edits with undo; false when the engine refused (it has said why).
    bool Insert(int slot, const std::string& path);
    bool Load(int slot, const std::string& path);
    bool InsertEmpty(int slot);
    bool Unload(int slot);
    bool Delete(int slot);
    bool Copy(int slot);
    bool Cut(int slot);
    // False too when the clipboard holds no slot or a damaged one (said).
    bool Paste(int slot);
    bool Bypass(int slot, bool bypass);
    bool Solo(int slot);
    // Runs the slot's plugin in a separate process or back in the program's
    // own (undoable); Restart starts an isolated plugin turned off anew.
    bool Isolate(int slot, bool on);
    bool Restart(int slot);
    bool CanRestart(int slot) const;
    // The monitor's source (-1 the output), with undo.
    bool SetMonitorSource(int slot);
    // The monitored slot's tab carries the monitor's mark.
    void UpdateMonitorMark();
    bool Move(int from, int to);
    // source: a run index, or -1 for the previous stage in run order.
    bool Connect(int source, int slot, int input);
    bool SyncOscillators();

    // The slot under a global point over the tabs (-1 for none), elsewhere
    // the target slot.
    int SlotFromPoint(const QPoint& global) const;
    int GetTargetSlot() const;
    void UpdateView();
    void OnSelectionChange(int oldSel, int newSel);
    void OnBypassChange(int slot, bool bypass);
    // The view timer's work: the sliders of modulated parameters follow.
    void UpdateModulatedRows();
    void CancelDrag();

    enum { RECENT_PLUGINS = 4 };
    // Newest first; entry i is the command ID_PLUGIN_RECENT1 + i.
    const CRecentFileList& GetRecentPlugins() const { return m_RecentPlugins; }

    // Commands of ViewCmd.h, with the items made when a menu opens.
    static bool HandlesCommand(int cmd);
    bool IsCommandEnabled(int cmd) const;
    // -1 for a command that is never checked.
    int IsCommandChecked(int cmd) const;
    void OnCommand(int cmd);
    // Replaces an "Input" item of the menu by one popup per input of the
    // slot's stage (or a disabled "Input"); the number of items inserted.
    int InsertInputMenus(QMenu& menu, int pos, int slot);
    // "<default>" and the run list's stages, ids from firstId on.
    bool BuildSourceMenu(QMenu& menu, int firstId, int checked);
    void ShowPluginProperties(const std::string& path);
    // The slot context menu at a global point, for slot (-1 for none).
    void ShowSlotMenu(const QPoint& global, int slot);

    void FillRow(CFFPlugsRow& row, int parm);
    void OnParmRowEdit(int row, int ctrlId);

    void SaveUndoState(CUndoState& state) override;
    void RestoreUndoState(const CUndoState& state) override;
    std::string GetUndoTitle(const CUndoState& state) override;

    CDragTabCtrl* GetTabs() const { return m_Tabs; }
    CFFRowView* GetRows() const { return m_Rows; }
    CMidiEngine& GetEngine() const { return m_Engine; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    struct tagMENU_ITEM {
        int Cmd;
        int TextId;
    };
    void RefreshRows();
    void OnTabSelected(int tab);
    void OnTabDrop(int dragged, int target);
    void ShowRowMenu(const QPoint& global, int row);
    void RunMenu(QMenu& menu, const QPoint& global);
    CFFPlugsRow* FocusedRow() const;
    class QLineEdit* FocusedEdit() const;
    bool HasStage(int slot) const;
    bool ClipboardHasSlot() const;
    // Records a slot edit before it; the edit's result, withdrawing the
    // state when the edit failed.
    bool Finish(bool ok, int slot, int code);
    void SaveSlotEdit(CUndoState& state);
    bool RestoreSlotEdit(const CUndoState& state);
    void RestoreParm(const CUndoState& state);
    void OnRecentPlugin(int index);
    void OnMetaparmCommand(int cmd, int slot);
    void OnModRangeCommand(int cmd);
    void EditModRange();
    void ReportRange(int row, float start, float end);

    CMidiEngine& m_Engine;
    CUndoManager& m_Undo;
    CViewHost& m_Host;
    CMasterDlg* m_MasterDlg = nullptr;
    CDragTabCtrl* m_Tabs;
    CFFRowView* m_Rows;
    bool m_Updating = false;     // the tabs are being set, not chosen
    bool m_Context = false;      // a slot menu is open
    int m_ContextTarget = -1;    // its slot
    CRecentFileList m_RecentPlugins{"Recent Plugin", "Plugin%1", RECENT_PLUGINS};
    int m_PrevSel = -1;          // the selection before the last insert-type edit
    int m_MoveSource = -1;       // of the last move
    int m_ConnectInput = -1;     // of the last connect
    // Each stage's scroll position in the rows, by stage serial.
    std::unordered_map<int, QPoint> m_Scroll;
};
