#pragma once
// "Missing Files": offered before a project is applied when files it names
// are not there. The user searches for them, replaces them by hand, goes on
// without them, or cancels. Afterwards every path that still names no file
// is emptied, so its slot loads empty and its clip or video is dropped.
#include <QDialog>

#include "platform/ArrayEx.h"

class CMissingFilesDlg : public QDialog {
    Q_OBJECT
public:
    CMissingFilesDlg(CArrayEx<QString>& list, QWidget* parent);

    // OK without appearing when nothing is missing; Rejected only for a
    // cancel in this dialog or the replace-files dialog.
    int exec() override;

private:
    int RunReplaceDlg(bool searchFirst);
    void EmptyMissing();

    CArrayEx<QString>& m_List;
};
