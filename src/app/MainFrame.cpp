#include "app/MainFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTemporaryFile>
#include <QToolBar>
#include <QWindow>
#include <QtEndian>

#include "app/CommandTable.h"
#include "app/MetaplugCommands.h"
#include "app/MySizingControlBar.h"
#include "app/OutputWindow.h"
#include "app/Resource.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/OptionsDlg.h"
#include "settings/Persist.h"
#include "settings/ToolDlg.h"
#include "views/monitor/MonitorBar.h"
#include "views/record/ComprDlg.h"
#include "views/record/JobControlDlg.h"
#include "views/record/RecStatDlg.h"
#include "views/record/RecordDlg.h"
#include "views/MasterDlg.h"
#include "views/PatchView.h"
#include "views/VantorView.h"

namespace {

// Indicator texts that size the status panes.
const char* const kPaneSizer[CMainFrame::STATUS_PANES] = {
    nullptr, "0000 x 0000", "000.00", "000.00", LoadStr(IDS_PAUSE_INDICATOR), LoadStr(IDS_REC_INDICATOR)};

const char* const kAbortBatch = LoadStr(IDS_ABORT_BATCH);
const char* const kStopRecording = LoadStr(IDS_STOP_RECORDING);

// The running time of a frame count, "h:mm:ss", empty without a frame rate,
// and the frame count.
QString StatusText(uint32_t frames, float frameRate)
{
    QString time;
    if (frameRate > 0) {
        const long secs = std::lround(frames / frameRate);
        time = QString::asprintf("%ld:%02ld:%02ld", secs / 3600, secs / 60 % 60, secs % 60);
    }
    return QString("%1 (%2)").arg(time).arg(frames);
}

}  // namespace

const CMainFrame::tagBAR_INFO CMainFrame::m_BarInfo[BARS] = {
    {IDS_BAR_GRAPH, Qt::RightDockWidgetArea, ID_VIEW_GRAPH},
    {IDS_BAR_PATCH, Qt::LeftDockWidgetArea, ID_VIEW_PATCH},
    {IDS_BAR_QUEUES, Qt::LeftDockWidgetArea, ID_VIEW_QUEUES},
    {IDS_BAR_HISTORY, Qt::BottomDockWidgetArea, ID_VIEW_HISTORY},
    {IDS_BAR_MASTER, Qt::TopDockWidgetArea, ID_VIEW_MASTER},
    {IDS_BAR_FILE_BROWSER, Qt::RightDockWidgetArea, ID_VIEW_FILE_BROWSER},
    {IDS_BAR_MIDI_SETUP, Qt::BottomDockWidgetArea, ID_VIEW_MIDI_SETUP},
    {IDS_BAR_METAPARMS, Qt::BottomDockWidgetArea, ID_VIEW_METAPARMS},
    {IDS_BAR_MONITOR, Qt::BottomDockWidgetArea, ID_VIEW_MONITOR},
    {IDS_BAR_LOAD_BALANCE, Qt::BottomDockWidgetArea, ID_VIEW_LOAD_BALANCE},
};

CMainFrame::CMainFrame(CVantorApp& app) : m_App(app), m_OptionsDlg(std::make_unique<COptionsDlg>(this))
{
    // The stored device is found by name in the list read here.
    m_OptionsDlg->SetDeviceLister([this](CArrayEx<std::string>& names) { m_MidiIO.GetInputDeviceNames(names); });
    m_OptionsDlg->SetMidiRefreshHook([this] { m_ApplyOptions.CloseMidiDevice(); });
    m_ApplyOptions.SetMidiDevice(&m_MidiIO);
    // During a batch the colour-depth question is a message like any other:
    // the job in progress takes it as its error, keeps its own depth, and
    // nothing waits for a click.
    m_ApplyOptions.SetQuestionHook([this](const QString& text) {
        if (!m_JobControlDlg || !m_JobControlDlg->IsBatchRunning()) return CApplyOptions::AskQuestion(text);
        ShowMessage(text.toStdString());
        return false;
    });
    m_Engine.SetRecorder(&m_Recorder);
    // The recorder thread only posts; the recording ends here.
    m_Recorder.SetDoneHook(
        [this] { QMetaObject::invokeMethod(this, &CMainFrame::OnRecordDone, Qt::QueuedConnection); });
    m_OptionsDlg->ReadSettings();
    m_RecentFiles.ReadList();
    m_RecentClips.ReadList();
    m_OptionsDlg->SetEngine(&m_Engine);
    m_ApplyOptions.SetViewTimerHook([this](int ms) { m_ViewTimer.setInterval(std::max(1, ms)); });
    m_ApplyOptions.SetChangesWarningOffHook([this] { m_Doc.SetModifiedFlag(false); });
    m_ApplyOptions.SetKeepAspectHook([this](bool keep) {
        if (m_OutputWnd) m_OutputWnd->SetKeepAspect(keep);
    });
    m_ShowOutput = CPersist::GetInt(CPersist::SETTINGS, "ShowOutput", 1) != 0;
    m_ShowToolDlg = CPersist::GetInt(CPersist::SETTINGS, SHOW_TOOL_DLG, 0);
    for (int k = 0; k < CVantorApp::FILE_DIALOG_TYPES; k++)
        m_Folder[k] = CPersist::GetString(CPersist::SETTINGS, CVantorApp::m_FileDlgInfo[k].FolderValue);
    m_FrameRateTimer.setInterval(1000);
    m_ViewTimer.setInterval(40);
    connect(&m_FrameRateTimer, &QTimer::timeout, this, &CMainFrame::OnFrameRateTimer);
    connect(&m_ViewTimer, &QTimer::timeout, this, &CMainFrame::OnViewTimer);
    // Switching to another program leaves full screen.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) FullScreen(false);
    });
    // Connected before the output window's own watch of its screen, which
    // ends only the output's full screen: this frame leaves it first, as a
    // whole.
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &CMainFrame::OnDisplayChange);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        OnDisplayChange();
    });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &CMainFrame::OnDisplayChange);
}

