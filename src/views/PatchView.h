#pragma once
// The patch bar's table: one row per input of every slot's stage, in slot
// order (one row for an empty slot). Unticking a row's switch bypasses the
// stage, choosing a source connects the input, and dragging a row's caption
// to another row moves the stage to that row's slot; all through the
// parameter view's edits, with their undo. Pressing a row selects its slot.
// While hidden it is not updated; showing it rebuilds the rows.
#include <vector>

#include "views/DragRowView.h"

class CPatchRow;
class CVantorView;

class CPatchView : public CDragRowView {
    Q_OBJECT
public:
    struct tagINPUT_INFO {
        int Slot;
        int NumInputs;  // of the stage in the slot; 1 for an empty slot
        int Input;
    };

    explicit CPatchView(CVantorView& view, QWidget* parent = nullptr);

    void Update();
    // The slot of the row under a global point, or -1.
    int SlotFromPoint(const QPoint& global) const;
    void SetBypassCheck(int slot, bool bypass);
    int GetFirstRow(int slot) const { return m_FirstRow[static_cast<size_t>(slot)]; }

protected:
    CRowDlg* CreateRow(int row) override;
    void UpdateRow(int row) override;
    void OnDrop(int srcRow, int dstRow) override;
    void showEvent(QShowEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void FillRow(CPatchRow& row, int index);
    void OnSourceChosen(int row, int index);

    CVantorView& m_View;
    std::vector<int> m_FirstRow;
    std::vector<tagINPUT_INFO> m_Rows;
};
