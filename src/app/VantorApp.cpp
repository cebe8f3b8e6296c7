/*
 * Starts the program from its parameters and gives the shell its message boxes, wait cursor,
 * browser calls and shutdown. InitInstance parses the parameters, creates the main window, loads a
 * document through it and only then calls show(); ExitInstance destroys the window before it
 * starts a shutdown command. The wait cursor and the browser opener are static state shared by the
 * whole program, and help and home page open through OpenUrl.
 */
#include "app/VantorApp.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include "app/MainFrame.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"

namespace {

// The position is the value of m_LastFlag, and ParseParam tests for 0, so new flags go at the end.
const char* const kKnownFlags[] = {"fullscreen"};
const char* const kHelpFile = "index.html";
const char* const kDefaultShutdownCommand = "systemctl poweroff";

}  // namespace

// Indexed by the FDT_ values, so the rows must keep that order. Both export rows name the same
// settings value and so share one folder.
const CVantorApp::tagFILE_DLG_INFO CVantorApp::m_FileDlgInfo[FILE_DIALOG_TYPES] = {
    {"ProjectFolder", ".vtp", LoadStr(IDS_FILTER_PROJECT), 0},
    {"PluginFolder", ".so", LoadStr(IDS_FILTER_PLUGIN), 1},
    {"ClipFolder", nullptr, LoadStr(IDS_FILTER_CLIP), 2},
    {"ExportFolder", ".bmp", LoadStr(IDS_FILTER_BITMAP), -1},
    {"ExportFolder", ".avi", LoadStr(IDS_FILTER_VIDEO), -1},
    {"PlaylistFolder", ".vtl", LoadStr(IDS_FILTER_PLAYLIST), -1},
};

int CVantorApp::m_WaitCount = 0;
bool CVantorApp::m_WaitCursorEnabled = true;
CVantorApp::CUrlOpener CVantorApp::m_UrlOpener;

