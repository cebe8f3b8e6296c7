/*
 * Wraps a content widget in a scroll area and exposes its scroll position as a point.
 */
#include "views/RowForm.h"

#include <QScrollBar>

CRowForm::CRowForm(QWidget* parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Button);
    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Button);
    content->setAutoFillBackground(true);
    content->resize(0, 0);
    // The scroll area now owns the content and, not being set resizable, leaves its size to
    // SetScrollSize, starting from empty.
    setWidget(content);
}

void CRowForm::SetScrollSize(const QSize& size)
{
    widget()->resize(size);
}

QPoint CRowForm::GetScrollPos() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CRowForm::SetScrollPos(const QPoint& pos)
{
    // The scroll bars clamp to their ranges.
    horizontalScrollBar()->setValue(pos.x());
    verticalScrollBar()->setValue(pos.y());
}
