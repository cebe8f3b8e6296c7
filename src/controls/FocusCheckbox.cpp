/*
 * Draws the check box in two passes, first the control without its focus mark, then a focus frame
 * round the whole widget.
 */
#include "controls/FocusCheckbox.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

CFocusCheckbox::CFocusCheckbox(QWidget* parent) : QCheckBox(parent) {}

void CFocusCheckbox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const bool focus = opt.state & QStyle::State_HasFocus;
    // Left set, this flag could have the style draw its own focus mark as well.
    opt.state &= ~QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_CheckBox, opt);
    if (!focus) return;
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.backgroundColor = palette().color(QPalette::Button);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}
