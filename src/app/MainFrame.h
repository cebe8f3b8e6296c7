#pragma once
// The main window: owner of the main engine, the renderer and its output
// window, the document, the dockable bars, the toolbar and the status bar.
// It builds and starts the engine when it is created and stops it when it
// goes, refreshes the status bar once a second, switches the output to
// exclusive full screen, takes dropped files and runs the file dialogs with
// their remembered folders.
#include <functional>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include "app/MainEngine.h"
#include "app/RecentFileList.h"
#include "app/VantorApp.h"
#include "app/VantorDoc.h"
#include "engine/Renderer.h"
#include "settings/ApplyOptions.h"
#include "settings/OptionsInfo.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class COutputWindow;
class CMySizingControlBar;
class COptionsDlg;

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

    CMainFrame();
    ~CMainFrame() override;

    // Window creation: bars, output window, engine, timers, options, and
    // the engine started. False after the reason was shown.
    bool Create();

    bool RunEngine(bool run);
    bool PauseEngine(bool pause);
    bool FullScreen(bool on);
    bool IsFullScreen() const { return m_Renderer.IsFullScreen(); }
    void SingleStep();
    bool ExportFrame(const QString& path);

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
    // From the thread that stalled: the stall becomes a queued event (the
    // engine reports only the first stall of a run).
    void PostEngineStall();

    // The work of the one-second timer: rates, running time, frame count.
    void OnFrameRateTimer();
    void UpdateCommandUI();

    CMainEngine& GetEngine() { return m_Engine; }
    CRenderer& GetRenderer() { return m_Renderer; }
    COutputWindow* GetOutputWnd() const { return m_OutputWnd.get(); }
    CVantorDoc& GetDoc() { return m_Doc; }
    COptionsInfo& GetOptions();
    CApplyOptions& GetApplyOptions() { return m_ApplyOptions; }
    CMySizingControlBar* GetBar(int index) const { return m_Bar[index]; }
    QAction* GetAction(int cmd) const;
    QString GetPaneText(int pane) const;
    float GetActualFrameRate() const { return m_ActualFrameRate; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void CreateCommands();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateBars();
    void LoadBarState();
    void SaveBarState();
    void OnCommand(int cmd);
    bool IsCommandAllowed(int cmd) const;
    void OnEngineStall();
    void OnCancelMode();
    void OnFileOpen();
    void OnFileExport();
    void OnOptions();
    void OnViewTimer();
    void ToggleBar(int index);
    void UpdateRecentFileMenu();
    void ShowOutput(bool show);

    std::unique_ptr<COptionsDlg> m_OptionsDlg;  // holds the options record
    CRenderer m_Renderer;
    CMainEngine m_Engine{&m_Renderer};
    CApplyOptions m_ApplyOptions{m_Engine};
    std::unique_ptr<COutputWindow> m_OutputWnd;
    CVantorDoc m_Doc{*this};
    CMySizingControlBar* m_Bar[BARS] = {};
    QToolBar* m_ToolBar = nullptr;
    QMenu* m_FileMenu = nullptr;
    QList<QAction*> m_RecentActions;
    CRecentFileList m_RecentFiles{"Recent File List", "File%1", 4};
    QLabel* m_Pane[STATUS_PANES] = {};
    std::map<int, QAction*> m_Action;
    std::map<int, std::function<void()>> m_Handler;
    QTimer m_FrameRateTimer;
    QTimer m_ViewTimer;
    QElapsedTimer m_Clock;
    uint32_t m_PrevFrameCount = 0;
    double m_PrevFrameTime = 0;
    float m_ActualFrameRate = 0;
    QString m_StatusText;
    QString m_Folder[CVantorApp::FILE_DIALOG_TYPES];
    bool m_ShowOutput = true;
    bool m_FirstShowDone = false;
    bool m_Reduced = false;  // only the full-screen keys work
};
