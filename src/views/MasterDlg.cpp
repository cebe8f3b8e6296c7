/*
 * Keeps the speed slider, its linked edit and the engine's master speed in step. User changes
 * arrive in OnEdit, which records undo and sets the engine; UpdateView carries engine changes back
 * to the controls. The edit is the source of the speed read by GetSpeed.
 */
#include "views/MasterDlg.h"

#include <QHBoxLayout>
#include <QLabel>

#include "control/MidiEngine.h"
#include "controls/EditSliderCtrl.h"
#include "controls/NumEdit.h"
#include "platform/StringTable.h"
#include "undo/UndoManager.h"
#include "views/VantorView.h"

CMasterDlg::CMasterDlg(CMidiEngine& engine, CUndoManager& undo, QWidget* parent)
    : QWidget(parent), m_Engine(engine), m_Undo(undo), m_Label(new QLabel(LoadStr(IDS_MASTER_SPEED_LABEL), this)),
      m_Slider(new CEditSliderCtrl(this)), m_Edit(new CNumEdit(this))
{
    m_Slider->setObjectName("SpeedSlider");
    m_Slider->SetInfo({-100, 100, 10, 100, 0, 0, 0.01, 2}, m_Edit);
    m_Edit->setFixedWidth(m_Edit->fontMetrics().horizontalAdvance("00000.00") + 12);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_Label);
    layout->addWidget(m_Slider, 1);
    layout->addWidget(m_Edit);
    SetSpeed(1);
    connect(m_Edit, &CNumEdit::Changed, this, &CMasterDlg::OnEdit);
}

void CMasterDlg::SetSpeed(double speed)
{
    m_Slider->SetVal(speed);
}

void CMasterDlg::UpdateView()
{
    // Compared as float because the engine is given a float: 0.1 held as a double differs from
    // 0.1f, so a plain comparison would keep overwriting the exact value in the edit.
    if (static_cast<float>(GetSpeed()) != m_Engine.GetMasterSpeed()) SetSpeed(m_Engine.GetMasterSpeed());
}

double CMasterDlg::GetSpeed() const
{
    return m_Edit->GetVal();
}

float CMasterDlg::GetNormSpeed() const
{
    return static_cast<float>((m_Slider->GetNormPos() + 1) * 0.5);
}

void CMasterDlg::SetNormSpeed(float y)
{
    const double speed = CMidiEngine::NormToSpeed(y);
    SetSpeed(speed);
    m_Engine.SetMasterSpeed(static_cast<float>(speed));
}

void CMasterDlg::OnEdit()
{
    // Undo is notified first, while the engine still has the old speed.
    m_Undo.NotifyUndoableEdit(0, CVantorView::UCODE_MASTER_SPEED, CUndoManager::UCF_COALESCE);
    m_Engine.SetMasterSpeed(static_cast<float>(m_Edit->GetVal()));
}
