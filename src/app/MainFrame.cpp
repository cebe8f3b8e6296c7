#include "app/MainFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QToolBar>
#include <QWindow>
#include <QtEndian>

#include "app/CommandTable.h"
#include "app/MySizingControlBar.h"
#include "app/OutputWindow.h"
#include "app/Resource.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/OptionsDlg.h"
#include "settings/Persist.h"
#include "settings/ToolDlg.h"

namespace {

// Indicator texts that size the status panes.
const char* const kPaneSizer[CMainFrame::STATUS_PANES] = {nullptr, "0000 x 0000", "000.00", "000.00", "PAUSE", "REC"};

const char* const kAbortBatch = "Abort batch processing jobs?";
const char* const kStopRecording = "Stop recording?";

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
    m_Engine.SetRecorder(&m_Recorder);
    // The recorder thread only posts; the recording ends here.
    m_Recorder.SetDoneHook(
        [this] { QMetaObject::invokeMethod(this, &CMainFrame::OnRecordDone, Qt::QueuedConnection); });
    m_OptionsDlg->ReadSettings();
    m_RecentFiles.ReadList();
    m_OptionsDlg->SetEngine(&m_Engine);
    m_ApplyOptions.SetViewTimerHook([this](int ms) { m_ViewTimer.setInterval(std::max(1, ms)); });
    m_ApplyOptions.SetChangesWarningOffHook([this] { m_Doc.SetModifiedFlag(false); });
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
    CPersist::WriteInt(CPersist::SETTINGS, "ShowOutput", m_ShowOutput);
    for (int k = 0; k < CVantorApp::FILE_DIALOG_TYPES; k++)
        CPersist::WriteString(CPersist::SETTINGS, CVantorApp::m_FileDlgInfo[k].FolderValue, m_Folder[k]);
    CPersist::WriteInt(CPersist::SETTINGS, SHOW_TOOL_DLG, m_ShowToolDlg);
}

bool CMainFrame::Create()
{
    setWindowTitle("Vantor");
    CreateCommands();
    m_MainMenus = CreateMenus(GetMainMenu());
    m_BatchMenus = CreateMenus(GetBatchMenu());
    for (QMenu* menu : m_BatchMenus) menu->menuAction()->setVisible(false);
    CreateToolBar();
    CreateStatusBar();
    CreateBars();
    LoadDockStyles();
    LoadBarState();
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

// Commands ---------------------------------------------------------------------

void CMainFrame::CreateCommands()
{
    m_Handler = {
        {ID_FILE_NEW, [this] { if (m_Doc.SaveModified()) m_Doc.OnNewDocument(); }},
        {ID_FILE_OPEN, [this] { OnFileOpen(); }},
        {ID_FILE_SAVE, [this] { m_Doc.DoFileSave(); }},
        {ID_FILE_SAVE_AS, [this] { m_Doc.DoSave({}); }},
        {ID_FILE_EXPORT, [this] { OnFileExport(); }},
        {ID_APP_EXIT, [this] { close(); }},
        {ID_EDIT_OPTIONS, [this] { OnOptions(); }},
        {ID_VIEW_TOOLBAR, [this] { m_ToolBar->setVisible(!m_ToolBar->isVisible()); }},
        {ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); }},
        {ID_VIEW_OUTPUT, [this] { ShowOutput(!m_OutputWnd->isVisible()); }},
        {ID_WINDOW_FULL_SCREEN, [this] { FullScreen(!IsFullScreen()); }},
        {ID_WINDOW_PAUSE, [this] { PauseEngine(!m_Engine.IsPaused()); }},
        {ID_WINDOW_STEP, [this] { SingleStep(); }},
        {ID_CANCEL_MODE, [this] { OnCancelMode(); }},
        {ID_HELP_FINDER, [] { CVantorApp::WinHelp(); }},
        {ID_APP_HOME_PAGE, [] { CVantorApp::OpenHomePage(); }},
        {ID_APP_ABOUT, [this] { QMessageBox::about(this, "About Vantor", "Vantor 2.0"); }},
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
    m_ToolBar = addToolBar("Toolbar");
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
    if (cmd >= ID_MONITOR_FIRST && cmd <= ID_MONITOR_LAST) return "Monitor this output";
    if (cmd >= ID_INPUT_FIRST && cmd <= ID_INPUT_LAST) return "Connect input to this source";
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
    if (!m_Handler.count(cmd)) return false;  // its part is not built yet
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
        return true;
    }
}

