/*
 * Turns mouse, key and wheel input on a horizontal slider into scroll codes for listeners. Keys
 * and the wheel go through triggerAction, whose signal reaches OnAction, which picks the code; a
 * click off the thumb or a Shift+click sets the value itself and calls Notify directly. Notify
 * brings the value up to the thumb, then runs the OnScroll hook, then emits Scroll.
 */
#include "controls/ClickSliderCtrl.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

CClickSliderCtrl::CClickSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // Every user action, by key, wheel or drag, passes through triggerAction.
    connect(this, &QAbstractSlider::actionTriggered, this, &CClickSliderCtrl::OnAction);
}

void CClickSliderCtrl::SetTicks(int count)
{
    // Whole division drops the remainder: a range of 0 to 100 with 5 ticks gives 25, while a range
    // of 0 to 10 with 12 ticks gives 0, and then no ticks are drawn.
    const int interval = count > 1 ? (maximum() - minimum()) / (count - 1) : 0;
    setTickInterval(interval);
    setTickPosition(interval > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
}

QRect CClickSliderCtrl::GetChannelRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

QRect CClickSliderCtrl::GetThumbRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

int CClickSliderCtrl::PosFromPoint(int x) const
{
    const QRect channel = GetChannelRect();
    const int thumb = GetThumbRect().width();
    // The thumb's centre travels the channel less one thumb width. With a range of 0 to 100, a
    // channel 210 wide starting at 0 and a thumb of 10, x = 105 gives 100 * (105 - 5) / 200 = 50.
    // A channel no wider than the thumb leaves no travel, so the minimum is returned before the
    // division.
    const int span = channel.width() - thumb;
    if (span <= 0) return minimum();
    const int pos = minimum() + (maximum() - minimum()) * (x - thumb / 2 - channel.left()) / span;
    return std::clamp(pos, minimum(), maximum());
}

void CClickSliderCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(e);
        return;
    }
    if (e->modifiers() & Qt::ShiftModifier) {
        setValue(m_DefaultPos);
        // setValue raises no actionTriggered, so the jump has to be reported by hand.
        Notify(SB_THUMB_TRACK);
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QPointF at = e->position();
    if (!GetThumbRect().contains(at.toPoint())) {
        setValue(PosFromPoint(qRound(at.x())));
        Notify(SB_THUMB_TRACK);
        // Pressed at the thumb's centre, the press grabs the thumb that is
        // now under the pointer instead of paging towards it.
        const QRect thumb = GetThumbRect();
        at = QPointF(thumb.center().x(), thumb.center().y());
    }
    QMouseEvent press(e->type(), at, e->scenePosition(), e->globalPosition(), e->button(), e->buttons(), e->modifiers(),
                      e->pointingDevice());
    QSlider::mousePressEvent(&press);
    // QSlider handled a copy of the event, so its verdict is carried back to the one Qt goes on
    // delivering.
    e->setAccepted(press.isAccepted());
}

void CClickSliderCtrl::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Up:
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_Down:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_PageUp:
            triggerAction(SliderPageStepAdd);
            break;
        case Qt::Key_PageDown:
            triggerAction(SliderPageStepSub);
            break;
        default:
            QSlider::keyPressEvent(e);
            return;
    }
    e->accept();
}

void CClickSliderCtrl::wheelEvent(QWheelEvent* e)
{
    const QPoint d = e->angleDelta();
    // A wheel that reports only sideways movement still steps the slider. One event is one single
    // step, however large its delta.
    const int delta = d.y() != 0 ? d.y() : d.x();
    triggerAction(delta > 0 ? SliderSingleStepAdd : SliderSingleStepSub);
    e->accept();
}

void CClickSliderCtrl::OnAction(int action)
{
    switch (action) {
        case SliderSingleStepAdd:
            Notify(SB_LINE_UP);
            break;
        case SliderSingleStepSub:
            Notify(SB_LINE_DOWN);
            break;
        case SliderPageStepAdd:
            Notify(SB_PAGE_UP);
            break;
        case SliderPageStepSub:
            Notify(SB_PAGE_DOWN);
            break;
        case SliderToMinimum:
            Notify(SB_TOP);
            break;
        case SliderToMaximum:
            Notify(SB_BOTTOM);
            break;
        case SliderMove:
            Notify(SB_THUMB_TRACK);
            break;
        default:
            break;
    }
}

void CClickSliderCtrl::Notify(int code)
{
    // During an action the value lags the position; listeners read value().
    if (value() != sliderPosition()) setValue(sliderPosition());
    OnScroll(code);
    emit Scroll(code, value());
}
