#pragma once
// The main window: owner of the main engine, the renderer and its output
// window, the document, the dockable bars, the toolbar and the status bar.
// It builds and starts the engine when it is created and stops it when it
// goes, refreshes the status bar once a second, switches the output to
// exclusive full screen, takes dropped files and runs the file dialogs with
// their remembered folders. Keys typed in the bars reach its commands by the
// rule of CDlgKeyFilter; command prompts show in the status bar's message
// pane. In batch mode only the batch menu's commands and the full-screen
// keys work. It owns the MIDI input, whose messages it hands to the engine on
// its own thread, the recorder of the engine's output, and the slots of the
// three tool dialogs.
#include <functional>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QRect>
#include <QMainWindow>
#include <QTimer>

#include "app/DlgKeyFilter.h"
#include "app/CommandTable.h"
#include "app/MainEngine.h"
#include "app/MyUndoManager.h"
#include "settings/RecentFileList.h"
#include "app/ShutdownDlg.h"
#include "app/VantorApp.h"
#include "app/VantorDoc.h"
#include "control/MidiIO.h"
#include "document/JobInfo.h"
#include "engine/Renderer.h"
#include "record/Recorder.h"
#include "settings/ApplyOptions.h"
#include "settings/OptionsInfo.h"
#include "views/ViewHost.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolBar;
class COutputWindow;
class CMySizingControlBar;
class CMonitorBar;
class COptionsDlg;
class CToolDlg;
class CRecordDlg;
class CRecStatDlg;
class CJobControlDlg;
class CMasterDlg;
class CPatchView;
class CVantorView;

class CMainFrame : public QMainWindow, public CViewHost {
    Q_OBJECT
public:
    enum {
        BAR_GRAPH,
        BAR_PATCH,
        BAR_QUEUES,
        BAR_HISTORY,
        BAR_MASTER,
        BAR_FILE_BROWSER,
        BAR_MIDI_SETUP,
        BAR_METAPARMS,
        BAR_MONITOR,
        BAR_LOAD_BALANCE,
        BARS
    };
    struct tagBAR_INFO {
        int TitleId;
        Qt::DockWidgetArea DefaultSide;
        int ToggleCmd;
    };
    static const tagBAR_INFO m_BarInfo[BARS];

    // The tool dialogs; bit i of "ShowToolDlg" says whether dialog i shows.
    enum {
        TOOL_RECORD_STATUS,
        TOOL_JOB_CONTROL,
        TOOL_PLAYLIST,
        TOOL_DLGS
    };
    static constexpr const char* SHOW_TOOL_DLG = "ShowToolDlg";

    // Status bar panes.
    enum {
        SBP_MESSAGE,
        SBP_FRAME_SIZE,
        SBP_FRAME_RATE,
        SBP_ACTUAL_FRAME_RATE,
        SBP_PAUSE,
        SBP_RECORD,
        STATUS_PANES
    };

    // Where the saved state of the bars is kept.
    static constexpr const char* BAR_STATE = "BarState";
    // One 32-bit dock style per bar index: nonzero docks anywhere (stored
    // as DOCK_STYLE_ANY), 0 cannot dock and floats.
    static constexpr const char* DOCK_STYLE = "SizingBarDockStyle";
    enum : uint32_t { DOCK_STYLE_ANY = 0xF000 };

    // How full screen shows, from the geometries of the screens the main
    // window and the output are on: with the output on another screen the
    // main window covers its own; on the same screen (or one that mirrors
    // it) only the full-screen keys work.
    struct tagFULL_SCREEN_MODE {
        bool WholeMonitor = false;
        bool Reduced = false;
    };
    static tagFULL_SCREEN_MODE GetFullScreenMode(bool on, const QRect& mainScreen, const QRect& outputScreen);

    explicit CMainFrame(CVantorApp& app);
    ~CMainFrame() override;

    // Window creation: bars, output window, engine, timers, options, and
    // the engine started. False after the reason was shown.
    bool Create();

    bool RunEngine(bool run);
    bool PauseEngine(bool pause);
    bool FullScreen(bool on);
    bool IsFullScreen() const { return m_Renderer.IsFullScreen(); }
    // The main window over the whole screen it is on, frameless, with its
    // status bar disabled; off, it gets its frame and rectangle back.
    void SetWholeMonitor(bool on);
    bool IsWholeMonitor() const { return m_WholeMonitorRect.isValid(); }
    // While batch jobs run: the window's contents are disabled and the batch
    // menu stands in for the main menu.
    void SetBatchMode(bool on);
    bool IsBatchMode() const { return m_BatchMode; }
    void SingleStep();
    bool ExportFrame(const QString& path);
    // The warning before the computer shuts down after a batch; when its
    // time is up the shutdown is asked for, the project counts as unchanged
    // and the main window closes. False when cancelled.
    bool ShutdownCountdown(int delay = CShutdownDlg::DELAY);
    // Stopping asks first unless the recording has all its frames or batch
    // jobs run; false when the recording goes on.
    bool Record(bool start);