void CMainFrame::OnCommand(int cmd)
{
    if (!IsCommandAllowed(cmd)) return;  // the key may have come before the update
    m_Handler[cmd]();
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    for (const auto& [cmd, action] : m_Action) action->setEnabled(IsCommandAllowed(cmd));
    m_Action[ID_WINDOW_PAUSE]->setChecked(m_Engine.IsPaused());
    m_Action[ID_FILE_RECORD]->setChecked(m_Recorder.IsRecording());
    m_Pane[SBP_RECORD]->setText(m_Recorder.IsRecording() ? LoadStr(IDS_REC_INDICATOR) : "");
    m_Action[ID_WINDOW_FULL_SCREEN]->setChecked(IsFullScreen());
    m_Action[ID_VIEW_TOOLBAR]->setChecked(m_ToolBar->isVisible());
    m_Action[ID_VIEW_STATUS_BAR]->setChecked(statusBar()->isVisible());
    m_Action[ID_VIEW_OUTPUT]->setChecked(m_OutputWnd && m_OutputWnd->isVisible());
    for (int i = 0; i < BARS; i++) m_Action[m_BarInfo[i].ToggleCmd]->setChecked(m_Bar[i]->isVisible());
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
    qDeleteAll(m_RecentActions);
    m_RecentActions.clear();
    QAction* placeholder = m_Action[ID_FILE_MRU_FILE1];
    const QStringList& list = m_RecentFiles.GetList();
    placeholder->setVisible(list.isEmpty());
    for (int i = 0; i < list.size(); i++) {
        QAction* a = new QAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(list[i]).fileName()), m_FileMenu);
        a->setStatusTip(list[i]);
        connect(a, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
        m_FileMenu->insertAction(placeholder, a);
        m_RecentActions.append(a);
    }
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
    if (m_Reduced) FullScreen(false);  // full screen on the main window's screen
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
    if (start) return false;  // starting runs the record dialog, which is not built yet
    if (!m_Recorder.IsRecording()) return true;
    if (!m_Recorder.IsDone() && !m_BatchMode &&
        QMessageBox::question(this, "Vantor", kStopRecording, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes)
        return false;
    // The record status dialog takes its final state here.
    const bool ok = m_Recorder.Stop();  // a failure has been shown
    // Outside batch mode the record status dialog hides here.
    UpdateCommandUI();
    return ok;
}

void CMainFrame::OnRecordDone()
{
    // The event may come after its recording was stopped and another began.
    if (!m_Recorder.IsDone()) return;
    Record(false);
    // In batch mode the job's progress becomes 100 here (job control is not built).
    // The record status dialog's "Shut down computer when done" box runs ShutdownCountdown here.
}

// MIDI ---------------------------------------------------------------------------

int CMainFrame::GetMidiEventType(const tagMIDI_MSG& msg)
{
    switch (msg.Status & 0xF0) {
    case 0x90:
        return msg.Data2 ? MIDI_EVENT_NOTE : MIDI_EVENT_OFF;  // velocity 0 is a note-off
    case 0xB0:
        return MIDI_EVENT_CTRL;
    case 0xE0:
        return MIDI_EVENT_PITCH;
    default:
        return MIDI_EVENT_OFF;
    }
}

void CMainFrame::OnMidiIn()
{
    m_MidiMsgs.RemoveAll();
    m_MidiIO.Drain(m_MidiMsgs);
    for (const tagMIDI_MSG& msg : m_MidiMsgs) {
        // The MIDI setup bar, once built, gets each message first while visible, for learning.
        const int event = GetMidiEventType(msg);
        if (event != MIDI_EVENT_OFF) m_Engine.OnMidiEvent(event, msg.Pack());
    }
}

void CMainFrame::PostEngineStall()
{
    QMetaObject::invokeMethod(this, [this] { OnEngineStall(); }, Qt::QueuedConnection);
}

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
    UpdateCommandUI();
    return ok;
}

void CMainFrame::UpdateViews()
{
    UpdateCommandUI();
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
    m_StatusText = StatusText(frames, GetOptions().FrameRate);
    if (!m_Prompting && !QApplication::activePopupWidget()) m_Pane[SBP_MESSAGE]->setText(m_StatusText);
}

void CMainFrame::OnViewTimer()
{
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
        if (QMessageBox::question(this, "Vantor", kAbortBatch, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
            QMessageBox::No) {
            e->ignore();
            return;
        }
        // Aborting hands the batch back to its job loop, which closes the
        // window once the jobs have wound down. Job control is not built:
        // no job runs, so the batch ends here and the window closes as usual.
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
    DropFiles(-1, paths);
    activateWindow();
}

void CMainFrame::DropFiles(int slot, const QStringList& paths)
{
    if (slot < 0) slot = m_Engine.GetSlotCount();
    for (const QString& path : paths) {
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == "so") {
            const std::string file = path.toStdString();
            const bool ok = slot < m_Engine.GetSlotCount() ? m_Engine.LoadPlugin(slot, file)
                                                            : m_Engine.InsertPlugin(slot, file);
            if (ok) slot++;
        } else if (ext == "vtp") {
            if (m_Doc.SaveModified()) m_Doc.OnOpenDocument(path);
            break;
        }
        // Clips open through the clip engine, which is not part of this build.
    }
    UpdateCommandUI();
}
