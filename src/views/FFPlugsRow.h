#pragma once
// One parameter row of the parameter view: the name, a slider linked to the
// value edit (positions 0 to 100 for values 0 to 1) whose selection shows
// the modulation range, the modulation switch, the waveform, and the
// modulation frequency and pulse width. Fill shows a parameter without
// telling anyone; every change the user makes is reported by Edit with the
// id of the control that changed.
#include "document/FFPlugInfo.h"
#include "views/RowDlg.h"

class CSelectSliderCtrl;
class CNumEdit;

class CFFPlugsRow : public CRowDlg {
    Q_OBJECT
public:
    enum {
        IDC_MOD_ENABLE = 1011,
        IDC_MOD_FREQ = 1012,
        IDC_MOD_FREQ_SPIN = 1013,
        IDC_MOD_PW = 1014,
        IDC_MOD_PW_SPIN = 1015,
        IDC_MOD_WAVE = 1016,
        IDC_VALUE = 1017,
        IDC_NAME = 1018,
        IDC_SLIDER = 1019,
        IDC_VALUE_SPIN = 1020,
    };
    static constexpr int WAVEFORMS = 8;
    // Row template 129 with the program's own controls.
    static const CRowTemplate& GetTemplate();

    explicit CFFPlugsRow(QWidget* parent = nullptr);

    void Fill(const std::string& name, const CFFPlugInfo::tagFFPARM_INFO& info);
    // Moves the slider and the value edit, as modulation does.
    void ShowValue(float value);
    CSelectSliderCtrl* GetSlider() const;
    CNumEdit* GetEdit(int id) const;
    // (-1, -1) when the row has no range.
    void GetRange(float& start, float& end) const;
    bool HasRange() const;
    // Shows the range on the slider; a start below 0 removes it.
    void ShowRange(float start, float end);

signals:
    void Edit(int row, int ctrlId);
};
