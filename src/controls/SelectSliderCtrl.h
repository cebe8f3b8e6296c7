#pragma once
// An edit-linked slider whose selection shows a range, drawn as a band on
// the groove and edited with the right mouse button: a drag in the groove
// selects, a click moves the nearer end of the selection to it (or, without
// one, selects from the thumb to it), Ctrl + drag moves the selection
// without changing its width, and a click off the groove clears it.
// Selections are normalised against the slider's range.
#include "controls/EditSliderCtrl.h"

class CSelectSliderCtrl : public CEditSliderCtrl {
    Q_OBJECT
public:
    enum {                // SelectionNotify codes
        SSN_BUTTON_DOWN,  // the right button went down; off the groove, the selection was cleared
        SSN_SELECTION,    // the selection was dragged out or cleared
        SSN_SET_START,    // a click set the start
        SSN_SET_END,      // a click set the end
        SSN_MOVE,         // the selection was moved
    };

    explicit CSelectSliderCtrl(QWidget* parent = nullptr);

    // Positions; both -1 clear.
    void SetSelection(int start, int end);
    // Fractions of the range; both -1 clear.
    void SetNormSelection(double start, double end);
    // (-1, -1) without a selection.
    void GetNormSelection(double& start, double& end) const;
    void ClearSelection();
    bool HasSelection() const { return m_HasSel; }
    int GetSelStart() const { return m_SelStart; }
    int GetSelEnd() const { return m_SelEnd; }

signals:
    void SelectionNotify(int code);

protected:
    void OnScroll(int code) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    enum { DRAG_THRESHOLD = 3 };  // positions the pointer moves before a click becomes a drag

    void MoveTo(int x);
    void ChangeSelection(int code);
    int PosToX(int pos) const;

    bool m_HasSel = false;
    int m_SelStart = -1;
    int m_SelEnd = -1;
    bool m_Selecting = false;
    int m_Anchor = 0;
    bool m_Dragged = false;
    bool m_Moving = false;
    int m_MoveWidth = 0;
};
