#include "settings/ToolDlg.h"

void CToolDlg::ShowWithOwner()
{
    m_SkipPlacement = isMinimized();
    show();
    m_SkipPlacement = false;
}

void CToolDlg::showEvent(QShowEvent* e)
{
    m_IsShown = true;
    CPersistDlg::showEvent(e);
}

void CToolDlg::hideEvent(QHideEvent* e)
{
    // A minimised window is still a shown one.
    if (!isMinimized()) m_IsShown = false;
    CPersistDlg::hideEvent(e);
}
