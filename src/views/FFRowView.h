#pragma once
// The parameter rows of the parameter view: one CFFPlugsRow per parameter
// of the selected slot's plugin, made and filled through the view.
#include "views/RowView.h"

class CVantorView;

class CFFRowView : public CRowView {
    Q_OBJECT
public:
    explicit CFFRowView(CVantorView& view, QWidget* parent = nullptr);

protected:
    CRowDlg* CreateRow(int row) override;
    void UpdateRow(int row) override;

private:
    CVantorView& m_View;
};