CMainFrame::~CMainFrame()
{
    m_MidiIO.Close();  // no more posts to this window
    m_FrameRateTimer.stop();
    m_ViewTimer.stop();
    if (m_OutputWnd) m_ShowOutput = m_OutputWnd->isVisible();
    m_Engine.Run(false);
    m_OutputWnd.reset();  // ends the render thread
    m_Engine.ClearAll();
    if (m_Bar[0]) SaveDockStyles();
    m_OptionsDlg->WriteSettings();
    m_RecentFiles.WriteList();
    m_RecentClips.WriteList();
    CPersist::WriteInt(CPersist::SETTINGS, "ShowOutput", m_ShowOutput);
    for (int k = 0; k < CVantorApp::FILE_DIALOG_TYPES; k++)
        CPersist::WriteString(CPersist::SETTINGS, CVantorApp::m_FileDlgInfo[k].FolderValue, m_Folder[k]);
    CPersist::WriteInt(CPersist::SETTINGS, SHOW_TOOL_DLG, m_ShowToolDlg);
}

bool CMainFrame::Create()
{
    // The document names itself once open; [*] shows its modified mark.
    setWindowTitle(QString(LoadStr(IDS_APP_TITLE)) + "[*]");
    CreateCommands();
    m_MainMenus = CreateMenus(GetMainMenu());
    m_BatchMenus = CreateMenus(GetBatchMenu());
    CreateClipCommands();
    for (QMenu* menu : m_BatchMenus) menu->menuAction()->setVisible(false);
    CreateToolBar();
    CreateStatusBar();
    CreateBars();
    CreateMonitorBar();
    CreateView();
    LoadDockStyles();
    LoadBarState();
    resize(GetDefaultSize());  // until a stored placement says otherwise
    CreateRecordDlgs();
    setAcceptDrops(true);
    create();  // the output window needs the main window's native window
    m_OutputWnd = std::make_unique<COutputWindow>(m_Renderer, windowHandle());
    m_OutputWnd->setTitle(LoadStr(IDS_OUTPUT_TITLE));
    m_OutputWnd->setGeometry(100, 100, 320, 240);
    m_OutputWnd->installEventFilter(this);
    if (m_ShowOutput) m_OutputWnd->show();
    if (!m_Engine.Create(this)) {
        ShowMessage(IDS_CANT_CREATE_ENGINE);
        return false;
    }
    if (!m_Renderer.CreateRenderer()) return false;  // it has said why
    m_Clock.start();
    m_FrameRateTimer.start();
    ApplyOptions();
    RunEngine(true);  // a failure is reported and the window stays
    UpdateCommandUI();
    return true;
}

// Room for the whole menu bar, toolbar and status bar, and for a view.
QSize CMainFrame::GetDefaultSize() const
{
    const int width = std::max({menuBar()->sizeHint().width(), m_ToolBar->sizeHint().width(),
                                statusBar()->sizeHint().width(), DEFAULT_WIDTH});
    return QSize(width, std::max(sizeHint().height(), DEFAULT_HEIGHT));
}

// Commands ---------------------------------------------------------------------

void CMainFrame::CreateCommands()
{
    m_Handler = {
        {ID_FILE_NEW, [this] { if (m_Doc.SaveModified()) m_Doc.OnNewDocument(); }},
        {ID_FILE_OPEN, [this] { OnFileOpen(); }},
        {ID_FILE_SAVE, [this] { m_Doc.DoFileSave(); }},
        {ID_FILE_SAVE_AS, [this] { m_Doc.DoSave({}); }},
        {ID_FILE_EXPORT, [this] { OnFileExport(); }},
        {ID_FILE_METAPLUGIN_EXPORT, [this] { MetaplugCommands::Export(*this); }},
        {ID_FILE_METAPLUGIN_IMPORT, [this] { MetaplugCommands::Import(*this); }},
        {ID_FILE_METAPLUGIN_PROPS, [this] { MetaplugCommands::Properties(*this); }},
        {ID_APP_EXIT, [this] { close(); }},
        {ID_EDIT_OPTIONS, [this] { OnOptions(); }},
        // Undo history
        {ID_EDIT_UNDO, [this] { m_UndoManager.Undo(); }},
        {ID_EDIT_REDO, [this] { m_UndoManager.Redo(); }},
        {ID_VIEW_TOOLBAR, [this] { m_ToolBar->setVisible(!m_ToolBar->isVisible()); }},
        {ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); }},
        {ID_VIEW_OUTPUT, [this] { ShowOutput(!m_OutputWnd->isVisible()); }},
        {ID_WINDOW_FULL_SCREEN, [this] { FullScreen(!IsFullScreen()); }},
        {ID_WINDOW_PAUSE, [this] { PauseEngine(!m_Engine.IsPaused()); }},
        {ID_WINDOW_STEP, [this] { SingleStep(); }},
        {ID_CANCEL_MODE, [this] { OnCancelMode(); }},
        {ID_HELP_FINDER, [] { CVantorApp::WinHelp(); }},
        {ID_APP_HOME_PAGE, [] { CVantorApp::OpenHomePage(); }},
        {ID_APP_ABOUT, [this] { QMessageBox::about(this, LoadStr(IDS_ABOUT_TITLE), LoadStr(IDS_ABOUT_TEXT)); }},
        {ID_FILE_RECORD, [this] { Record(!m_Recorder.IsRecording()); }},
        {ID_VIEW_RECORD_STATUS, [this] { ToggleToolDlg(TOOL_RECORD_STATUS); }},
        {ID_FILE_JOB_CONTROL, [this] { ToggleToolDlg(TOOL_JOB_CONTROL); }},
    };
    for (int i = 0; i < BARS; i++) m_Handler[m_BarInfo[i].ToggleCmd] = [this, i] { ToggleBar(i); };

    auto makeAction = [this](int cmd, const QString& text, const char* keys) {
        QAction* a = new QAction(text, this);
        if (keys) {
            QList<QKeySequence> seq;
            for (const QString& k : QString(keys).split(", ")) seq.append(QKeySequence(k));
            a->setShortcuts(seq);
        }
        a->setShortcutContext(Qt::WindowShortcut);
        const QString str = GetCommandString(cmd);
        const int tip = str.indexOf('\n');
        a->setStatusTip(str.left(tip));
        if (tip >= 0) a->setToolTip(str.mid(tip + 1));
        connect(a, &QAction::triggered, this, [this, cmd] { OnCommand(cmd); });
        addAction(a);  // the keys work while the menu bar is hidden too
        m_Action[cmd] = a;
    };
    for (const tagMENU_ITEM& m : GetMainMenu())
        if (m.Cmd) makeAction(m.Cmd, MenuText(m.Text), m.Keys);
    makeAction(ID_CANCEL_MODE, QString(), "Esc");
    for (const int cmd : {ID_WINDOW_PAUSE, ID_WINDOW_FULL_SCREEN, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_OUTPUT,
                          ID_FILE_RECORD, ID_FILE_JOB_CONTROL, ID_EDIT_PLAYLIST, ID_VIEW_RECORD_STATUS})
        m_Action[cmd]->setCheckable(true);
    for (int i = 0; i < BARS; i++) m_Action[m_BarInfo[i].ToggleCmd]->setCheckable(true);
}