int CVantorApp::CMyCmdLineInfo::FindFlag(const QString& flag)
{
    for (int i = 0; i < static_cast<int>(std::size(kKnownFlags)); i++)
        if (flag.compare(kKnownFlags[i], Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A parameter with "-" is taken as a flag; an unknown one sets m_LastFlag to -1 and is otherwise
// dropped. "/FullScreen" matches, while "/home/a.vtp" does not and becomes the file name. Only the
// first file name counts.
void CVantorApp::CMyCmdLineInfo::ParseParam(const QString& param)
{
    // An absolute path begins with "/" too: such a parameter is a flag only
    // when it names one of the known flags.
    const bool flag = param.startsWith('-') || (param.startsWith('/') && FindFlag(param.mid(1)) >= 0);
    if (flag) {
        m_LastFlag = FindFlag(param.mid(1));
        if (m_LastFlag == 0) m_FullScreen = true;
    } else if (m_FileName.isEmpty()) {
        m_FileName = param;
    }
}

void CVantorApp::CMyCmdLineInfo::Parse(const QStringList& params)
{
    for (const QString& p : params) ParseParam(p);
}

CVantorApp::CVantorApp() = default;

CVantorApp::~CVantorApp() = default;

bool CVantorApp::InitInstance(const QStringList& params)
{
    QCoreApplication::setOrganizationName("Zentrovia");
    QCoreApplication::setApplicationName("Vantor2");
    CMyCmdLineInfo cmdInfo;
    cmdInfo.Parse(params);
    m_MainFrame = std::make_unique<CMainFrame>(*this);
    if (!m_MainFrame->Create()) return false;
    // A playlist starts a new project; the playlist window plays it.
    const bool playlist = cmdInfo.m_FileName.endsWith(".vtl", Qt::CaseInsensitive);
    bool ok;
    if (cmdInfo.m_FileName.isEmpty() || playlist)
        ok = m_MainFrame->GetDoc().OnNewDocument();
    else
        ok = m_MainFrame->GetDoc().OnOpenDocument(cmdInfo.m_FileName);
    if (!ok) return false;
    m_MainFrame->show();
    if (cmdInfo.m_FullScreen) m_MainFrame->FullScreen(true);
    return true;
}

void CVantorApp::ExitInstance()
{
    m_MainFrame.reset();
    if (m_Shutdown) Shutdown();
}

QString CVantorApp::GetShutdownCommand()
{
    return CPersist::GetString(CPersist::SETTINGS, SHUTDOWN_COMMAND, kDefaultShutdownCommand);
}

// posix_spawnp, not QProcess::startDetached, as it gives the reason a
// command did not start.
void CVantorApp::Shutdown()
{
    std::vector<std::string> args;
    for (const QString& a : QProcess::splitCommand(GetShutdownCommand())) args.push_back(a.toStdString());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete before this loop and outlive
    // the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits the caller's signal mask; an empty one keeps signals blocked here from
    // staying blocked in the command.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    // An empty command has no argv[0] to start and counts as ENOENT. posix_spawnp returns its
    // error number instead of setting errno.
    const int error = args.empty() ? ENOENT : posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error) ShowMessage(FormatStr(IDS_CANT_SHUTDOWN, std::to_string(error)));
}

void CVantorApp::ShowMessageBox(const std::string& text)
{
    const QString qtext = QString::fromStdString(text);
    // The text is captured by value because a queued call can run after the caller has gone on.
    // Off the user-interface thread nothing waits for the box to be closed.
    auto show = [qtext] { QMessageBox::warning(QApplication::activeWindow(), LoadStr(IDS_APP_TITLE), qtext); };
    if (QThread::currentThread() == qApp->thread())
        show();
    else
        QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
}

// Only the steps up from 0 and back to 0 touch Qt's cursor stack: codes 1, 1, -1, -1 give counts
// 1, 2, 1, 0 with one set and one restore. An end without a begin leaves the count at 0 and
// restores nothing.
void CVantorApp::DoWaitCursor(int code)
{
    const int before = m_WaitCount;
    m_WaitCount += code;
    if (m_WaitCount <= 0) {
        m_WaitCount = 0;
        if (before > 0) QApplication::restoreOverrideCursor();
    } else if (before == 0) {
        QApplication::setOverrideCursor(m_WaitCursorEnabled ? Qt::WaitCursor : Qt::BlankCursor);
    }
}

void CVantorApp::EnableWaitCursor(bool enable)
{
    m_WaitCursorEnabled = enable;
    // Swaps the shape of the one entry DoWaitCursor pushed; with no wait running there is none to
    // change.
    if (m_WaitCount > 0) QApplication::changeOverrideCursor(enable ? Qt::WaitCursor : Qt::BlankCursor);
}

bool CVantorApp::WinHelp()
{
    // Installed beside the program (share/docs), else the source tree's.
    const QDir exeDir(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        exeDir.filePath(QString("../docs/") + kHelpFile),
        QString(VANTOR_DOC_DIR "/") + kHelpFile,
    };
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return OpenUrl(QUrl::fromLocalFile(QFileInfo(c).absoluteFilePath()));
    ShowMessage(FormatStr(IDS_CANT_FIND_HELP, kHelpFile));
    return false;
}

bool CVantorApp::OpenHomePage()
{
    const QString page = CPersist::GetString(CPersist::SETTINGS, HOME_PAGE).trimmed();
    // A value of blanks alone counts as unset; fromUserInput also accepts an address without a
    // scheme.
    return page.isEmpty() ? WinHelp() : OpenUrl(QUrl::fromUserInput(page));
}

bool CVantorApp::OpenUrl(const QUrl& url)
{
    if (url.isValid() && (m_UrlOpener ? m_UrlOpener(url) : QDesktopServices::openUrl(url))) return true;
    ShowMessage(IDS_CANT_LAUNCH_BROWSER);
    return false;
}
