#pragma once
// The parameter row as the tests and the benchmark build it: seven columns
// (name, slider, value with spin button, modulation switch, waveform,
// frequency and pulse width with spin buttons), and a drag row view of such
// rows that records what it is asked.
#include <climits>
#include <utility>
#include <vector>

#include <QLabel>

#include "platform/StringTable.h"
#include "views/DragRowView.h"
#include "views/RowDlg.h"
#include "views/RowForm.h"

enum {
    IDC_MOD = 1011,
    IDC_FREQ = 1012,
    IDC_FREQ_SPIN = 1013,
    IDC_PW = 1014,
    IDC_PW_SPIN = 1015,
    IDC_WAVE = 1016,
    IDC_VALUE = 1017,
    IDC_NAME = 1018,
    IDC_SLIDER = 1019,
    IDC_VALUE_SPIN = 1020,
};

inline const CRowTemplate kParmRow{
    {556, 24},
    {
        {CRowTemplate::STATIC, IDC_NAME, {4, 4, 90, 16}},
        {CRowTemplate::SLIDER, IDC_SLIDER, {100, 2, 120, 20}},
        {CRowTemplate::EDIT, IDC_VALUE, {226, 2, 50, 20}},
        {CRowTemplate::SPIN, IDC_VALUE_SPIN, {276, 2, 16, 20}},
        {CRowTemplate::CHECK, IDC_MOD, {298, 4, 20, 16}},
        {CRowTemplate::LIST, IDC_WAVE, {324, 2, 80, 20}},
        {CRowTemplate::EDIT, IDC_FREQ, {410, 2, 50, 20}},
        {CRowTemplate::SPIN, IDC_FREQ_SPIN, {460, 2, 16, 20}},
        {CRowTemplate::EDIT, IDC_PW, {482, 2, 50, 20}},
        {CRowTemplate::SPIN, IDC_PW_SPIN, {532, 2, 16, 20}},
    },
};

// Titles from the string table; any texts do.
inline const CRowView::tagCOLINFO kParmCols[] = {
    {IDC_NAME, IDS_READY},     {IDC_SLIDER, IDS_UNTITLED}, {IDC_VALUE, IDS_TITLE_OPEN}, {IDC_MOD, 0},
    {IDC_WAVE, IDS_BAR_PATCH}, {IDC_FREQ, IDS_BAR_MASTER}, {IDC_PW, IDS_BAR_GRAPH},
};

class CTestRowView : public CDragRowView {
public:
    using CDragRowView::CDragRowView;

    std::vector<std::pair<int, int>> Drops;
    std::vector<int> Updated;
    int Creatable = INT_MAX;  // CreateRow fails from this row on

protected:
    CRowDlg* CreateRow(int row) override
    {
        if (row >= Creatable) return nullptr;
        auto* r = new CRowDlg(kParmRow);
        r->GetCtrl<QLabel>(IDC_NAME)->setText(QString("Parameter %1:").arg(row));
        return r;
    }
    void UpdateRow(int row) override { Updated.push_back(row); }
    void OnDrop(int src, int dst) override { Drops.emplace_back(src, dst); }
};
