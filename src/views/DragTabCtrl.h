#pragma once
// A tab strip whose tabs are dragged to another tab: the drag starts once
// the pointer has moved a few pixels with the left button down, and ends
// with TabDrop (dragged tab, tab under the pointer or -1) when the button is
// released. Esc (CancelDrag) or losing the mouse ends it without a drop.
#include "views/TabCtrlEx.h"

class CDragTabCtrl : public CTabCtrlEx {
    Q_OBJECT
public:
    explicit CDragTabCtrl(QWidget* parent = nullptr);
    bool IsDragging() const { return m_State == DRAG_ACTIVE; }
    void CancelDrag();

signals:
    void TabDrop(int dragged, int target);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    enum { DRAG_IDLE, DRAG_PRESSED, DRAG_ACTIVE };
    int m_State = DRAG_IDLE;
    int m_Source = -1;
    QPoint m_Start;
};