QList<QMenu*> CMainFrame::CreateMenus(std::span<const tagMENU_ITEM> items)
{
    QList<QMenu*> top;
    std::map<QString, QMenu*> popups;
    for (const tagMENU_ITEM& m : items) {
        QMenu*& menu = popups[m.Popup];
        if (!menu) {
            const QStringList path = QString(m.Popup).split('|');
            if (path.size() == 1) {
                menu = menuBar()->addMenu(path[0]);
                top.append(menu);
                connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
                if (!m_FileMenu) {
                    m_FileMenu = menu;
                    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFileMenu);
                }
            } else {
                menu = popups[path[0]]->addMenu(path[1]);
            }
        }
        if (m.Cmd)
            menu->addAction(m_Action[m.Cmd]);
        else
            menu->addSeparator();
    }
    return top;
}

void CMainFrame::CreateToolBar()
{
    m_ToolBar = addToolBar(LoadStr(IDS_TOOLBAR_TITLE));
    m_ToolBar->setObjectName("ToolBar");
    const std::map<int, QStyle::StandardPixmap> icons = {
        {ID_FILE_NEW, QStyle::SP_FileIcon},          {ID_FILE_OPEN, QStyle::SP_DialogOpenButton},
        {ID_FILE_SAVE, QStyle::SP_DialogSaveButton}, {ID_EDIT_UNDO, QStyle::SP_ArrowBack},
        {ID_EDIT_REDO, QStyle::SP_ArrowForward},     {ID_WINDOW_PAUSE, QStyle::SP_MediaPause},
        {ID_FILE_RECORD, QStyle::SP_DialogYesButton}, {ID_APP_ABOUT, QStyle::SP_MessageBoxInformation},
    };
    m_ToolBar->setIconSize(QSize(16, 16));
    for (const int cmd : GetToolBarCommands()) {
        if (!cmd) {
            m_ToolBar->addSeparator();
            continue;
        }
        const auto icon = icons.find(cmd);
        if (icon != icons.end()) m_Action[cmd]->setIcon(style()->standardIcon(icon->second));
        m_ToolBar->addAction(m_Action[cmd]);
    }
}

void CMainFrame::CreateStatusBar()
{
    for (int i = 0; i < STATUS_PANES; i++) {
        m_Pane[i] = new QLabel(this);
        if (i == SBP_MESSAGE) {
            statusBar()->addWidget(m_Pane[i], 1);
            m_StatusText = StatusText(0, GetOptions().FrameRate);
            m_Pane[i]->setText(m_StatusText);
        } else {
            m_Pane[i]->setAlignment(Qt::AlignCenter);
            m_Pane[i]->setMinimumWidth(m_Pane[i]->fontMetrics().horizontalAdvance(kPaneSizer[i]) + 8);
            statusBar()->addPermanentWidget(m_Pane[i]);
        }
    }
}

QAction* CMainFrame::GetAction(int cmd) const
{
    const auto it = m_Action.find(cmd);
    return it == m_Action.end() ? nullptr : it->second;
}

QString CMainFrame::GetPaneText(int pane) const
{
    return m_Pane[pane]->text();
}

QString CMainFrame::GetCommandPrompt(int cmd)
{
    if (cmd >= ID_MONITOR_FIRST && cmd <= ID_MONITOR_LAST) return LoadStr(IDS_PROMPT_MONITOR_OUTPUT);
    if (cmd >= ID_INPUT_FIRST && cmd <= ID_INPUT_LAST) return LoadStr(IDS_PROMPT_CONNECT_INPUT);
    const QString s = GetCommandString(cmd);
    return s.left(s.indexOf('\n'));
}

// The message pane shows the status text whenever no prompt is shown.
void CMainFrame::ShowPrompt(const QString& prompt)
{
    m_Prompting = !prompt.isEmpty();
    m_Pane[SBP_MESSAGE]->setText(m_Prompting ? prompt : m_StatusText);
}

