/*
 * Flattens the engine's slots into table rows and turns actions on a row back into edits of its
 * slot. Update rebuilds two lookups: m_Rows gives slot and input for a row, m_FirstRow the first
 * row of a slot. FillRow shows an entry, and the signal handlers, OnDrop and SlotFromPoint use the
 * same tables to get from a row to its slot. The tables must therefore be rebuilt whenever slots
 * or their stages change.
 */
#include "views/PatchView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>

#include "control/MidiEngine.h"
#include "freeframe/FFPluginEx.h"
#include "platform/StringTable.h"
#include "views/PatchRow.h"
#include "views/VantorView.h"

namespace {

const CRowView::tagCOLINFO kCols[] = {
    {CPatchRow::IDC_ENABLE, 0},
    {CPatchRow::IDC_CAPTION, IDS_COL_INPUT},
    {CPatchRow::IDC_SOURCE, IDS_COL_SOURCE},
};

}  // namespace

CPatchView::CPatchView(CVantorView& view, QWidget* parent) : CDragRowView("Patch", parent), m_View(view)
{
    CreateCols(static_cast<int>(std::size(kCols)), kCols, CPatchRow::GetTemplate());
}

void CPatchView::showEvent(QShowEvent* e)
{
    // Qt already counts the widget as visible here, so Update does the work it skips while hidden.
    CDragRowView::showEvent(e);
    Update();
}

void CPatchView::Update()
{
    if (!isVisible()) return;
    const CMidiEngine& engine = m_View.GetEngine();
    m_FirstRow.clear();
    m_Rows.clear();
    // For a stage with two inputs, an empty slot and a stage with one input, m_FirstRow becomes 0,
    // 2, 3 and m_Rows has four entries.
    for (int j = 0; j < engine.GetSlotCount(); j++) {
        m_FirstRow.push_back(static_cast<int>(m_Rows.size()));
        const CFFPluginEx* stage = engine.GetStage(j);
        // A stage without inputs still needs one row for its bypass switch and for dragging.
        const int n = stage ? std::max(1, stage->GetNumInputs()) : 1;
        for (int k = 0; k < n; k++) m_Rows.push_back({j, n, k});
    }
    // m_Rows must be complete by now, as CreateRow and UpdateRow index it.
    SetRowCount(static_cast<int>(m_Rows.size()));
}

CRowDlg* CPatchView::CreateRow(int row)
{
    auto* r = new CPatchRow;
    // The slot is read from the row at the time of the click, because UpdateRow can give the same
    // widget another slot.
    connect(r->GetCtrl<QCheckBox>(CPatchRow::IDC_ENABLE), &QCheckBox::clicked, this, [this, r](bool checked) {
        m_View.Bypass(r->GetSlot(), !checked);
    });
    connect(r->GetCtrl<QComboBox>(CPatchRow::IDC_SOURCE), &QComboBox::activated, this,
            [this, r](int index) { OnSourceChosen(r->GetRowIndex(), index); });
    connect(r, &CPatchRow::Pressed, this, [this](int slot) {
        CMidiEngine& engine = m_View.GetEngine();
        if (slot != engine.GetCurSel()) engine.SetCurSel(slot);
    });
    FillRow(*r, row);
    return r;
}

void CPatchView::UpdateRow(int row)
{
    FillRow(static_cast<CPatchRow&>(*GetRow(row)), row);
}

void CPatchView::FillRow(CPatchRow& row, int index)
{
    CPatchRow* r = &row;
    const tagINPUT_INFO& in = m_Rows[static_cast<size_t>(index)];
    const CMidiEngine& engine = m_View.GetEngine();
    auto* list = r->GetCtrl<QComboBox>(CPatchRow::IDC_SOURCE);
    auto* check = r->GetCtrl<QCheckBox>(CPatchRow::IDC_ENABLE);
    auto* caption = r->GetCtrl<QLabel>(CPatchRow::IDC_CAPTION);
    list->clear();
    const CFFPluginEx* stage = engine.GetStage(in.Slot);
    if (stage) {
        QString text = QString::fromStdString(stage->GetName());
        // Input 0 becomes A and input 1 becomes B; a lone input gets no letter.
        if (in.NumInputs > 1) text += QString(" %1").arg(QChar('A' + in.Input));
        caption->setText(text + ":");
        if (stage->IsSource()) {
            list->addItem(LoadStr(IDS_SOURCE_NONE));
            list->setEnabled(false);
        } else {
            list->addItem(LoadStr(IDS_SOURCE_DEFAULT));
            for (int k = 0; k < engine.GetPluginCount(); k++)
                list->addItem(QString::fromStdString(engine.GetPlugin(k)->GetName()));
            // Entry 0 is the default source, so plugin k is entry k + 1. OnSourceChosen subtracts
            // the 1 again: choosing entry 3 connects plugin 2, and entry 0 passes -1.
            list->setCurrentIndex(stage->GetInputRunIdx(in.Input) + 1);
            list->setEnabled(true);
        }
        check->setChecked(!stage->GetBypass());
        check->setEnabled(true);
        check->setVisible(in.Input == 0);
    } else {
        caption->clear();
        check->setChecked(false);
        check->setEnabled(false);
        // The widget may last have shown a later input, whose switch is hidden.
        check->setVisible(true);
        list->setEnabled(false);
    }
    r->SetInput(in.Slot, in.NumInputs, in.Input);
}

void CPatchView::OnSourceChosen(int row, int index)
{
    const tagINPUT_INFO& in = m_Rows[static_cast<size_t>(row)];
    if (index >= 0 && m_View.GetEngine().GetStage(in.Slot)) m_View.Connect(index - 1, in.Slot, in.Input);
}

void CPatchView::OnDrop(int srcRow, int dstRow)
{
    m_View.Move(m_Rows[static_cast<size_t>(srcRow)].Slot, m_Rows[static_cast<size_t>(dstRow)].Slot);
}

int CPatchView::SlotFromPoint(const QPoint& global) const
{
    const int row = RowFromPoint(mapFromGlobal(global));
    return row >= 0 && row < static_cast<int>(m_Rows.size()) ? m_Rows[static_cast<size_t>(row)].Slot : -1;
}

void CPatchView::SetBypassCheck(int slot, bool bypass)
{
    // Nothing is lost while hidden, since showing the view refills the rows. The bounds checks
    // cover slots not yet in the tables.
    if (!isVisible() || slot < 0 || slot >= static_cast<int>(m_FirstRow.size())) return;
    const int row = m_FirstRow[static_cast<size_t>(slot)];
    // setChecked emits no clicked signal, so this does not call Bypass again.
    if (row < GetRowCount()) GetRow(row)->GetCtrl<QCheckBox>(CPatchRow::IDC_ENABLE)->setChecked(!bypass);
}

void CPatchView::contextMenuEvent(QContextMenuEvent* e)
{
    QPoint global = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        // A menu opened by key has no pointer position to go by; the point left by
        // FixContextMenuPoint both places the menu and picks the slot.
        global = QPoint(-1, -1);
        FixContextMenuPoint(global);
    }
    m_View.ShowSlotMenu(global, SlotFromPoint(global));
}
