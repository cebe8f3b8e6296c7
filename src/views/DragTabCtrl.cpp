/*
 * Runs a tab drag as three states: a left press on a tab arms it, a long enough move activates it,
 * and a left release ends it with TabDrop. Each mouse handler lets the base class act first, and
 * every ending goes through CancelDrag, which resets the state.
 */
#include "views/DragTabCtrl.h"

#include <QApplication>
#include <QMouseEvent>

CDragTabCtrl::CDragTabCtrl(QWidget* parent) : CTabCtrlEx(parent) {}

void CDragTabCtrl::CancelDrag()
{
    if (m_State == DRAG_ACTIVE) unsetCursor();
    m_State = DRAG_IDLE;
    m_Source = -1;
}

void CDragTabCtrl::mousePressEvent(QMouseEvent* e)
{
    CTabCtrlEx::mousePressEvent(e);  // selects the tab
    if (e->button() != Qt::LeftButton) return;
    m_Source = tabAt(e->position().toPoint());
    m_State = m_Source >= 0 ? DRAG_PRESSED : DRAG_IDLE;
    m_Start = e->position().toPoint();
}

void CDragTabCtrl::mouseMoveEvent(QMouseEvent* e)
{
    CTabCtrlEx::mouseMoveEvent(e);
    if (m_State == DRAG_PRESSED &&
        (e->position().toPoint() - m_Start).manhattanLength() >= QApplication::startDragDistance()) {
        m_State = DRAG_ACTIVE;
        setCursor(Qt::DragMoveCursor);
    }
}

void CDragTabCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    CTabCtrlEx::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const bool drop = m_State == DRAG_ACTIVE;
    const int source = m_Source;
    // CancelDrag clears m_State and m_Source, hence the copies above; resetting before the signal
    // lets its receivers see IsDragging() as false.
    CancelDrag();
    if (drop) emit TabDrop(source, tabAt(e->position().toPoint()));
}

void CDragTabCtrl::hideEvent(QHideEvent* e)
{
    CancelDrag();
    CTabCtrlEx::hideEvent(e);
}
