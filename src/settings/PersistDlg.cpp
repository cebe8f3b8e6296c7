#include "settings/PersistDlg.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "settings/Persist.h"

CPersistDlg::CPersistDlg(const char* name, QWidget* parent) : QDialog(parent), m_Name(name) {}

CPersistDlg::~CPersistDlg()
{
    if (m_ShownOnce) CPersist::SaveWindowPlacement(CPersist::SETTINGS, this, m_Name.constData());
}

void CPersistDlg::showEvent(QShowEvent* e)
{
    if (!m_SkipPlacement) {
        if (!m_ShownOnce) {
            // Without a sizing border the dialog keeps the size its layout gives it.
            const bool sizable = minimumSize() != maximumSize();
            CPersist::RestoreWindowPlacement(CPersist::SETTINGS, this, m_Name.constData(),
                                             sizable ? 0 : CPersist::RP_KEEP_SIZE);
        }
        KeepReachable();
    }
    m_ShownOnce = true;
    QDialog::showEvent(e);
}

// A top-left corner outside the work area (less a small icon's width on the
// right and a caption's height at the bottom) is moved inside, size kept.
void CPersistDlg::KeepReachable()
{
    const QPoint pos = geometry().topLeft();
    QScreen* const at = QGuiApplication::screenAt(pos);
    QScreen* screen = at;
    if (!screen) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect reach = work.adjusted(0, 0, -icon, -caption);
    if (at && reach.contains(pos)) return;
    QRect r = frameGeometry();
    r.moveTopLeft(pos);
    if (r.right() > work.right()) r.moveRight(work.right());
    if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
    if (r.left() < work.left()) r.moveLeft(work.left());
    if (r.top() < work.top()) r.moveTop(work.top());
    move(r.topLeft());
}
