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
#include "app/RecentFileList.h"
#include "app/ShutdownDlg.h"
#include "app/VantorApp.h"
#include "app/VantorDoc.h"
#include "control/MidiIO.h"
#include "engine/Renderer.h"
#include "record/Recorder.h"
#include "settings/ApplyOptions.h"
#include "settings/OptionsInfo.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolBar;
class COutputWindow;
class CMySizingControlBar;
class COptionsDlg;
class CToolDlg;

class CMainFrame : public QMainWindow {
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

    // The event type a channel message drives (MIDI_EVENT_...), off for
    // those the engine does not map, a note-on of velocity 0 among them.
    static int GetMidiEventType(const tagMIDI_MSG& msg);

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

    void UpdateViews();
    void SetViewsRunning(bool running);
    void ApplyOptions();
    // The screens changed: full screen ends and the engine takes the colour
    // depth that GetColorDepth settles on.
    void OnDisplayChange();
    // From the thread that stalled: the stall becomes a queued event (the
    // engine reports only the first stall of a run).
    void PostEngineStall();

    // The work of the one-second timer: rates, running time, frame count.
    void OnFrameRateTimer();
    void UpdateCommandUI();

    CMainEngine& GetEngine() { return m_Engine; }
    CRecorder& GetRecorder() { return m_Recorder; }
    CRenderer& GetRenderer() { return m_Renderer; }
    COutputWindow* GetOutputWnd() const { return m_OutputWnd.get(); }
    CVantorDoc& GetDoc() { return m_Doc; }
    COptionsInfo& GetOptions();
    CApplyOptions& GetApplyOptions() { return m_ApplyOptions; }
    CMidiIO& GetMidiIO() { return m_MidiIO; }
    CMySizingControlBar* GetBar(int index) const { return m_Bar[index]; }
    QAction* GetAction(int cmd) const;
    // A key offered by a bar or tool window, or by the output window: runs
    // the command the main window's keys give it, if that command works now.
    bool OfferKey(const QKeyEvent& e);
    // The status-bar prompt of a command, empty when it has none.
    static QString GetCommandPrompt(int cmd);
    QString GetPaneText(int pane) const;
    float GetActualFrameRate() const { return m_ActualFrameRate; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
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

    CVantorApp& m_App;
    std::unique_ptr<COptionsDlg> m_OptionsDlg;  // holds the options record
    CRenderer m_Renderer;
    CMainEngine m_Engine{&m_Renderer};
    CRecorder m_Recorder{&m_Engine};  // goes before the engine
    CApplyOptions m_ApplyOptions{m_Engine};
    // RtMidi's thread only posts; the messages are drained here.
    CMidiIO m_MidiIO{[this] { QMetaObject::invokeMethod(this, &CMainFrame::OnMidiIn, Qt::QueuedConnection); }};
    CArrayEx<tagMIDI_MSG> m_MidiMsgs;  // kept, so that draining does not allocate
    std::unique_ptr<COutputWindow> m_OutputWnd;
    CVantorDoc m_Doc{*this};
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
};
