/*
 * Adds a selected range to the slider, made with the right button while the left one keeps its
 * usual work. A right press can start one of two gestures, moving the selection (m_Moving) or
 * drawing a new one (m_Selecting); mouse moves update it and the release ends it. Changes end up
 * in SetSelection, which stores and repaints but emits nothing; the mouse handlers send
 * SelectionNotify themselves.
 */
#include "controls/SelectSliderCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>

CSelectSliderCtrl::CSelectSliderCtrl(QWidget* parent) : CEditSliderCtrl(parent) {}

void CSelectSliderCtrl::SetSelection(int start, int end)
{
    // The pair -1, -1 means no selection; a single -1 is kept as a position.
    m_HasSel = !(start == -1 && end == -1);
    m_SelStart = m_HasSel ? start : -1;
    m_SelEnd = m_HasSel ? end : -1;
    update();
}

void CSelectSliderCtrl::SetNormSelection(double start, double end)
{
    if (start == -1 && end == -1) {
        ClearSelection();
        return;
    }
    const double span = maximum() - minimum();
    SetSelection(static_cast<int>(std::lround(minimum() + start * span)),
                 static_cast<int>(std::lround(minimum() + end * span)));
}

void CSelectSliderCtrl::GetNormSelection(double& start, double& end) const
{
    const int span = maximum() - minimum();
    if (!m_HasSel || span == 0) {
        start = end = -1;
        return;
    }
    start = double(m_SelStart - minimum()) / span;
    end = double(m_SelEnd - minimum()) / span;
}

void CSelectSliderCtrl::ClearSelection()
{
    SetSelection(-1, -1);
}

void CSelectSliderCtrl::OnScroll(int code)
{
    // During a right-button gesture the exact value and the linked edit do not follow the thumb.
    if (!m_Selecting && !m_Moving) CEditSliderCtrl::OnScroll(code);
}

void CSelectSliderCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton) {
        CEditSliderCtrl::mousePressEvent(e);
        return;
    }
    e->accept();
    const int x = qRound(e->position().x());
    if ((e->modifiers() & Qt::ControlModifier) && m_HasSel) {
        m_Moving = true;
        m_MoveWidth = m_SelEnd - m_SelStart;
        setCursor(Qt::SizeHorCursor);
        // Centres the selection on the pointer at once, before the mouse moves; this path sends
        // SSN_MOVE and no SSN_BUTTON_DOWN.
        MoveTo(x);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (GetChannelRect().contains(e->position().toPoint())) {
        m_Anchor = PosFromPoint(x);
        m_Selecting = true;
        m_Dragged = false;
    } else {
        ClearSelection();
    }
    emit SelectionNotify(SSN_BUTTON_DOWN);
}

void CSelectSliderCtrl::mouseMoveEvent(QMouseEvent* e)
{
    const int x = qRound(e->position().x());
    if (m_Moving) {
        MoveTo(x);
    } else if (m_Selecting) {
        const int p = PosFromPoint(x);
        // The threshold is in positions, not pixels, and counts only until it is first passed;
        // after that, a drag back towards the anchor still narrows the selection.
        if (!m_Dragged && std::abs(p - m_Anchor) <= DRAG_THRESHOLD) return;
        m_Dragged = true;
        SetSelection(std::min(m_Anchor, p), std::max(m_Anchor, p));
        emit SelectionNotify(SSN_SELECTION);
    } else {
        CEditSliderCtrl::mouseMoveEvent(e);
    }
}

void CSelectSliderCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::RightButton) {
        CEditSliderCtrl::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    if (m_Moving) {
        m_Moving = false;
        unsetCursor();
        return;
    }
    if (!m_Selecting) return;
    int code = SSN_SELECTION;
    if (!m_Dragged) {
        // A click: the nearer end of the selection goes to it.
        const int p = PosFromPoint(qRound(e->position().x()));
        const bool had = m_HasSel;
        // With 20 to 60 selected the midpoint is 40: a click at 30 moves the start, one at 40 or
        // above moves the end. With no selection both ends begin at the slider's value, so a click
        // at 30 with the value at 50 selects 30 to 50.
        int start = had ? m_SelStart : value(), end = had ? m_SelEnd : value();
        const bool lower = p < (start + end) / 2.0;
        (lower ? start : end) = p;
        m_SelStart = start;
        m_SelEnd = end;
        if (had) code = lower ? SSN_SET_START : SSN_SET_END;
    }
    m_Selecting = false;
    m_Dragged = false;
    SetSelection(m_SelStart, m_SelEnd);
    emit SelectionNotify(code);
}

void CSelectSliderCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();  // the right button is the selection's
}

// With a range of 0 to 100 and a width of 30, a pointer at 90 asks for a start of 75 and gets 70,
// so 70 to 100 is selected. The inner max keeps clamp's bounds in order when the selection is
// wider than the range.
void CSelectSliderCtrl::MoveTo(int x)
{
    // The width stays as it was and the selection inside the range.
    const int start =
        std::clamp(PosFromPoint(x) - m_MoveWidth / 2, minimum(), std::max(minimum(), maximum() - m_MoveWidth));
    SetSelection(start, start + m_MoveWidth);
    emit SelectionNotify(SSN_MOVE);
}

int CSelectSliderCtrl::PosToX(int pos) const
{
    const QRect channel = GetChannelRect();
    const int thumb = GetThumbRect().width();
    const int span = maximum() - minimum();
    if (span == 0) return channel.left() + thumb / 2;
    // The reverse of PosFromPoint: the x of the thumb's centre at that position, so the band's
    // ends line up with the thumb.
    return channel.left() + thumb / 2 + (pos - minimum()) * (channel.width() - thumb) / span;
}

void CSelectSliderCtrl::paintEvent(QPaintEvent* e)
{
    if (!m_HasSel) {
        CEditSliderCtrl::paintEvent(e);
        return;
    }
    // The groove and ticks, the band over the groove, then the thumb above it.
    QStylePainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    p.drawComplexControl(QStyle::CC_Slider, opt);
    const QRect groove = GetChannelRect();
    const int band = std::max(2, groove.height() / 2);
    const int x1 = PosToX(std::min(m_SelStart, m_SelEnd)), x2 = PosToX(std::max(m_SelStart, m_SelEnd));
    // At least one pixel wide, so that a selection with equal ends still shows.
    p.fillRect(QRect(x1, groove.center().y() - band / 2, std::max(1, x2 - x1), band),
               palette().color(QPalette::Highlight));
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderHandle;
    p.drawComplexControl(QStyle::CC_Slider, opt);
}
