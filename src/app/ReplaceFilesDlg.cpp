/*
 * Shows a row for each list entry whose path is missing and writes a chosen or found path straight
 * back into the caller's list. The constructor fixes the rows, and m_RowEntry maps each row to its
 * list index, so both must keep the same order. The status text in column 1 is the only record of
 * whether a row is still pending. Browsing and searching both end in Replace, which updates the
 * list entry and the status together.
 */
#include "app/ReplaceFilesDlg.h"

#include <set>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/FileSearchDlg.h"
#include "document/MissingFiles.h"
#include "platform/StringTable.h"

// m_List is a reference, so the caller's list must outlive the dialog.
CReplaceFilesDlg::CReplaceFilesDlg(CArrayEx<QString>& list, QWidget* parent) : QDialog(parent), m_List(list)
{
    setWindowTitle(LoadStr(IDS_REPLACE_FILES_TITLE));
    m_Rows = new QTreeWidget(this);
    m_Rows->setRootIsDecorated(false);
    m_Rows->setHeaderLabels({LoadStr(IDS_COLUMN_FILENAME), LoadStr(IDS_COLUMN_STATUS)});
    m_Rows->header()->resizeSection(0, 300);
    m_Rows->header()->resizeSection(1, 100);
    // Never narrower than its columns, with room for a scroll bar.
    m_Rows->setMinimumWidth(m_Rows->header()->length() + 2 * m_Rows->frameWidth() +
                            m_Rows->verticalScrollBar()->sizeHint().width());
    for (int i = 0; i < m_List.GetSize(); i++) {
        const QString& path = m_List[i];
        if (!IsMissingFile(path.toStdString())) continue;
        // With entries 0 and 2 missing, m_RowEntry becomes {0, 2}: row 1 stands for list entry 2.
        m_RowEntry.Add(i);
        new QTreeWidgetItem(m_Rows, {QFileInfo(path).fileName(), LoadStr(IDS_STATUS_MISSING)});
    }
    if (m_Rows->topLevelItemCount()) m_Rows->setCurrentItem(m_Rows->topLevelItem(0));

    m_Browse = new QPushButton(LoadStr(IDS_BROWSE), this);
    auto* searchFolder = new QPushButton(LoadStr(IDS_SEARCH_FOLDER), this);
    auto* searchAll = new QPushButton(LoadStr(IDS_SEARCH_ALL), this);
    connect(m_Browse, &QPushButton::clicked, this, &CReplaceFilesDlg::OnBrowse);
    // A cancelled folder dialog gives an empty string, which Search takes as every file system, so
    // it must not get through.
    connect(searchFolder, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, LoadStr(IDS_TITLE_SEARCH_FOLDER));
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
    return m_Rows->topLevelItem(row)->text(1) == LoadStr(IDS_STATUS_MISSING);
}

// The list changes here, not when OK is pressed. Column 0 keeps the old file name even if the new
// path ends in another.
void CReplaceFilesDlg::Replace(int row, const QString& path)
{
    m_List[m_RowEntry[row]] = path;
    m_Rows->topLevelItem(row)->setText(1, LoadStr(IDS_STATUS_REPLACED));
}

void CReplaceFilesDlg::OnBrowse()
{
    const int row = m_Rows->indexOfTopLevelItem(m_Rows->currentItem());
    // With no current item the index is -1, as in an empty list.
    if (row < 0) return;
    const QString path = QFileDialog::getOpenFileName(this, LoadStr(IDS_TITLE_BROWSE), {}, LoadStr(IDS_FILTER_PLUGIN));
    if (!path.isEmpty() && QFileInfo::exists(path)) Replace(row, path);
}

bool CReplaceFilesDlg::Search(const QString& folder)
{
    // Rows that share a name put it into the set once.
    std::set<QString> names;
    for (int row = 0; row < GetRowCount(); row++)
        if (IsPending(row)) names.insert(m_Rows->topLevelItem(row)->text(0));
    if (names.empty()) return true;
    // Returns whether a row is still pending after this file. With rows a.so, b.so and A.so,
    // finding /x/a.so replaces the first and third and returns true because of b.so.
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
