#pragma once
// A tool window (job control, playlist, record status): a persistent dialog
// that keeps a shown flag, which the main window stores in "ShowToolDlg".
#include "settings/PersistDlg.h"

class CToolDlg : public CPersistDlg {
    Q_OBJECT
public:
    using CPersistDlg::CPersistDlg;

    bool IsShown() const { return m_IsShown; }
    // Shown because the owner was restored while this window was minimised:
    // its placement is left alone.
    void ShowWithOwner();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool m_IsShown = false;
};
