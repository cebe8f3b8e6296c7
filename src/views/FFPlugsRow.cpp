/*
 * Builds a parameter row from a static template and moves values between its controls and a
 * parameter's record. The constructor links the slider to the value edit, sets ranges and steps,
 * and turns user actions into Edit signals carrying the row index and control id. Fill, ShowValue
 * and ShowRange go the other way, from data to controls. The receiver of Edit reads the new state
 * back from the controls, since the signal carries no value.
 */
#include "views/FFPlugsRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "controls/FocusCheckbox.h"
#include "controls/NumEdit.h"
#include "controls/NumSpin.h"
#include "controls/SelectSliderCtrl.h"
#include "platform/StringTable.h"

namespace {

// Replaces four kinds with the program's own widgets; STATIC and LIST fall through to the standard
// factory. The constructor and Fill depend on these types: the typed GetCtrl returns null when a
// control is of another class.
QWidget* CreateCtrl(const CRowTemplate::tagCTRL& ctrl, QWidget* row)
{
    switch (ctrl.Kind) {
    case CRowTemplate::SLIDER:
        return new CSelectSliderCtrl(row);
    case CRowTemplate::EDIT:
        return new CNumEdit(row);
    case CRowTemplate::SPIN:
        return new CNumSpin(row);
    case CRowTemplate::CHECK:
        return new CFocusCheckbox(row);
    default:
        return CRowTemplate::CreateStdCtrl(ctrl, row);
    }
}

// Each SPIN stands directly after its EDIT because column layout pairs them by that order, and
// their rectangles touch: the value edit covers x 226 to 275 and its spin starts at 276.
const CRowTemplate kTemplate{
    {556, 24},
    {
        {CRowTemplate::STATIC, CFFPlugsRow::IDC_NAME, {4, 4, 90, 16}},
        {CRowTemplate::SLIDER, CFFPlugsRow::IDC_SLIDER, {100, 2, 120, 20}},
        {CRowTemplate::EDIT, CFFPlugsRow::IDC_VALUE, {226, 2, 50, 20}},
        {CRowTemplate::SPIN, CFFPlugsRow::IDC_VALUE_SPIN, {276, 2, 16, 20}},
        {CRowTemplate::CHECK, CFFPlugsRow::IDC_MOD_ENABLE, {300, 4, 16, 16}},
        {CRowTemplate::LIST, CFFPlugsRow::IDC_MOD_WAVE, {324, 2, 80, 20}},
        {CRowTemplate::EDIT, CFFPlugsRow::IDC_MOD_FREQ, {410, 2, 50, 20}},
        {CRowTemplate::SPIN, CFFPlugsRow::IDC_MOD_FREQ_SPIN, {460, 2, 16, 20}},
        {CRowTemplate::EDIT, CFFPlugsRow::IDC_MOD_PW, {482, 2, 50, 20}},
        {CRowTemplate::SPIN, CFFPlugsRow::IDC_MOD_PW_SPIN, {532, 2, 16, 20}},
    },
    CreateCtrl,
};

// The order is the numbering of ModWave: Fill uses that number directly as the list index, so 0
// shows the triangle and 4 the square. Reordering entries would relabel existing parameters.
const int kWaveName[CFFPlugsRow::WAVEFORMS] = {
    IDS_WAVE_TRIANGLE, IDS_WAVE_SINE,   IDS_WAVE_RAMP_UP, IDS_WAVE_RAMP_DOWN,
    IDS_WAVE_SQUARE,   IDS_WAVE_PULSE, IDS_WAVE_RANDOM,  IDS_WAVE_RAND_RAMP,
};

}  // namespace

const CRowTemplate& CFFPlugsRow::GetTemplate()
{
    return kTemplate;
}

CFFPlugsRow::CFFPlugsRow(QWidget* parent) : CRowDlg(kTemplate, parent)
{
    CNumEdit* value = GetEdit(IDC_VALUE);
    GetSlider()->SetInfo({0, 100, 0, 100, 0, 0, 1, -1}, value);
    value->SetRange(0, 1);
    GetEdit(IDC_MOD_FREQ)->SetRange(0, 2147483647);
    GetEdit(IDC_MOD_PW)->SetRange(0, 1);
    GetEdit(IDC_MOD_PW)->SetVal(0.5);
    for (int id : {IDC_VALUE_SPIN, IDC_MOD_FREQ_SPIN, IDC_MOD_PW_SPIN}) GetCtrl<CNumSpin>(id)->SetDelta(0.01);
    auto* wave = GetCtrl<QComboBox>(IDC_MOD_WAVE);
    for (int id : kWaveName) wave->addItem(LoadStr(id));
    // Only what the user does is reported: the edits tell of typing, spinning
    // and their slider, the others of clicks and choices.
    for (int id : {IDC_VALUE, IDC_MOD_FREQ, IDC_MOD_PW})
        connect(GetEdit(id), &CNumEdit::Changed, this, [this, id] { emit Edit(GetRowIndex(), id); });
    // clicked is emitted for user clicks but not for setChecked, so Fill can set the box without
    // causing an Edit; toggled would report both.
    connect(GetCtrl<QCheckBox>(IDC_MOD_ENABLE), &QCheckBox::clicked, this,
            [this] { emit Edit(GetRowIndex(), IDC_MOD_ENABLE); });
    // activated likewise stays quiet when Fill calls setCurrentIndex.
    connect(wave, &QComboBox::activated, this, [this] { emit Edit(GetRowIndex(), IDC_MOD_WAVE); });
    // A press may or may not have cleared the range; the view compares.
    connect(GetSlider(), &CSelectSliderCtrl::SelectionNotify, this, [this] { emit Edit(GetRowIndex(), IDC_SLIDER); });
}

CSelectSliderCtrl* CFFPlugsRow::GetSlider() const
{
    return GetCtrl<CSelectSliderCtrl>(IDC_SLIDER);
}

CNumEdit* CFFPlugsRow::GetEdit(int id) const
{
    return GetCtrl<CNumEdit>(id);
}

void CFFPlugsRow::Fill(const std::string& name, const CFFPlugInfo::tagFFPARM_INFO& info)
{
    GetCtrl<QLabel>(IDC_NAME)->setText(QString::fromStdString(name) + ":");
    ShowValue(info.Value);
    GetCtrl<QCheckBox>(IDC_MOD_ENABLE)->setChecked(info.ModEnable != 0);
    GetCtrl<QComboBox>(IDC_MOD_WAVE)->setCurrentIndex(info.ModWave);
    GetEdit(IDC_MOD_FREQ)->SetVal(info.ModFreq, 0);
    GetEdit(IDC_MOD_PW)->SetVal(info.ModPulseWidth, 0);
    ShowRange(info.RangeStart, info.RangeEnd);
}

void CFFPlugsRow::ShowValue(float value)
{
    // The slider passes the value on to the edit linked to it in the constructor.
    GetSlider()->SetVal(value);  // and the edit, without telling anyone
}

bool CFFPlugsRow::HasRange() const
{
    return GetSlider()->HasSelection();
}

void CFFPlugsRow::GetRange(float& start, float& end) const
{
    double s, e;
    GetSlider()->GetNormSelection(s, e);
    start = static_cast<float>(s);
    end = static_cast<float>(e);
}

void CFFPlugsRow::ShowRange(float start, float end)
{
    // The start alone decides: (-1, -1) clears the selection, while (0.25, 0.75) selects the
    // middle half of the slider.
    if (start < 0)
        GetSlider()->ClearSelection();
    else
        GetSlider()->SetNormSelection(start, end);
}
