/*
 * Creates parameter rows and connects their Edit signal straight to the parameter view, which
 * fills them both when made and on update.
 */
#include "views/FFRowView.h"

#include "views/FFPlugsRow.h"
#include "views/VantorView.h"

CFFRowView::CFFRowView(CVantorView& view, QWidget* parent) : CRowView("FFParm", parent), m_View(view) {}

CRowDlg* CFFRowView::CreateRow(int row)
{
    auto* r = new CFFPlugsRow;
    connect(r, &CFFPlugsRow::Edit, &m_View, &CVantorView::OnParmRowEdit);
    m_View.FillRow(*r, row);
    return r;
}

void CFFRowView::UpdateRow(int row)
{
    m_View.FillRow(static_cast<CFFPlugsRow&>(*GetRow(row)), row);
}
