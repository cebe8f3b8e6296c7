#pragma once
// A row view whose rows can be reordered by dragging: a press on a row's
// caption begins a drag, which starts once the pointer has moved more than
// 2 pixels up or down. Over the rows the pointer shows that a drop is
// possible; near the header or below the view the rows scroll. Releasing
// over a row other than the dragged one reports the move through OnDrop;
// below the last row the target is the last row. A drag also ends without
// a drop when the view hides or the button was released elsewhere.
#include <QTimer>

#include "views/RowDrag.h"
#include "views/RowView.h"

class CDragRowView : public CRowView {
    Q_OBJECT
public:
    using DRAG_STATE = CRowDrag::DRAG_STATE;
    using enum CRowDrag::DRAG_STATE;
    static constexpr int DRAG_START = CRowDrag::DRAG_START;
    static constexpr int AUTO_SCROLL_PERIOD = 50;  // ms

    explicit CDragRowView(const QString& name, QWidget* parent = nullptr);
    ~CDragRowView() override;

    // Called when the user presses a row's caption, at a global point.
    void BeginDrag(int row, const QPoint& globalPos);
    // Ends a drag without a drop (the Esc command).
    void CancelDrag();

    DRAG_STATE GetDragState() const { return m_Drag.GetState(); }
    int GetAutoScrollStep() const { return m_ScrollDelta; }

protected:
    // A row was dropped on another; the base does nothing.
    virtual void OnDrop(int srcRow, int dstRow);

    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void EndDrag();
    bool IsOverForm(const QPoint& pos) const;
    // The drop target under a point in the view's coordinates, or -1.
    int DropTarget(const QPoint& pos) const;
    void UpdateAutoScroll(const QPoint& pos);
    void OnAutoScroll();

    CRowDrag m_Drag{this};
    int m_ScrollDelta = 0;
    QTimer m_ScrollTimer;
};
