#pragma once
// One row of a row view: a widget holding the controls of a row template,
// placed as the template says. Every row class of the program derives it.
// A left button press that reaches the row itself (its background or a text
// that does not take the press) starts a row drag in a drag row view.
#include <QWidget>
#include <vector>

#include "views/RowTemplate.h"

class CRowView;

class CRowDlg : public QWidget {
    Q_OBJECT
public:
    explicit CRowDlg(const CRowTemplate& tpl, QWidget* parent = nullptr);

    int GetRowIndex() const { return m_RowIdx; }
    const CRowTemplate& GetTemplate() const { return m_Template; }
    // The control with this template id, or null.
    QWidget* GetCtrl(int id) const;
    template <class T>
    T* GetCtrl(int id) const
    {
        return qobject_cast<T*>(GetCtrl(id));
    }
    // The control at this index of the template's table.
    QWidget* GetCtrlAt(int index) const { return m_Ctrl[static_cast<size_t>(index)]; }

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    friend class CRowView;  // places the row and sets its index

    const CRowTemplate& m_Template;
    std::vector<QWidget*> m_Ctrl;  // in the template's order
    CRowView* m_View = nullptr;
    int m_RowIdx = 0;
};
