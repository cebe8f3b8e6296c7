#pragma once
// The application: start-up from the command line, the exit with the
// shutdown that a finished batch may ask for, the wait cursor, help and the
// home page, the message boxes behind the core's message hook, and the file
// dialog kinds that the whole shell shares.
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class CMainFrame;
class QUrl;

class CVantorApp {
public:
    // The command line: one file name and the flags, each beginning with "/"
    // or "-" and compared without regard to case.
    class CMyCmdLineInfo {
    public:
        void ParseParam(const QString& param);
        void Parse(const QStringList& params);

        QString m_FileName;
        bool m_FullScreen = false;
        int m_LastFlag = -1;  // index into the known flags, -1 if not known

    private:
        static int FindFlag(const QString& flag);
    };

    // File dialog kinds, each with a remembered folder.
    enum {
        FDT_PROJECT,
        FDT_PLUGIN,
        FDT_CLIP,
        FDT_EXPORT_BITMAP,
        FDT_RECORD,
        FDT_PLAYLIST,
        FILE_DIALOG_TYPES
    };
    struct tagFILE_DLG_INFO {
        const char* FolderValue;  // settings value holding the kind's folder
        const char* DefExt;       // with the dot, or null
        const char* Filter;       // in the file dialog's own form
        int BrowserPane;          // the file browser pane that follows, or -1
    };
    static const tagFILE_DLG_INFO m_FileDlgInfo[FILE_DIALOG_TYPES];

    CVantorApp();
    ~CVantorApp();

    // Creates the main window, opens the file named on the command line and
    // enters full screen if asked. False ends the program.
    bool InitInstance(const QStringList& params);
    // After the event loop: the main window goes, writing its settings, and
    // then a requested shutdown runs.
    void ExitInstance();
    CMainFrame* GetMainFrame() const { return m_MainFrame.get(); }

    // Asks that the computer be shut down at exit, by the command in the
    // setting "ShutdownCommand" of "Settings"; false withdraws the request.
    void SetShutdown(bool shutdown) { m_Shutdown = shutdown; }
    bool IsShutdown() const { return m_Shutdown; }
    static constexpr const char* SHUTDOWN_COMMAND = "ShutdownCommand";
    static QString GetShutdownCommand();

    // The core's messages as message boxes on the user-interface thread,
    // from whichever thread they come.
    static void ShowMessageBox(const std::string& text);

    // Nested waits: a positive code begins one, a negative ends one.
    static void DoWaitCursor(int code);
    // Off, waits show no cursor at all (exclusive full screen).
    static void EnableWaitCursor(bool enable);
    class CWaitCursor {
    public:
        CWaitCursor() { DoWaitCursor(1); }
        ~CWaitCursor() { DoWaitCursor(-1); }
        CWaitCursor(const CWaitCursor&) = delete;
        CWaitCursor& operator=(const CWaitCursor&) = delete;
    };
    static int GetWaitCount() { return m_WaitCount; }

    // Opens the user manual in the browser.
    static bool WinHelp();
    // Opens the address in the settings value "HomePage" of "Settings", by
    // default the user manual, as the program has no address of its own.
    static bool OpenHomePage();
    static constexpr const char* HOME_PAGE = "HomePage";

    // Opens an address in the user's browser; "Can't launch browser." when
    // that fails. The opener is the desktop's unless one is set (tests).
    static bool OpenUrl(const QUrl& url);
    using CUrlOpener = std::function<bool(const QUrl&)>;
    static void SetUrlOpener(CUrlOpener opener) { m_UrlOpener = std::move(opener); }

private:
    static void SetCursorShape();
    // Starts the shutdown command in a session of its own, so that it
    // outlives the program; a failure to start is reported.
    static void Shutdown();

    std::unique_ptr<CMainFrame> m_MainFrame;
    bool m_Shutdown = false;
    static int m_WaitCount;
    static bool m_WaitCursorEnabled;
    static CUrlOpener m_UrlOpener;
};
