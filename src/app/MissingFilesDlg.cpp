/*
 * Settles what happens to the missing paths in a caller's list, which is changed in place. exec()
 * skips the dialog when nothing is missing; otherwise it turns the chosen button into a search, a
 * manual replacement, or neither. Unless the user cancels, it finishes by blanking every path that
 * is still missing, so a caller has to deal with empty entries but with no missing ones.
 */
#include "app/MissingFilesDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ReplaceFilesDlg.h"
#include "document/MissingFiles.h"
#include "platform/StringTable.h"

namespace {
// QDialog uses 0 for Rejected and 1 for Accepted, so these start at 2 to stay distinct.
enum { PROCEED = 2, OPEN_DIALOG = 3 };  // results besides Accepted and Rejected

bool IsMissing(const QString& path)
{
    return IsMissingFile(path.toStdString());
}

bool AnyMissing(const CArrayEx<QString>& list)
{
    for (const QString& path : list)
        if (IsMissing(path)) return true;
    return false;
}

// "Missing files:", then each missing path on a line of its own.
QString GetMissingText(const CArrayEx<QString>& list)
{
    CArrayEx<std::string> paths;
    for (const QString& path : list) paths.Add(path.toStdString());
    return QString::fromStdString(GetMissingFilesText(paths));
}
}  // namespace

CMissingFilesDlg::CMissingFilesDlg(CArrayEx<QString>& list, QWidget* parent) : QDialog(parent), m_List(list)
{
    setWindowTitle(LoadStr(IDS_MISSING_FILES_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GetMissingText(m_List), this));
    auto* buttons = new QDialogButtonBox(this);
    // The accept role makes this button close with Accepted, which exec() reads as a wish to
    // search first.
    QPushButton* search = buttons->addButton(LoadStr(IDS_SEARCH_AND_PROCEED), QDialogButtonBox::AcceptRole);
    QPushButton* proceed = buttons->addButton(LoadStr(IDS_PROCEED), QDialogButtonBox::ActionRole);
    QPushButton* open = buttons->addButton(LoadStr(IDS_OPEN_DIALOG), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    search->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Buttons with the action role don't emit accepted or rejected, so these two close the dialog
    // with their own results.
    connect(proceed, &QPushButton::clicked, this, [this] { done(PROCEED); });
    connect(open, &QPushButton::clicked, this, [this] { done(OPEN_DIALOG); });
    layout->addWidget(buttons);
}

int CMissingFilesDlg::exec()
{
    if (!AnyMissing(m_List)) return Accepted;
    int result = QDialog::exec();
    // The second dialog's result replaces the first one's, so a cancel there cancels the whole
    // step. PROCEED passes by and goes straight to the emptying.
    if (result == Accepted || result == OPEN_DIALOG) result = RunReplaceDlg(result == Accepted);
    if (result == Rejected) return Rejected;
    // Also needed after a search or replacement, since either may leave some paths unresolved.
    EmptyMissing();
    return Accepted;
}

int CMissingFilesDlg::RunReplaceDlg(bool searchFirst)
{
    // This dialog has closed by now, so its parent serves as the parent of the next one. Both work
    // on the same list.
    CReplaceFilesDlg dlg(m_List, parentWidget());
    // A search that ran to its end needs no dialog; a cancelled one shows it.
    if (searchFirst && dlg.Search({})) return Accepted;
    return dlg.exec();
}

// Paths are blanked and not removed, so the other entries keep their positions in the list.
void CMissingFilesDlg::EmptyMissing()
{
    for (QString& path : m_List)
        if (IsMissing(path)) path.clear();
}
