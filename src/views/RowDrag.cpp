/*
 * Tracks a row drag and pairs what it takes, the mouse grab and the override cursor, with their
 * release in End.
 */
#include "views/RowDrag.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QWidget>

void CRowDrag::Begin(int row, const QPoint& pos)
{
    // Releases a drag still under way, so its override cursor is not left behind.
    End();
    m_Owner->grabMouse();
    m_Owner->setMouseTracking(true);  // to see moves without the button
    m_Row = row;
    m_Start = pos;
    m_State = DRAG_PRESSED;
}

bool CRowDrag::Move(const QPoint& pos)
{
    if (m_State == DRAG_PRESSED && std::abs(pos.y() - m_Start.y()) > DRAG_START) {
        m_State = DRAG_DRAGGING;
        QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    }
    return m_State == DRAG_DRAGGING;
}

void CRowDrag::ShowCanDrop(bool can)
{
    if (m_State == DRAG_DRAGGING) QGuiApplication::changeOverrideCursor(can ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void CRowDrag::End()
{
    if (m_State == DRAG_IDLE) return;
    m_Owner->releaseMouse();
    m_Owner->setMouseTracking(false);
    // Only a started drag has pushed a cursor; one merely pressed has none to restore.
    if (m_State == DRAG_DRAGGING) QGuiApplication::restoreOverrideCursor();
    m_State = DRAG_IDLE;
}
