#pragma once
// One row of the patch view: one input of one slot's stage, with the
// switch that bypasses the stage (on the stage's first input only), the
// input's caption and the list of its possible sources. The rows of a stage
// with several inputs are framed as one block.
#include "views/RowDlg.h"

class CPatchRow : public CRowDlg {
    Q_OBJECT
public:
    enum { IDC_ENABLE = 1116, IDC_CAPTION = 1117, IDC_SOURCE = 1118 };
    // Row template 147.
    static const CRowTemplate& GetTemplate();

    explicit CPatchRow(QWidget* parent = nullptr);

    void SetInput(int slot, int numInputs, int input);
    int GetSlot() const { return m_Slot; }
    int GetInput() const { return m_Input; }

signals:
    void Pressed(int slot);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int m_Slot = -1;
    int m_NumInputs = 1;
    int m_Input = 0;
};
