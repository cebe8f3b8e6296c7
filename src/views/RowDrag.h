#pragma once
// The gesture that reorders rows by dragging, for any widget that shows rows:
// a press on a row arms it, a move of more than DRAG_START pixels up or down
// starts it, and from then on the cursor says whether a drop can go where
// the pointer is. The owner holds the mouse from the press to the end, so
// that the release comes back to it wherever it happens; the owner finds
// the drop target and makes the move.
#include <QPoint>

class QWidget;

class CRowDrag {
public:
    enum DRAG_STATE {
        DRAG_IDLE,
        DRAG_PRESSED,  // waiting for the pointer to move
        DRAG_DRAGGING,
    };
    static constexpr int DRAG_START = 2;  // pixels, vertical

    explicit CRowDrag(QWidget* owner) : m_Owner(owner) {}
    ~CRowDrag() { End(); }
    CRowDrag(const CRowDrag&) = delete;
    CRowDrag& operator=(const CRowDrag&) = delete;

    // A press on the row at a point in the owner's coordinates.
    void Begin(int row, const QPoint& pos);
    // A move with the button down, in the owner's coordinates; true while
    // a drag is under way, which starts once the pointer went far enough.
    bool Move(const QPoint& pos);
    // While dragging, the cursor's answer to whether a drop can go here.
    void ShowCanDrop(bool can);
    // Lets go of the mouse and the cursor; the state is idle again.
    void End();

    DRAG_STATE GetState() const { return m_State; }
    int GetRow() const { return m_Row; }

private:
    QWidget* m_Owner;
    DRAG_STATE m_State = DRAG_IDLE;
    int m_Row = -1;
    QPoint m_Start;
};
