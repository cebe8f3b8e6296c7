/*
 * The first show starts Walk on a worker thread, which posts each match to the dialog's own
 * thread, where the hook runs. Closing by any result goes through done, which stops and joins the
 * worker first. The wanted names are filled in before the thread starts and not changed
 * afterwards, so Walk reads them without a lock.
 */
#include "app/FileSearchDlg.h"

#include <filesystem>

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/StringTable.h"

namespace fs = std::filesystem;

namespace {

// Kernel and device trees are not files anyone keeps plugins or clips in.
bool IsVirtualTree(const fs::path& p)
{
    // Only the top of each tree is compared, which is enough because Walk then never descends into
    // it.
    for (const char* root : {"/proc", "/sys", "/dev", "/run"})
        if (p == root) return true;
    return false;
}

}  // namespace

CFileSearchDlg::CFileSearchDlg(const QString& folder, const std::set<QString>& names, CFoundHook found,
                               QWidget* parent)
    : QDialog(parent), m_Folder(folder), m_Found(std::move(found))
{
    for (const QString& n : names) m_Names.insert(n.toLower());
    setWindowTitle(LoadStr(IDS_FILE_SEARCH_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LoadStr(IDS_SEARCHING), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CFileSearchDlg::~CFileSearchDlg()
{
    Stop();
}

void CFileSearchDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Showing the dialog again must not assign over a joinable thread, which would terminate the
    // program.
    if (!m_Thread.joinable()) m_Thread = std::thread(&CFileSearchDlg::Walk, this);
}

void CFileSearchDlg::done(int result)
{
    Stop();
    QDialog::done(result);
}

void CFileSearchDlg::Stop()
{
    m_Stop = true;
    if (m_Thread.joinable()) m_Thread.join();
}

void CFileSearchDlg::Walk()
{
    const fs::path root = m_Folder.isEmpty() ? fs::path("/") : fs::path(m_Folder.toStdString());
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && !m_Stop; it.increment(ec)) {
        // Entries directly in the root have depth 0, so a folder at depth 99 is still entered and
        // one at 100 is not.
        if (it->is_directory(ec) && (it.depth() >= MAX_DEPTH || IsVirtualTree(it->path()))) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        const QString name = QString::fromStdString(it->path().filename().string()).toLower();
        if (!m_Names.count(name)) continue;
        const QString path = QString::fromStdString(it->path().string());
        // Queued on the dialog: dropped if the dialog is gone by then.
        QMetaObject::invokeMethod(this, [this, path] {
            if (!m_Stop && !m_Found(path)) accept();
        }, Qt::QueuedConnection);
    }
    // Posted after the matches, so they are all handled before the walk's end closes the dialog.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_Stop) accept();
    }, Qt::QueuedConnection);
}
