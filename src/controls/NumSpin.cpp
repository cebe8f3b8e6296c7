/*
 * Steps a neighbouring edit from mouse presses, a repeat timer and the wheel, all of which end in
 * Spin. A press records the arrow in m_Pressed, which the timer and the painting read until the
 * release sets it back to 0.
 */
#include "controls/NumSpin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include "controls/NumEdit.h"

namespace {

constexpr int REPEAT_DELAY = 300;  // ms before a held arrow repeats
constexpr int REPEAT_PERIOD = 50;

}  // namespace

CNumSpin::CNumSpin(QWidget* parent) : QWidget(parent)
{
    // Taking no focus leaves the edit focused during a click, so its typed text is not committed
    // first; AddSpin reads that text itself.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(&m_Repeat, &QTimer::timeout, this, [this] {
        // The first timeout comes after REPEAT_DELAY; from then on the shorter period applies.
        m_Repeat.setInterval(REPEAT_PERIOD);
        Spin(m_Pressed);
    });
}

CNumEdit* CNumSpin::GetEdit() const
{
    // Null when the widget before this one is not a CNumEdit; Spin then does nothing.
    return qobject_cast<CNumEdit*>(previousInFocusChain());
}

QSize CNumSpin::sizeHint() const
{
    return {style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), 20};
}

QRect CNumSpin::ArrowRect(int dir) const
{
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
    const int half = height() / 2;
    return dir > 0 ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
}

void CNumSpin::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (const int dir : {1, -1}) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = ArrowRect(dir);
        opt.state |= m_Pressed == dir ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
        style()->drawPrimitive(dir > 0 ? QStyle::PE_IndicatorSpinUp : QStyle::PE_IndicatorSpinDown, &opt, &p, this);
    }
}

void CNumSpin::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_Pressed = ArrowRect(1).contains(e->position().toPoint()) ? 1 : -1;
    Spin(m_Pressed);
    m_Repeat.start(REPEAT_DELAY);
    update();
}

void CNumSpin::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    m_Repeat.stop();
    m_Pressed = 0;
    update();
}

void CNumSpin::wheelEvent(QWheelEvent* e)
{
    Spin(e->angleDelta().y() > 0 ? 1 : -1);
    e->accept();
}

void CNumSpin::Spin(int steps)
{
    if (CNumEdit* edit = GetEdit()) edit->AddSpin(steps * m_Delta);
}