bool CMainFrame::event(QEvent* e)
{
    // Hovered menu items and toolbar buttons: their prompts go to the
    // message pane instead of the status bar's own message line.
    if (e->type() == QEvent::StatusTip) {
        if (m_Pane[SBP_MESSAGE]) ShowPrompt(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

bool CMainFrame::IsCommandAllowed(int cmd) const
{
    const bool view = CVantorView::HandlesCommand(cmd);
    if (!m_Handler.count(cmd) && !view) return false;  // its part is not built yet
    // The keys stay bound in batch mode, where commands that change the
    // project or the engine would spoil the jobs.
    if (m_BatchMode && !IsBatchCommand(cmd)) return false;
    if (m_Reduced && !IsFullScreenCommand(cmd))
        return false;
    switch (cmd) {
    case ID_WINDOW_STEP:
        return m_Engine.IsPaused();
    case ID_FILE_EXPORT:
        return m_Engine.GetPluginCount() > 0;
    default:
        return !view || m_View->IsCommandEnabled(cmd);
    }
}

void CMainFrame::OnCommand(int cmd)
{
    if (!IsCommandAllowed(cmd)) return;  // the key may have come before the update
    if (CVantorView::HandlesCommand(cmd))
        m_View->OnCommand(cmd);
    else
        m_Handler[cmd]();
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    for (const auto& [cmd, action] : m_Action) {
        action->setEnabled(IsCommandAllowed(cmd));
        if (!CVantorView::HandlesCommand(cmd)) continue;
        const int checked = m_View->IsCommandChecked(cmd);
        action->setCheckable(checked >= 0);
        action->setChecked(checked > 0);
    }
    m_Action[ID_WINDOW_PAUSE]->setChecked(m_Engine.IsPaused());
    m_Action[ID_FILE_RECORD]->setChecked(m_Recorder.IsRecording());
    m_Pane[SBP_RECORD]->setText(m_Recorder.IsRecording() ? LoadStr(IDS_REC_INDICATOR) : "");
    m_Action[ID_WINDOW_FULL_SCREEN]->setChecked(IsFullScreen());
    m_Action[ID_VIEW_TOOLBAR]->setChecked(m_ToolBar->isVisible());
    m_Action[ID_VIEW_STATUS_BAR]->setChecked(statusBar()->isVisible());
    m_Action[ID_VIEW_OUTPUT]->setChecked(m_OutputWnd && m_OutputWnd->isVisible());
    for (int i = 0; i < BARS; i++) m_Action[m_BarInfo[i].ToggleCmd]->setChecked(m_Bar[i]->isVisible());
    m_Action[ID_VIEW_RECORD_STATUS]->setChecked(m_RecStatDlg && m_RecStatDlg->isVisible());
    m_Action[ID_FILE_JOB_CONTROL]->setChecked(m_JobControlDlg && m_JobControlDlg->isVisible());
    // Undo history
    m_UndoManager.UpdateMenu(*m_Action[ID_EDIT_UNDO], *m_Action[ID_EDIT_REDO]);
}

void CMainFrame::AddToRecentFileList(const QString& path)
{
    m_RecentFiles.Add(path);
}

void CMainFrame::OpenRecentFile(int index)
{
    if (index < 0 || index >= m_RecentFiles.GetList().size() || !m_Doc.SaveModified()) return;
    if (!m_Doc.OnOpenDocument(m_RecentFiles.GetList()[index])) m_RecentFiles.Remove(index);
}

// The recent projects take the place of their placeholder item.
void CMainFrame::UpdateRecentFileMenu()
{
    m_RecentFiles.FillMenu(*m_FileMenu, *m_Action[ID_FILE_MRU_FILE1], m_RecentActions,
                           [this](int i) { OpenRecentFile(i); });
}

void CMainFrame::OnFileOpen()
{
    QString path;
    if (!PromptFile(CVantorApp::FDT_PROJECT, true, {}, IDS_TITLE_OPEN, path)) return;
    if (m_Doc.SaveModified()) m_Doc.OnOpenDocument(path);
}

void CMainFrame::OnOptions()
{
    m_OptionsDlg->SetRecording(false);
    if (m_OptionsDlg->exec() != QDialog::Accepted) return;
    update();
    ApplyOptions();
}

void CMainFrame::OnFileExport()
{
    QString path;
    if (!PromptFile(CVantorApp::FDT_EXPORT_BITMAP, false, {}, IDS_TITLE_EXPORT, path)) return;
    ExportFrame(path);
}

bool CMainFrame::ExportFrame(const QString& path)
{
    if (m_Renderer.ExportFrame(path.toLocal8Bit().constData())) return true;
    ShowMessage(FormatStr(IDS_CANT_EXPORT_FRAME, path.toStdString()));
    return false;
}

void CMainFrame::OnCancelMode()
{
    if (m_Reduced) {
        FullScreen(false);  // full screen on the main window's screen
        return;
    }
    m_View->CancelDrag();
    m_PatchView->CancelDrag();
}

// Engine -----------------------------------------------------------------------

bool CMainFrame::RunEngine(bool run)
{
    if (m_Engine.Run(run)) return true;
    ShowMessage(run ? IDS_CANT_START_ENGINE : IDS_CANT_STOP_ENGINE);
    return false;
}

bool CMainFrame::PauseEngine(bool pause)
{
    const bool ok = m_Engine.Pause(pause);
    if (!ok) ShowMessage(pause ? IDS_CANT_PAUSE_ENGINE : IDS_CANT_RESUME_ENGINE);
    m_Pane[SBP_PAUSE]->setText(m_Engine.IsPaused() ? LoadStr(IDS_PAUSE_INDICATOR) : "");
    UpdateCommandUI();
    return ok;
}

void CMainFrame::SingleStep()
{
    m_Renderer.SingleStep();
    OnViewTimer();
    OnFrameRateTimer();
}

bool CMainFrame::ShutdownCountdown(int delay)
{
    CShutdownDlg dlg(this, delay);
    if (dlg.exec() != QDialog::Accepted) return false;
    m_App.SetShutdown(true);
    m_Doc.SetModifiedFlag(false);
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return true;
}

// Recording ----------------------------------------------------------------------

bool CMainFrame::Record(bool start)
{
    if (start) return m_Recorder.IsRecording() || StartRecording();
    if (!m_Recorder.IsRecording()) return true;
    if (!m_Recorder.IsDone() && !m_BatchMode &&
        QMessageBox::question(this, LoadStr(IDS_APP_TITLE), kStopRecording, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return false;
    const bool ok = m_Recorder.Stop();  // a failure has been shown
    // After the stop, so that the count is the file's.
    m_RecStatDlg->Freeze(m_Recorder.GetFrameCount(), m_Recorder.GetDroppedCount());
    if (!m_BatchMode) m_RecStatDlg->hide();
    UpdateCommandUI();
    return ok;
}

void CMainFrame::OnRecordDone()
{
    // The event may come after its recording was stopped and another began.
    if (!m_Recorder.IsDone()) return;
    Record(false);
    if (m_BatchMode) m_JobControlDlg->SetProgress(100);
    if (m_RecStatDlg->IsShutdownChecked()) ShutdownCountdown();
}

// MIDI ---------------------------------------------------------------------------

// The MIDI setup bar, once built, gets each message first while visible, for learning.
void CMainFrame::OnMidiIn()
{
    m_Engine.DispatchMidi(m_MidiIO);
    m_MasterDlg->UpdateView();  // a controller may have moved the speed
}

void CMainFrame::PostEngineStall()
{
    QMetaObject::invokeMethod(this, [this] { OnEngineStall(); }, Qt::QueuedConnection);
}

void CMainFrame::PostEngineHang()
{
    QMetaObject::invokeMethod(this, [this] { OnEngineHang(); }, Qt::QueuedConnection);
}

// A stage stuck in its plugin has been turned off (the message is on its
// way); the waits behind it are no stall. Stopped, the engine takes the
// stuck thread out, and the stage passes its input on from the restart.
void CMainFrame::OnEngineHang()
{
    if (!m_Engine.IsRunning()) return;
    if (RunEngine(false)) RunEngine(true);
}

// A stage stuck in its plugin is given up instead (OnEngineHang): what
// stalls is a wait the engine cannot blame on one plugin.
void CMainFrame::OnEngineStall()
{
    RunEngine(false);
    ShowMessage(IDS_ENGINE_STALLED);
    RunEngine(true);
}

void CMainFrame::GetProject(CFFProject& project)
{
    m_Engine.GetProject(project);
}

bool CMainFrame::SetProject(const CFFProject& project)
{
    const bool ok = m_Engine.SetProject(project);
    // The history belongs to the project before: undoing into this one would
    // restore states of slots that are gone.
    m_UndoManager.DiscardAllEdits();
    // Paused, the output holds the still of the project before: a step
    // gives it the new project's first frame, or, without plugins, leaves
    // nothing to show or export.
    if (m_Engine.IsPaused()) {
        if (m_Engine.GetPluginCount() > 0)
            m_Renderer.SingleStep();
        else if (m_Engine.Pause(false))
            m_Engine.Pause(true);
    }
    if (ok) m_MasterDlg->SetSpeed(m_Engine.GetMasterSpeed());
    UpdateCommandUI();
    return ok;
}

void CMainFrame::OnProjectModified()
{
    if (GetOptions().SaveChgsWarn) m_Doc.SetModifiedFlag(true);
}

void CMainFrame::UpdateViews()
{
    m_View->UpdateView();
    m_PatchView->Update();
    m_MasterDlg->UpdateView();
    UpdateCommandUI();
}

void CMainFrame::OnSelectionChange(int oldSel, int newSel)
{
    m_View->OnSelectionChange(oldSel, newSel);
    UpdateCommandUI();
}

void CMainFrame::OnBypassChange(int slot, bool bypass)
{
    m_View->OnBypassChange(slot, bypass);
    m_PatchView->SetBypassCheck(slot, bypass);
    UpdateCommandUI();
}

int CMainFrame::SlotFromPoint(const QPoint& global) const
{
    if (m_PatchView->isVisible() && m_PatchView->rect().contains(m_PatchView->mapFromGlobal(global)))
        return m_PatchView->SlotFromPoint(global);
    return m_View->SlotFromPoint(global);
}

bool CMainFrame::PromptPlugin(int titleId, QString& path)
{
    return PromptFile(CVantorApp::FDT_PLUGIN, true, {}, titleId, path);
}

// The view is the undo history's root; the master bar shows the speed.
void CMainFrame::CreateView()
{
    m_View = new CVantorView(m_Engine, m_UndoManager, *this, this);
    setCentralWidget(m_View);
    m_DlgKeyFilter.Install(m_View);
    m_UndoManager.SetRoot(m_View);
    m_MasterDlg = new CMasterDlg(m_Engine, m_UndoManager);
    m_Bar[BAR_MASTER]->setWidget(m_MasterDlg);
    m_View->SetMasterDlg(m_MasterDlg);
    m_PatchView = new CPatchView(*m_View);
    m_Bar[BAR_PATCH]->setWidget(m_PatchView);
    m_DlgKeyFilter.Install(m_PatchView);
    QAction* input = m_Action[ID_PLUGIN_INPUT];
    for (QMenu* menu : m_MainMenus)
        if (menu->actions().contains(input))
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateInputMenus(menu); });
}

void CMainFrame::UpdateInputMenus(QMenu* menu)
{
    for (QAction* a : std::as_const(m_InputItems)) {
        menu->removeAction(a);
        delete a->menu();
        delete a;
    }
    QAction* input = m_Action[ID_PLUGIN_INPUT];
    input->setVisible(false);
    const int pos = int(menu->actions().indexOf(input)) + 1;
    const QList<QAction*> before = menu->actions();
    m_View->InsertInputMenus(*menu, pos, SlotFromPoint(QCursor::pos()));
    // The recent plugins take the place of their placeholder item.
    QAction* recent = m_Action[ID_PLUGIN_RECENT1];
    const QStringList& list = m_View->GetRecentPlugins().GetList();
    recent->setVisible(list.isEmpty());
    for (int i = 0; i < list.size(); i++) {
        QAction* a = new QAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(list[i]).fileName()), menu);
        a->setStatusTip(list[i]);
        a->setEnabled(IsCommandAllowed(ID_PLUGIN_RECENT1 + i));
        connect(a, &QAction::triggered, this, [this, i] { OnCommand(ID_PLUGIN_RECENT1 + i); });
        menu->insertAction(recent, a);
    }
    m_InputItems.clear();
    for (QAction* a : menu->actions())
        if (!before.contains(a)) m_InputItems.append(a);
    for (QAction* a : std::as_const(m_InputItems))
        if (QMenu* sub = a->menu())
            connect(sub, &QMenu::triggered, this, [this](QAction* item) { OnCommand(item->data().toInt()); });
}

void CMainFrame::SetViewsRunning(bool running)
{
    if (running)
        m_ViewTimer.start();
    else
        m_ViewTimer.stop();
}

COptionsInfo& CMainFrame::GetOptions()
{
    return m_OptionsDlg->GetInfo();
}

void CMainFrame::ApplyOptions()
{
    // Against the options as the dialog last opened (none at start).
    m_ApplyOptions.ApplyOptions(GetOptions(), m_OptionsDlg->GetMidiDevice(), m_OptionsDlg->GetOrgInfo());
    m_Pane[SBP_FRAME_SIZE]->setText(QString::asprintf("%d x %d", m_Engine.GetFrameWidth(), m_Engine.GetFrameHeight()));
    m_Pane[SBP_FRAME_RATE]->setText(QString::asprintf("%.2f", GetOptions().FrameRate));
}

// Timers -----------------------------------------------------------------------

void CMainFrame::OnFrameRateTimer()
{
    const double now = m_Clock.nsecsElapsed() / 1e9;
    const uint32_t frames = m_Renderer.GetFrameCount();
    // A counter that went back belongs to a restarted engine: no rate this tick.
    if (frames >= m_PrevFrameCount && now > m_PrevFrameTime) {
        m_ActualFrameRate = static_cast<float>((frames - m_PrevFrameCount) / (now - m_PrevFrameTime));
        m_PrevFrameTime = now;
        m_Pane[SBP_ACTUAL_FRAME_RATE]->setText(QString::asprintf("%.2f", m_ActualFrameRate));
    }
    m_PrevFrameCount = frames;
    if (m_Recorder.IsRecording() && m_RecStatDlg)
        m_RecStatDlg->Update(m_Recorder.GetFrameCount(), m_Recorder.GetDroppedCount(), m_ActualFrameRate);
    if (m_BatchMode && m_JobControlDlg) {
        m_JobControlDlg->SetProgress(m_JobControlDlg->GetJobProgress());
        UpdateCommandUI();  // the jobs start and stop recordings without a command: the REC pane follows
    }
    m_StatusText = StatusText(frames, GetOptions().FrameRate);
    if (!m_Prompting && !QApplication::activePopupWidget()) m_Pane[SBP_MESSAGE]->setText(m_StatusText);
}

void CMainFrame::OnViewTimer()
{
    if (m_Bar[BAR_MONITOR]->isVisible()) m_MonitorBar->Update();
    m_View->UpdateModulatedRows();
    if (m_MasterDlg->isVisible()) m_MasterDlg->UpdateView();
    // The views that refresh here live in the bars; they repaint while visible.
    for (CMySizingControlBar* bar : m_Bar)
        if (bar->isVisible()) bar->widget()->update();
}

// Full screen ------------------------------------------------------------------

bool CMainFrame::FullScreen(bool on)
{
    if (IsFullScreen() == on) return true;
    if (!m_Renderer.SetFullScreen(on)) {
        ShowMessage(IDS_CANT_SET_EXCLUSIVE);
        return false;
    }
    const QScreen* output = m_OutputWnd->screen();
    const tagFULL_SCREEN_MODE mode =
        GetFullScreenMode(on, screen()->geometry(), output ? output->geometry() : screen()->geometry());
    if (!on) {
        raise();
        activateWindow();
    }
    SetWholeMonitor(mode.WholeMonitor);
    m_Reduced = mode.Reduced;
    CVantorApp::EnableWaitCursor(!mode.Reduced);
    UpdateCommandUI();
    return true;
}

CMainFrame::tagFULL_SCREEN_MODE CMainFrame::GetFullScreenMode(bool on, const QRect& mainScreen, const QRect& outputScreen)
{
    tagFULL_SCREEN_MODE mode;
    if (!on) return mode;
    mode.WholeMonitor = mainScreen != outputScreen;
    mode.Reduced = !mode.WholeMonitor;
    return mode;
}

void CMainFrame::SetWholeMonitor(bool on)
{
    if (on == IsWholeMonitor()) return;
    if (on) {
        m_WholeMonitorRect = geometry();
        setWindowFlag(Qt::FramelessWindowHint, true);  // hides the window
        setGeometry(screen()->geometry());
        show();
        activateWindow();
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setGeometry(m_WholeMonitorRect);
        show();
        m_WholeMonitorRect = QRect();
    }
    statusBar()->setEnabled(!on && !m_BatchMode);
}

bool CMainFrame::OfferKey(const QKeyEvent& e)
{
    const QKeySequence key(QKeyCombination(e.modifiers() & ~Qt::KeypadModifier, Qt::Key(e.key())));
    for (const auto& [cmd, action] : m_Action) {
        if (action->shortcuts().contains(key)) {
            if (!IsCommandAllowed(cmd)) return false;
            OnCommand(cmd);
            return true;
        }
    }
    return false;
}

bool CMainFrame::eventFilter(QObject* obj, QEvent* e)
{
    // The output window has the keyboard in full screen: its keys go to the
    // commands the main window's keys would give.
    if (obj == m_OutputWnd.get() && e->type() == QEvent::KeyPress && OfferKey(*static_cast<QKeyEvent*>(e)))
        return true;
    return QMainWindow::eventFilter(obj, e);
}

void CMainFrame::OnDisplayChange()
{
    if (!m_OutputWnd) return;  // not created yet
    // The output's surfaces follow its window by themselves; full screen
    // was made for the old screens and ends.
    FullScreen(false);
    // A format the engine refuses is reported by the engine itself.
    m_Engine.SetBitCount(m_ApplyOptions.GetColorDepth(GetOptions()));
}

// Bars -------------------------------------------------------------------------

void CMainFrame::CreateBars()
{
    for (int i = 0; i < BARS; i++) {
        m_Bar[i] = new CMySizingControlBar(i, LoadStr(m_BarInfo[i].TitleId), this);
        addDockWidget(m_BarInfo[i].DefaultSide, m_Bar[i]);
        m_Bar[i]->hide();
        m_DlgKeyFilter.Install(m_Bar[i]);
    }
}

void CMainFrame::ToggleBar(int index)
{
    m_Bar[index]->setVisible(!m_Bar[index]->isVisible());
}

void CMainFrame::ShowOutput(bool show)
{
    m_OutputWnd->setVisible(show);
}

// The stored state is the list of the bars' names, then the window's state.
// A state that names a bar this window does not have is ignored as a whole.
void CMainFrame::LoadBarState()
{
    const QByteArray stored =
        QByteArray::fromBase64(CPersist::GetString(CPersist::SETTINGS, BAR_STATE).toLatin1());
    if (stored.isEmpty()) return;
    QDataStream in(stored);
    QStringList names;
    QByteArray state;
    in >> names >> state;
    if (in.status() != QDataStream::Ok) return;
    for (const QString& n : names)
        if (!findChild<CMySizingControlBar*>(n, Qt::FindDirectChildrenOnly)) return;
    restoreState(state);
}

// A value that is missing or shorter than one style per bar leaves every
// bar dockable.
void CMainFrame::LoadDockStyles()
{
    uint32_t style[BARS];
    int size = sizeof style;
    if (!CPersist::ReadBinary(CPersist::SETTINGS, DOCK_STYLE, style, size) || size < int(sizeof style)) return;
    for (int i = 0; i < BARS; i++) m_Bar[i]->SetDockable(qFromLittleEndian(style[i]) != 0);
}

void CMainFrame::SaveDockStyles() const
{
    uint32_t style[BARS];
    for (int i = 0; i < BARS; i++) style[i] = qToLittleEndian(m_Bar[i]->IsDockable() ? uint32_t(DOCK_STYLE_ANY) : 0u);
    CPersist::WriteBinary(CPersist::SETTINGS, DOCK_STYLE, style, sizeof style);
}

void CMainFrame::SaveBarState()
{
    QStringList names;
    for (const CMySizingControlBar* bar : m_Bar) names.append(bar->objectName());
    QByteArray stored;
    QDataStream out(&stored, QIODevice::WriteOnly);
    out << names << saveState();
    CPersist::WriteString(CPersist::SETTINGS, BAR_STATE, QString::fromLatin1(stored.toBase64()));
}

// Window -----------------------------------------------------------------------

void CMainFrame::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_FirstShowDone) return;
    m_FirstShowDone = true;
    CPersist::RestoreWindowPlacement(CPersist::SETTINGS, this, "MainFrame", CPersist::RP_NO_MINIMIZE);
    for (int i = 0; i < TOOL_DLGS; i++) {
        if (!m_ToolDlg[i]) continue;
        if (m_ShowToolDlg & 1 << i) {
            m_ToolDlg[i]->setAttribute(Qt::WA_ShowWithoutActivating);
            m_ToolDlg[i]->show();
            m_ToolDlg[i]->setAttribute(Qt::WA_ShowWithoutActivating, false);
        } else {
            m_ToolDlg[i]->hide();
        }
    }
}

