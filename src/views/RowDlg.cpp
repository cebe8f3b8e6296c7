/*
 * Creates a row's widgets through its template's factory and passes left presses to the view as
 * drag starts. The template is held by reference, so it must outlive the row.
 */
#include "views/RowDlg.h"

#include <QMouseEvent>

#include "views/DragRowView.h"

CRowDlg::CRowDlg(const CRowTemplate& tpl, QWidget* parent) : QWidget(parent), m_Template(tpl)
{
    resize(tpl.Size);
    m_Ctrl.reserve(tpl.Ctrls.size());
    for (const CRowTemplate::tagCTRL& c : tpl.Ctrls) {
        // Pushed in table order, so an index from Find also indexes m_Ctrl.
        QWidget* w = tpl.Factory(c, this);
        w->setGeometry(c.Rect);
        m_Ctrl.push_back(w);
    }
}

QWidget* CRowDlg::GetCtrl(int id) const
{
    const int i = m_Template.Find(id);
    return i < 0 ? nullptr : m_Ctrl[static_cast<size_t>(i)];
}

void CRowDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        if (auto* drag = qobject_cast<CDragRowView*>(m_View)) {
            drag->BeginDrag(m_RowIdx, e->globalPosition().toPoint());
            return;
        }
    QWidget::mousePressEvent(e);
}
