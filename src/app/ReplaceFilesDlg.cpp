/*
 * Lists the missing files of a caller's path list and lets the user find new places for them. The
 * constructor makes the rows and records which list entry each one stands for. Browsing and
 * searching both end in Replace, which writes the new path into the caller's list and marks the
 * row. Search gathers the names still missing and hands them, with a callback that fills in the
 * rows, to a modal search dialog.
 */
#include "app/ReplaceFilesDlg.h"

#include <set>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/FileSearchDlg.h"

namespace {
const char* const kMissing = "Missing";
const char* const kReplaced = "Replaced";
}  // namespace

CReplaceFilesDlg::CReplaceFilesDlg(CArrayEx<QString>& list, QWidget* parent) : QDialog(parent), m_List(list)
{
    setWindowTitle("Replace Files");
    m_Rows = new QTreeWidget(this);
    m_Rows->setRootIsDecorated(false);
    m_Rows->setHeaderLabels({"Filename", "Status"});
    m_Rows->header()->resizeSection(0, 300);
    m_Rows->header()->resizeSection(1, 100);
    for (int i = 0; i < m_List.GetSize(); i++) {
        const QString& path = m_List[i];
        // Empty entries count as unused, not as missing.
        if (path.isEmpty() || QFileInfo::exists(path)) continue;
        // Grows in step with the rows, so a row number is also an index here. If only entries 1
        // and 3 are missing, the array is {1, 3} and Replace(1, path) writes entry 3. Sorting or
        // removing rows would break this link.
        m_RowEntry.Add(i);
        new QTreeWidgetItem(m_Rows, {QFileInfo(path).fileName(), kMissing});
    }
    if (m_Rows->topLevelItemCount()) m_Rows->setCurrentItem(m_Rows->topLevelItem(0));

    m_Browse = new QPushButton("Browse...", this);
    auto* searchFolder = new QPushButton("Search Folder...", this);
    auto* searchAll = new QPushButton("Search All", this);
    connect(m_Browse, &QPushButton::clicked, this, &CReplaceFilesDlg::OnBrowse);
    connect(searchFolder, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, "Search Folder");
        if (!folder.isEmpty()) Search(folder);
    });
    connect(searchAll, &QPushButton::clicked, this, [this] { Search({}); });
    connect(m_Rows, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { m_Browse->setEnabled(item != nullptr); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(m_Browse), static_cast<QWidget*>(searchFolder),
                       static_cast<QWidget*>(searchAll)})
        side->addWidget(w);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_Rows, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

int CReplaceFilesDlg::GetRowCount() const
{
    return m_RowEntry.GetSize();
}

bool CReplaceFilesDlg::IsPending(int row) const
{
    // The status text is the only record of a row's state, so a change to how it is shown also
    // changes this test.
    return m_Rows->topLevelItem(row)->text(1) == kMissing;
}

void CReplaceFilesDlg::Replace(int row, const QString& path)
{
    // Changes the caller's list at once, without waiting for OK.
    m_List[m_RowEntry[row]] = path;
    m_Rows->topLevelItem(row)->setText(1, kReplaced);
}

void CReplaceFilesDlg::OnBrowse()
{
    // The index is -1 when there is no current row.
    const int row = m_Rows->indexOfTopLevelItem(m_Rows->currentItem());
    if (row < 0) return;
    const QString path = QFileDialog::getOpenFileName(this, "Browse", {},
                                                      "Freeframe Plugin Files (*.so);;All Files (*)");
    if (!path.isEmpty() && QFileInfo::exists(path)) Replace(row, path);
}

bool CReplaceFilesDlg::Search(const QString& folder)
{
    std::set<QString> names;
    for (int row = 0; row < GetRowCount(); row++)
        if (IsPending(row)) names.insert(m_Rows->topLevelItem(row)->text(0));
    if (names.empty()) return true;
    // Returns whether rows of other names are still missing. With a.so and b.so missing, finding
    // A.SO replaces the first row and returns true; finding b.so then returns false. The names are
    // compared without regard to case, and rows already replaced are left alone.
    auto found = [this](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        bool pending = false;
        for (int row = 0; row < GetRowCount(); row++) {
            if (!IsPending(row)) continue;
            if (m_Rows->topLevelItem(row)->text(0).compare(name, Qt::CaseInsensitive) == 0)
                Replace(row, path);
            else
                pending = true;
        }
        return pending;
    };
    CFileSearchDlg dlg(folder, names, found, this);
    return dlg.exec() == QDialog::Accepted;
}
