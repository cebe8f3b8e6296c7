/*
 * Lets the user drag a row to another place with the mouse and hands source and target row to
 * OnDrop, whose body here is empty. BeginDrag arms m_Drag, mouse moves advance it and steer a
 * scroll timer, and the release works out the target. Release, cancelling, hiding and destruction
 * all go through EndDrag, which also stops the timer.
 */
#include "views/DragRowView.h"

#include <QMouseEvent>
#include <QScrollBar>

#include "views/RowDlg.h"
#include "views/RowForm.h"

CDragRowView::CDragRowView(const QString& name, QWidget* parent) : CRowView(name, parent)
{
    m_ScrollTimer.setInterval(AUTO_SCROLL_PERIOD);
    connect(&m_ScrollTimer, &QTimer::timeout, this, &CDragRowView::OnAutoScroll);
}

CDragRowView::~CDragRowView()
{
    EndDrag();
}

void CDragRowView::BeginDrag(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= GetRowCount()) return;
    EndDrag();
    m_Drag.Begin(row, mapFromGlobal(globalPos));
}

void CDragRowView::CancelDrag()
{
    EndDrag();
}

void CDragRowView::EndDrag()
{
    m_ScrollTimer.stop();
    m_ScrollDelta = 0;
    m_Drag.End();
}

void CDragRowView::OnDrop(int, int) {}

void CDragRowView::mouseMoveEvent(QMouseEvent* e)
{
    // The release went elsewhere (a message box took the mouse): the drag
    // is over.
    if (m_Drag.GetState() != DRAG_IDLE && !(e->buttons() & Qt::LeftButton)) return EndDrag();
    const QPoint pos = e->position().toPoint();
    if (!m_Drag.Move(pos)) return CRowView::mouseMoveEvent(e);
    m_Drag.ShowCanDrop(IsOverForm(pos));
    UpdateAutoScroll(pos);
}

void CDragRowView::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_Drag.GetState() == DRAG_IDLE) return CRowView::mouseReleaseEvent(e);
    // State and row are read first, because EndDrag ends the drag they belong to.
    const bool dragging = m_Drag.GetState() == DRAG_DRAGGING;
    const int src = m_Drag.GetRow();
    EndDrag();
    if (!dragging) return;
    const int dst = DropTarget(e->position().toPoint());
    // The number of rows may have shrunk during the drag, so the source is checked again.
    if (dst >= 0 && dst != src && src < GetRowCount()) OnDrop(src, dst);
}

void CDragRowView::hideEvent(QHideEvent* e)
{
    EndDrag();
    CRowView::hideEvent(e);
}

bool CDragRowView::IsOverForm(const QPoint& pos) const
{
    const QWidget* viewport = GetForm()->viewport();
    return viewport->rect().contains(viewport->mapFrom(this, pos));
}

int CDragRowView::DropTarget(const QPoint& pos) const
{
    if (!IsOverForm(pos) || GetRowCount() == 0) return -1;
    const int row = RowFromPoint(pos);
    if (row >= 0) return row;
    // Below the last row counts as the last row; other spots between or beside rows give -1.
    const QPoint p = GetForm()->GetContent()->mapFrom(this, pos);
    return p.y() > GetRow(GetRowCount() - 1)->geometry().bottom() ? GetRowCount() - 1 : -1;
}

// Above the header's bottom line the rows scroll up by the distance from
// it, below the view down by the distance beyond it.
void CDragRowView::UpdateAutoScroll(const QPoint& pos)
{
    // With a height of 300, y = 300 scrolls by 1 per tick and y = 309 by 10.
    if (pos.y() < HEADER_HEIGHT)
        m_ScrollDelta = pos.y() - HEADER_HEIGHT;
    else if (pos.y() >= height())
        m_ScrollDelta = pos.y() - height() + 1;
    else
        m_ScrollDelta = 0;
    // A running timer is not started again, since that would restart its interval and steady mouse
    // movement could keep putting off the tick.
    if (!m_ScrollDelta)
        m_ScrollTimer.stop();
    else if (!m_ScrollTimer.isActive())
        m_ScrollTimer.start();
}

void CDragRowView::OnAutoScroll()
{
    QScrollBar* bar = GetForm()->verticalScrollBar();
    bar->setValue(bar->value() + m_ScrollDelta);
}