void CMainFrame::SetToolDlg(int index, CToolDlg* dlg)
{
    m_ToolDlg[index] = dlg;
    if (dlg) m_DlgKeyFilter.Install(dlg);
}

// A minimised main window may have taken its dialogs down with it.
void CMainFrame::TakeToolDlgBits()
{
    if (isMinimized()) return;
    for (int i = 0; i < TOOL_DLGS; i++) {
        if (!m_ToolDlg[i]) continue;
        m_ShowToolDlg &= ~(1 << i);
        if (m_ToolDlg[i]->IsShown()) m_ShowToolDlg |= 1 << i;
    }
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    FullScreen(false);
    if (m_BatchMode) {
        if (QMessageBox::question(this, LoadStr(IDS_APP_TITLE), kAbortBatch, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::No) {
            e->ignore();
            return;
        }
        // Aborting hands the batch back to its job loop, which closes the
        // window once the jobs have wound down.
        if (m_JobControlDlg->IsBatchRunning()) {
            m_Closing = true;
            m_JobControlDlg->AbortBatch();
            e->ignore();
            return;
        }
        SetBatchMode(false);
    }
    if (!Record(false)) {
        e->ignore();
        return;
    }
    // The playlist dialog agrees to close here (it asks to save a changed playlist; not built yet).
    TakeToolDlgBits();
    if (!m_Doc.SaveModified()) {
        e->ignore();
        return;
    }
    SaveBarState();
    CPersist::SaveWindowPlacement(CPersist::SETTINGS, this, "MainFrame");
    e->accept();
    // Closing the main window ends the program, whatever else is open: the
    // output window only hides when closed, so the event loop would
    // otherwise run on. The rest of the close order runs as the window goes
    // (the engine, the plugins, the settings).
    QCoreApplication::quit();
}

bool CMainFrame::PromptFile(int kind, bool open, const QString& defaultName, int titleId, QString& path)
{
    const CVantorApp::tagFILE_DLG_INFO& info = CVantorApp::m_FileDlgInfo[kind];
    QFileDialog dlg(this, LoadStr(titleId), m_Folder[kind], info.Filter);
    dlg.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (info.DefExt) dlg.setDefaultSuffix(QString(info.DefExt).mid(1));
    if (!defaultName.isEmpty()) dlg.selectFile(defaultName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    path = dlg.selectedFiles().first();
    // Kinds that share a stored folder share it here too, or the one written
    // last would undo the other's choice.
    for (int k = 0; k < CVantorApp::FILE_DIALOG_TYPES; k++)
        if (!std::strcmp(CVantorApp::m_FileDlgInfo[k].FolderValue, info.FolderValue))
            m_Folder[k] = QFileInfo(path).absolutePath();
    return true;
}

void CMainFrame::SetBatchMode(bool on)
{
    if (on == m_BatchMode) return;
    m_BatchMode = on;
    // The window's contents; the menu bar stays, with the batch menu.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != menuBar() && !qobject_cast<QDialog*>(w)) w->setEnabled(!on);
    statusBar()->setEnabled(!on && !IsWholeMonitor());
    for (QMenu* menu : m_MainMenus) menu->menuAction()->setVisible(!on);
    for (QMenu* menu : m_BatchMenus) menu->menuAction()->setVisible(on);
    UpdateCommandUI();
}

// Dropped files ----------------------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    e->acceptProposedAction();
    DropFiles(SlotFromPoint(mapToGlobal(e->position().toPoint())), paths);
    activateWindow();
}

void CMainFrame::DropFiles(int slot, const QStringList& paths)
{
    if (slot < 0) slot = m_Engine.GetSlotCount();
    for (const QString& path : paths) {
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == "so") {
            const std::string file = path.toStdString();
            const bool ok = slot < m_Engine.GetSlotCount() ? m_View->Load(slot, file) : m_View->Insert(slot, file);
            if (ok) slot++;
        } else if (ext == "vtp") {
            if (m_Doc.SaveModified()) m_Doc.OnOpenDocument(path);
            break;
        } else {
            OpenClip(slot, path);  // the slot does not advance
        }
    }
    UpdateCommandUI();
}