    // A tool dialog takes its slot once built: it shows at the first show
    // when its bit is set, gives its bit back when the window closes, and
    // its keys reach the main commands. Empty slots keep their bits.
    void SetToolDlg(int index, CToolDlg* dlg);

    void GetProject(CFFProject& project);
    bool SetProject(const CFFProject& project);
    bool PromptFile(int kind, bool open, const QString& defaultName, int titleId, QString& path);

    // Slot below 0: after the last. Plugins load in turn from the slot on; a
    // project is opened and ends the list.
    void DropFiles(int slot, const QStringList& paths);

    // A project opened or saved goes to the front of the recent projects.
    void AddToRecentFileList(const QString& path);
    const CRecentFileList& GetRecentFiles() const { return m_RecentFiles; }
    void OpenRecentFile(int index);

    // An edit changed the project: the document counts as modified while
    // the save-changes warning is on.
    void OnProjectModified();
    void UpdateViews();
    // From the main engine, after it changed the selection or a bypass.
    void OnSelectionChange(int oldSel, int newSel);
    void OnBypassChange(int slot, bool bypass);
    // The slot under a global point: the patch bar's when it is there, else the view's.
    int SlotFromPoint(const QPoint& global) const;
    void SetViewsRunning(bool running);
    void ApplyOptions();
    // The screens changed: full screen ends and the engine takes the colour
    // depth that GetColorDepth settles on.
    void OnDisplayChange();
    // From the thread that stalled: the stall becomes a queued event (the
    // engine reports only the first stall of a run).
    void PostEngineStall();
    // From the stall detector's thread: a stage stuck in its plugin was given
    // up; a queued event restarts the engine without it.
    void PostEngineHang();

    // The work of the one-second timer: rates, running time, frame count.
    void OnFrameRateTimer();
    void UpdateCommandUI() override;
    bool PromptPlugin(int titleId, QString& path) override;
    int GetMonitorSlot() const override { return m_Engine.GetMonitorSlot(); }
    bool SetMonitorSlot(int slot) override { return m_Engine.SetMonitorSlot(slot); }
    bool SetClip(int slot, const std::string& path) override;

    CMainEngine& GetEngine() { return m_Engine; }
    CRecorder& GetRecorder() { return m_Recorder; }
    CRenderer& GetRenderer() { return m_Renderer; }
    COutputWindow* GetOutputWnd() const { return m_OutputWnd.get(); }
    CVantorDoc& GetDoc() { return m_Doc; }
    COptionsInfo& GetOptions();
    CApplyOptions& GetApplyOptions() { return m_ApplyOptions; }
    CMidiIO& GetMidiIO() { return m_MidiIO; }
    CMyUndoManager& GetUndoManager() { return m_UndoManager; }
    CVantorView* GetView() const { return m_View; }
    CMasterDlg* GetMasterDlg() const { return m_MasterDlg; }
    CPatchView* GetPatchView() const { return m_PatchView; }
    CMySizingControlBar* GetBar(int index) const { return m_Bar[index]; }
    CRecStatDlg* GetRecStatDlg() const { return m_RecStatDlg; }
    CJobControlDlg* GetJobControlDlg() const { return m_JobControlDlg; }
    QAction* GetAction(int cmd) const;
    // A key offered by a bar or tool window, or by the output window: runs
    // the command the main window's keys give it, if that command works now.
    bool OfferKey(const QKeyEvent& e);
    // The status-bar prompt of a command, empty when it has none.
    static QString GetCommandPrompt(int cmd);
    QString GetPaneText(int pane) const;
    float GetActualFrameRate() const { return m_ActualFrameRate; }

