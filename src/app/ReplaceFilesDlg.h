#pragma once
// "Replace Files": one row per missing path with its file name and status;
// a row is replaced by browsing for a file or by searching a folder or every
// local file system for its file name. One found file replaces every
// pending row of that name.
#include <QDialog>

#include "platform/ArrayEx.h"

class QTreeWidget;
class QPushButton;

class CReplaceFilesDlg : public QDialog {
    Q_OBJECT
public:
    // list: the paths; the missing ones get rows and are replaced in place.
    CReplaceFilesDlg(CArrayEx<QString>& list, QWidget* parent);

    // Searches folder (every file system when empty) for the pending rows;
    // false when the user cancelled the search.
    bool Search(const QString& folder);
    // The row of a list entry has been given a path.
    void Replace(int row, const QString& path);
    int GetRowCount() const;
    bool IsPending(int row) const;

private:
    void OnBrowse();

    CArrayEx<QString>& m_List;
    CArrayEx<int> m_RowEntry;  // list index of each row
    QTreeWidget* m_Rows;
    QPushButton* m_Browse;
};