// Clips and the monitor --------------------------------------------------------

void CMainFrame::CreateClipCommands()
{
    m_Handler[ID_FILE_VIDEO_OPEN] = [this] { OnFileVideoOpen(); };
    for (QMenu* menu : m_FileMenu->findChildren<QMenu*>())
        if (menu->actions().contains(m_Action[ID_FILE_RECENT_CLIP1])) m_VideoMenu = menu;
    if (m_VideoMenu) connect(m_VideoMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentClipMenu);
}

void CMainFrame::CreateMonitorBar()
{
    CMySizingControlBar* bar = m_Bar[BAR_MONITOR];
    m_MonitorBar = new CMonitorBar(m_Engine, bar);
    m_MonitorBar->SetSlotQuery([this] { return m_Engine.GetMonitorSlot(); });
    m_MonitorBar->SetSourceHook([this](int slot) { m_View->SetMonitorSource(slot); });
    bar->setWidget(m_MonitorBar);
    m_Engine.SetMonitorView(&m_MonitorBar->GetMonitorWnd());
    m_Engine.ShowMonitor(false);  // bars start hidden
    connect(bar, &QDockWidget::visibilityChanged, this, [this](bool shown) { m_Engine.ShowMonitor(shown); });
    m_ApplyOptions.SetMonitorQualityHook([this](int q) { m_MonitorBar->GetMonitorWnd().SetQuality(q); });
}

