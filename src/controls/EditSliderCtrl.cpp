/*
 * Keeps an exact value beside the slider's whole position and passes changes to the linked edit
 * and back. A slider move goes through OnScroll to the edit; an edit change comes back through
 * OnEditChanged, which places the thumb with setValue and so starts no new action.
 */
#include "controls/EditSliderCtrl.h"

#include <algorithm>
#include <cmath>

#include "controls/NumEdit.h"

CEditSliderCtrl::CEditSliderCtrl(QWidget* parent) : CClickSliderCtrl(parent) {}

void CEditSliderCtrl::SetInfo(const INFO& info, CNumEdit* edit)
{
    // The link comes first so that a new edit gets the scale and precision below; a null edit
    // keeps the present one.
    if (edit) SetEdit(edit);
    setRange(info.RangeMin, info.RangeMax);
    m_LogBase = info.LogBase;
    m_Scale = info.Scale;
    SetDefaultPos(info.DefaultPos);
    SetTicks(info.TickCount);
    if (m_Edit) {
        m_Edit->SetScale(info.EditScale);
        m_Edit->SetPrecision(info.EditPrecision);
    }
}

void CEditSliderCtrl::SetEdit(CNumEdit* edit)
{
    // An old edit that another slider has since taken keeps its new link.
    if (m_Edit && m_Edit->GetSlider() == this) m_Edit->SetSlider(nullptr);
    m_Edit = edit;
    if (edit) edit->SetSlider(this);
}

CNumEdit* CEditSliderCtrl::GetEdit() const
{
    return m_Edit;
}

void CEditSliderCtrl::SetVal(double val)
{
    m_Val = val;
    SetPosFromVal();
    if (m_Edit) m_Edit->SetVal(val, 0);
}

void CEditSliderCtrl::SetNormPos(double pos)
{
    SetVal(PosToVal(minimum() + (maximum() - minimum()) * pos));
}

double CEditSliderCtrl::GetNormPos() const
{
    const int span = maximum() - minimum();
    return span ? (ValToPos(m_Val) - minimum()) / span : 0;
}

double CEditSliderCtrl::ValToPos(double val) const
{
    // With base 10 and scale 100, the value 1000 maps to 100 * 3 = 300, and PosToVal(300) gives
    // 10^3 again.
    return m_LogBase == 0 ? m_Scale * val : m_Scale * std::log(val) / std::log(m_LogBase);
}

double CEditSliderCtrl::PosToVal(double pos) const
{
    return m_LogBase == 0 ? pos / m_Scale : std::pow(m_LogBase, pos / m_Scale);
}

void CEditSliderCtrl::OnEditChanged()
{
    m_Val = m_Edit->GetVal();
    SetPosFromVal();
}

void CEditSliderCtrl::OnScroll(int code)
{
    (void)code;
    const double v = PosToVal(sliderPosition());
    if (v == m_Val) return;
    m_Val = v;
    if (m_Edit) m_Edit->SetVal(v, CNumEdit::NOTIFY_PARENT);
}

void CEditSliderCtrl::SetPosFromVal()
{
    // A value off the mapping (nothing, on a logarithmic slider) puts the
    // thumb at the nearer end.
    const double pos = ValToPos(m_Val);
    // A negative value's logarithm is NaN, which clamp would let through to lround; zero gives an
    // infinity, which clamp handles.
    if (std::isnan(pos))
        setValue(minimum());
    else
        setValue(static_cast<int>(std::lround(std::clamp<double>(pos, minimum(), maximum()))));
}
