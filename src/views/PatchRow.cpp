/*
 * Lays out a patch row, reports presses on it and draws its part of the frame round a stage.
 * SetInput supplies the slot for the signal and the input position that decides which edges are
 * drawn.
 */
#include "views/PatchRow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

const CRowTemplate kTemplate{
    {260, 24},
    {
        {CRowTemplate::CHECK, CPatchRow::IDC_ENABLE, {4, 4, 16, 16}},
        {CRowTemplate::STATIC, CPatchRow::IDC_CAPTION, {26, 4, 100, 16}},
        {CRowTemplate::LIST, CPatchRow::IDC_SOURCE, {132, 2, 120, 20}},
    },
};

}  // namespace

const CRowTemplate& CPatchRow::GetTemplate()
{
    return kTemplate;
}

CPatchRow::CPatchRow(QWidget* parent) : CRowDlg(kTemplate, parent) {}

void CPatchRow::SetInput(int slot, int numInputs, int input)
{
    m_Slot = slot;
    m_NumInputs = numInputs;
    m_Input = input;
    update();
}

void CPatchRow::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    // Emitted for any mouse button and before the base class starts a drag, so the slot is
    // selected first.
    emit Pressed(m_Slot);
    CRowDlg::mousePressEvent(e);  // begins the row drag
}

void CPatchRow::paintEvent(QPaintEvent* e)
{
    CRowDlg::paintEvent(e);
    // A raised edge round the stage: the rows of a stage's inputs form one block.
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // With three inputs, row 0 draws the top edge, row 1 only the sides and row 2 the bottom; a
    // single input draws all four.
    const bool first = m_Input == 0, last = m_Input == m_NumInputs - 1;
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.bottomLeft());
    if (first) p.drawLine(r.topLeft(), r.topRight());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topRight(), r.bottomRight());
    if (last) p.drawLine(r.bottomLeft(), r.bottomRight());
}