bool CMainFrame::OpenClip(int slot, const QString& path)
{
    const bool ok = m_Engine.OpenClip(slot, QFile::encodeName(path).toStdString());
    if (ok) m_RecentClips.Add(path);
    UpdateCommandUI();
    return ok;
}

bool CMainFrame::SetClip(int slot, const std::string& path)
{
    if (m_Engine.SetClip(slot, path.c_str())) return true;
    ShowMessage(m_Engine.GetClipErrorText(path));
    return false;
}

void CMainFrame::OnFileVideoOpen()
{
    QString path;
    if (PromptFile(CVantorApp::FDT_CLIP, true, {}, IDS_TITLE_OPEN_VIDEO, path)) OpenClip(-1, path);
}

void CMainFrame::OpenRecentClip(int index)
{
    if (index < 0 || index >= m_RecentClips.GetList().size()) return;
    if (!OpenClip(-1, m_RecentClips.GetList()[index])) m_RecentClips.Remove(index);
}

// The recent clips take the place of their placeholder item.
void CMainFrame::UpdateRecentClipMenu()
{
    m_RecentClips.FillMenu(*m_VideoMenu, *m_Action[ID_FILE_RECENT_CLIP1], m_RecentClipActions,
                           [this](int i) { OpenRecentClip(i); });
}

