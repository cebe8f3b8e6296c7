#include "views/TabCtrlEx.h"

#include <QAbstractButton>
#include <QWheelEvent>

CTabCtrlEx::CTabCtrlEx(QWidget* parent) : QTabBar(parent)
{
    setUsesScrollButtons(true);
    setExpanding(false);
}

QAbstractButton* CTabCtrlEx::ScrollButton(bool left) const
{
    auto* b = findChild<QAbstractButton*>(left ? "ScrollLeftButton" : "ScrollRightButton");
    return b && b->isVisible() ? b : nullptr;
}

void CTabCtrlEx::ScrollToStart()
{
    // The arrow disables itself at the end of the strip; one step per tab at most.
    QAbstractButton* b = ScrollButton(true);
    for (int i = 0; b && b->isEnabled() && i < count(); i++) b->click();
}

void CTabCtrlEx::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y() ? e->angleDelta().y() : e->angleDelta().x();
    if (QAbstractButton* b = dy ? ScrollButton(dy > 0) : nullptr)
        if (b->isEnabled()) b->click();
    e->accept();
}