    // Clips: the main engine opens the clip (a slot out of range means the
    // current one); an opened clip goes to the front of the recent clips.
    bool OpenClip(int slot, const QString& path);
    void OpenRecentClip(int index);
    const CRecentFileList& GetRecentClips() const { return m_RecentClips; }
    // The clip's properties in a message box, or why they can't be read.
    void ShowClipProperties(const QString& path);
    CMonitorBar* GetMonitorBar() const { return m_MonitorBar; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // The first window, before any placement was stored.
    static constexpr int DEFAULT_WIDTH = 640, DEFAULT_HEIGHT = 480;
    QSize GetDefaultSize() const;
    void CreateCommands();
    QList<QMenu*> CreateMenus(std::span<const tagMENU_ITEM> items);
    void CreateToolBar();
    void CreateStatusBar();
    void CreateBars();
    void LoadBarState();
    void SaveBarState();
    void LoadDockStyles();
    void SaveDockStyles() const;
    void ShowPrompt(const QString& prompt);
    void OnCommand(int cmd);
    bool IsCommandAllowed(int cmd) const;
    void OnEngineStall();
    void OnEngineHang();
    void OnRecordDone();
    void OnCancelMode();
    void OnFileOpen();
    void OnFileExport();
    void OnOptions();
    void OnViewTimer();
    void ToggleBar(int index);
    void UpdateRecentFileMenu();
    void ShowOutput(bool show);
    void OnMidiIn();
    void TakeToolDlgBits();
    void CreateClipCommands();
    void CreateMonitorBar();
    void OnFileVideoOpen();
    void UpdateRecentClipMenu();
    // Recording from the window and batch jobs.
    void CreateRecordDlgs();
    void ToggleToolDlg(int index);
    bool StartRecording();
    bool QueueJob(const QString& path, const CRecordInfo& info);
    bool SaveBatchState(CJobInfo& state);
    bool ApplyBatchJob(const CJobInfo& job);
    void OnBatchEnd(bool finished);
    void CreateView();
    // The Plugin menu's input items for the slot under the pointer.
    void UpdateInputMenus(QMenu* menu);

    CVantorApp& m_App;
    std::unique_ptr<COptionsDlg> m_OptionsDlg;  // holds the options record
    CRenderer m_Renderer;
    CMainEngine m_Engine{&m_Renderer};
    CRecorder m_Recorder{&m_Engine};  // goes before the engine
    CApplyOptions m_ApplyOptions{m_Engine};
    // RtMidi's thread only posts; the messages are drained here.
    CMidiIO m_MidiIO{[this] { QMetaObject::invokeMethod(this, &CMainFrame::OnMidiIn, Qt::QueuedConnection); }};
    std::unique_ptr<COutputWindow> m_OutputWnd;
    CVantorDoc m_Doc{*this};
    CMyUndoManager m_UndoManager{m_Doc, GetOptions(), m_ApplyOptions};  // its root is the parameter view
    CMySizingControlBar* m_Bar[BARS] = {};
    QToolBar* m_ToolBar = nullptr;
    QMenu* m_FileMenu = nullptr;
    QList<QAction*> m_RecentActions;
    CRecentFileList m_RecentFiles{"Recent File List", "File%1", 4};
    QLabel* m_Pane[STATUS_PANES] = {};
    QList<QMenu*> m_MainMenus;
    QList<QMenu*> m_BatchMenus;
    std::map<int, QAction*> m_Action;
    std::map<int, std::function<void()>> m_Handler;
    QTimer m_FrameRateTimer;
    QTimer m_ViewTimer;
    QElapsedTimer m_Clock;
    uint32_t m_PrevFrameCount = 0;
    double m_PrevFrameTime = 0;
    float m_ActualFrameRate = 0;
    QString m_StatusText;
    bool m_Prompting = false;  // a command prompt is in the message pane
    QString m_Folder[CVantorApp::FILE_DIALOG_TYPES];
    CToolDlg* m_ToolDlg[TOOL_DLGS] = {};
    int m_ShowToolDlg = 0;
    bool m_ShowOutput = true;
    bool m_FirstShowDone = false;
    bool m_Reduced = false;  // only the full-screen keys work
    bool m_BatchMode = false;
    QRect m_WholeMonitorRect;  // the rectangle to go back to, while covering a screen
    CDlgKeyFilter m_DlgKeyFilter{*this};
    CMonitorBar* m_MonitorBar = nullptr;  // the monitor bar's content
    CRecentFileList m_RecentClips{"Recent Clip", "Clip%1", 4};
    QMenu* m_VideoMenu = nullptr;
    QList<QAction*> m_RecentClipActions;
    std::unique_ptr<CRecordDlg> m_RecordDlg;  // keeps its settings until the window goes
    CRecStatDlg* m_RecStatDlg = nullptr;
    CJobControlDlg* m_JobControlDlg = nullptr;
    bool m_Closing = false;          // asked to close during a batch
    bool m_BatchModified = false;    // the document's modified flag before the batch
    CVantorView* m_View = nullptr;  // the central widget
    CMasterDlg* m_MasterDlg = nullptr;
    CPatchView* m_PatchView = nullptr;
    QList<QAction*> m_InputItems;  // put in the Plugin menu as it opens: inputs, recent plugins
};