void CMainFrame::ShowClipProperties(const QString& path)
{
    std::string text;
    if (!CClipEngine::GetClipProperties(QFile::encodeName(path).toStdString(), text)) {
        ShowMessage(IDS_CANT_GET_PROPERTIES);
        return;
    }
    QMessageBox box(QMessageBox::Information, QFileInfo(path).fileName() + " " + LoadStr(IDS_PROPERTIES),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Recording and batch jobs -------------------------------------------------------

void CMainFrame::CreateRecordDlgs()
{
    m_RecordDlg = std::make_unique<CRecordDlg>(this);
    m_RecStatDlg = new CRecStatDlg(this);
    connect(m_RecStatDlg, &CRecStatDlg::Abort, this, [this] {
        if (m_BatchMode)
            m_JobControlDlg->AbortBatch();
        else
            Record(false);
    });
    CJobControlDlg::tagHOOKS hooks;
    hooks.SaveState = [this](CJobInfo& state) { return SaveBatchState(state); };
    hooks.ApplyJob = [this](const CJobInfo& job) { return ApplyBatchJob(job); };
    hooks.SetBatchMode = [this](bool on) { SetBatchMode(on); };
    hooks.StopRecording = [this] { return Record(false); };
    hooks.OnJobRecording = [this](const CRecordInfo& info) { m_RecStatDlg->Reset(info, true); };
    hooks.OnBatchEnd = [this](bool finished) { OnBatchEnd(finished); };
    m_JobControlDlg = new CJobControlDlg(m_Engine, m_Recorder, std::move(hooks), this);
    SetToolDlg(TOOL_RECORD_STATUS, m_RecStatDlg);
    SetToolDlg(TOOL_JOB_CONTROL, m_JobControlDlg);
    CComprDlg::InstallHook(this);
}

void CMainFrame::ToggleToolDlg(int index)
{
    CToolDlg* dlg = m_ToolDlg[index];
    if (!dlg) return;
    if (dlg->isMinimized())
        dlg->showNormal();
    else
        dlg->setVisible(!dlg->isVisible());
}

bool CMainFrame::StartRecording()
{
    QString path;
    if (!PromptFile(CVantorApp::FDT_RECORD, false, {}, IDS_TITLE_RECORD_AS, path)) return false;
    if (m_RecordDlg->Run(m_Engine.GetFrameWidth(), m_Engine.GetFrameHeight(), GetOptions().FrameRate) !=
        QDialog::Accepted)
        return false;
    const CRecordInfo& info = m_RecordDlg->GetInfo();
    if (info.QueueJob) return QueueJob(path, info);
    if (!m_Recorder.Start(path.toStdString(), info, nullptr)) return false;  // a failure has been shown
    m_RecStatDlg->Reset(info, m_BatchMode);
    m_RecStatDlg->show();
    UpdateCommandUI();
    return true;
}

// The compressor is chosen now, on a file of its own that is thrown away.
bool CMainFrame::QueueJob(const QString& path, const CRecordInfo& info)
{
    QTemporaryFile temp(QDir::tempPath() + "/" + LoadStr(IDS_APP_TITLE) + "XXXXXX.avi");
    if (!temp.open()) {
        ShowMessage(("'" + temp.fileTemplate() + "': " + temp.errorString()).toStdString());
        return true;
    }
    temp.close();
    if (!m_Recorder.Open(temp.fileName().toStdString(), info, nullptr)) return true;  // cancelled or shown
    CJobInfo job;
    GetProject(job.m_Project);
    job.m_OutPath = path.toStdString();
    job.m_Source = QFileInfo(m_Doc.GetPathName()).fileName().toStdString();
    job.m_Dest = QFileInfo(path).fileName().toStdString();
    job.m_ComprState = m_Recorder.GetComprState();
    job.m_EngineOpts = GetOptions();
    job.m_RecInfo = info;
    m_Recorder.Close();
    m_JobControlDlg->AddJob(job);
    return true;
}

bool CMainFrame::SaveBatchState(CJobInfo& state)
{
    m_BatchModified = m_Doc.IsModified();
    m_Doc.SetModifiedFlag(false);
    GetProject(state.m_Project);
    state.m_ComprState = m_Recorder.GetComprState();
    state.m_EngineOpts = GetOptions();
    state.m_RecInfo = m_RecordDlg->GetInfo();
    return true;
}

bool CMainFrame::ApplyBatchJob(const CJobInfo& job)
{
    static_cast<CEngineOptions&>(GetOptions()) = job.m_EngineOpts;
    ApplyOptions();
    return SetProject(job.m_Project);
}

void CMainFrame::OnBatchEnd(bool finished)
{
    m_Doc.SetModifiedFlag(m_BatchModified);
    if (m_Closing)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    else if (finished && m_JobControlDlg->IsShutdownChecked())
        ShutdownCountdown();
}
