#pragma once
// "File Search": walks a folder, or every local file system when none is
// given, through all subfolders on a worker thread, and hands each file
// whose name (without folder, without regard to case) is one of the wanted
// names to its owner on the user-interface thread. It ends with OK when the
// walk ends or the owner wants nothing more, with Cancel when the user
// cancels.
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include <QDialog>
#include <QString>

class CFileSearchDlg : public QDialog {
    Q_OBJECT
public:
    // found gets each matching path and answers whether to go on.
    using CFoundHook = std::function<bool(const QString& path)>;

    CFileSearchDlg(const QString& folder, const std::set<QString>& names, CFoundHook found, QWidget* parent);
    ~CFileSearchDlg() override;

    enum { MAX_DEPTH = 100 };

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void Walk();
    void Stop();

    QString m_Folder;
    std::set<QString> m_Names;  // lower case
    CFoundHook m_Found;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
};
