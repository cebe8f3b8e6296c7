/*
 * Collects the settings of a recording in a modal dialog and keeps them in m_Info between runs.
 * Run fills the controls from m_Info and the engine's current size and rate, Refresh brings the
 * controls into line after a change, and accept copies them back. The duration is held twice, as
 * seconds and as frames; m_Unit says which of the two the edit shows, and m_DurationChanged says
 * that the pair must be worked out again from the text. Refresh reads the text before it writes
 * it, so typed input is taken in before it is replaced.
 */
#include "views/record/RecordDlg.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controls/NumEdit.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"

namespace {

const char REC_PREFIX[] = "Rec";
const char DURATION_UNIT[] = "RecDurationUnit";

// The combo box lists these in this order and one more entry, Custom, after them. An index equal
// to the array's size, 5 here, therefore means Custom throughout.
const QSize kPresets[] = {{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1024, 768}};
const int kDepths[] = {16, 24, 32};
constexpr int MAX_SIZE = 16384;

// The settings name of a value: "FrameWidth" gives "RecFrameWidth". Callers pass constData() of
// the temporary straight on, which holds just until the end of that call's statement.
QByteArray Key(const char* name)
{
    return QByteArray(REC_PREFIX) + name;
}

}  // namespace

CRecordDlg::CRecordDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(LoadStr(IDS_RECORD_TITLE));
    auto* input = new QGroupBox(LoadStr(IDS_RECORD_INPUT), this);
    auto* inputForm = new QFormLayout(input);
    inputForm->addRow(LoadStr(IDS_RECORD_FRAME_SIZE), m_InputSize = new QLabel(input));
    inputForm->addRow(LoadStr(IDS_RECORD_FRAME_RATE), m_InputRate = new QLabel(input));

    auto* duration = new QGroupBox(LoadStr(IDS_RECORD_DURATION), this);
    auto* durGrid = new QGridLayout(duration);
    m_Duration = new QLineEdit(duration);
    m_Duration->setObjectName("Duration");
    durGrid->addWidget(m_Duration, 0, 0, 1, 3);
    m_UnitGroup = new QButtonGroup(this);
    m_ModeGroup = new QButtonGroup(this);
    const int unitIds[] = {IDS_RECORD_UNIT_TIME, IDS_RECORD_UNIT_FRAMES};
    for (int i = 0; i < 2; i++) {
        auto* b = new QRadioButton(LoadStr(unitIds[i]), duration);
        m_UnitGroup->addButton(b, i);
        durGrid->addWidget(b, 1, i);
    }
    const int modeIds[] = {IDS_RECORD_MODE_CUSTOM, IDS_RECORD_MODE_UNLIMITED, IDS_RECORD_MODE_AVI_LENGTH};
    for (int i = 0; i < 3; i++) {
        auto* b = new QRadioButton(LoadStr(modeIds[i]), duration);
        m_ModeGroup->addButton(b, i);
        durGrid->addWidget(b, 2, i);
    }
    m_ModeGroup->button(MODE_AVI_LENGTH)->setEnabled(false);  // there is no input video to measure

    auto* output = new QGroupBox(LoadStr(IDS_RECORD_OUTPUT), this);
    auto* outGrid = new QGridLayout(output);
    m_UseInputSize = new QCheckBox(LoadStr(IDS_RECORD_USE_INPUT_SIZE), output);
    m_SizePreset = new QComboBox(output);
    m_SizePreset->setObjectName("SizePreset");
    for (const QSize& s : kPresets) m_SizePreset->addItem(QString::asprintf("%d x %d", s.width(), s.height()));
    m_SizePreset->addItem(LoadStr(IDS_RECORD_MODE_CUSTOM));
    m_Width = new QSpinBox(output);
    m_Height = new QSpinBox(output);
    m_Width->setObjectName("Width");
    m_Height->setObjectName("Height");
    for (QSpinBox* s : {m_Width, m_Height}) s->setRange(1, MAX_SIZE);
    m_UseInputRate = new QCheckBox(LoadStr(IDS_RECORD_USE_INPUT_RATE), output);
    m_Rate = new CNumEdit(output);
    m_Rate->setObjectName("Rate");
    m_Rate->SetPrecision(2);
    m_Rate->SetRange(0.4, 1000);
    m_Depth = new QComboBox(output);
    for (const int d : kDepths) m_Depth->addItem(QString::fromStdString(FormatStr(IDS_RECORD_BIT_COUNT, std::to_string(d))));
    outGrid->addWidget(m_UseInputSize, 0, 0, 1, 3);
    outGrid->addWidget(m_SizePreset, 1, 0);
    outGrid->addWidget(m_Width, 1, 1);
    outGrid->addWidget(m_Height, 1, 2);
    outGrid->addWidget(m_UseInputRate, 2, 0, 1, 2);
    outGrid->addWidget(m_Rate, 2, 2);
    outGrid->addWidget(new QLabel(LoadStr(IDS_RECORD_COLOR_DEPTH), output), 3, 0);
    outGrid->addWidget(m_Depth, 3, 1);
    m_QueueJob = new QCheckBox(LoadStr(IDS_RECORD_QUEUE_JOB), this);
    m_QueueJob->setObjectName("QueueJob");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(input), static_cast<QWidget*>(duration), static_cast<QWidget*>(output),
                       static_cast<QWidget*>(m_QueueJob), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);

    // These signals come from the user's clicks and not from setChecked, so Run can set the
    // buttons one by one without a Refresh in a half-filled dialog.
    connect(m_UnitGroup, &QButtonGroup::idClicked, this, &CRecordDlg::OnUnit);
    connect(m_ModeGroup, &QButtonGroup::idClicked, this, &CRecordDlg::Refresh);
    connect(m_UseInputSize, &QCheckBox::clicked, this, &CRecordDlg::Refresh);
    connect(m_UseInputRate, &QCheckBox::clicked, this, [this] {
        m_DurationChanged = true;  // converted again at the new rate
        Refresh();
    });
    connect(m_Rate, &CNumEdit::Changed, this, [this] {
        m_DurationChanged = true;
        Refresh();
    });
    // Typing just marks the text; it is read when editing ends, so a half-typed "1:" is not parsed
    // and rewritten under the user's cursor.
    connect(m_Duration, &QLineEdit::textEdited, this, [this] { m_DurationChanged = true; });
    connect(m_Duration, &QLineEdit::editingFinished, this, &CRecordDlg::Refresh);
    // Sent for a choice by the user, not for the setCurrentIndex in ShowSize. A preset fills both
    // boxes and locks them; Custom keeps the numbers they hold and unlocks them.
    connect(m_SizePreset, &QComboBox::activated, this, [this](int i) {
        if (i < int(std::size(kPresets))) ShowSize(kPresets[i].width(), kPresets[i].height());
        const bool custom = i == int(std::size(kPresets));
        m_Width->setEnabled(custom);
        m_Height->setEnabled(custom);
    });
    ReadSettings();
}

CRecordDlg::~CRecordDlg()
{
    WriteSettings();
}

void CRecordDlg::ReadSettings()
{
    const char* s = CPersist::SETTINGS;
    const tagRECORD_INFO& d = CRecordInfo::m_Defaults;
    m_Info.FrameWidth = CPersist::GetInt(s, Key("FrameWidth").constData(), d.FrameWidth);
    m_Info.FrameHeight = CPersist::GetInt(s, Key("FrameHeight").constData(), d.FrameHeight);
    m_Info.FrameRate = CPersist::ReadFloat(s, Key("FrameRate").constData(), d.FrameRate);
    m_Info.BitCount = CPersist::GetInt(s, Key("BitCount").constData(), d.BitCount);
    m_Info.Duration = CPersist::GetInt(s, Key("Duration").constData(), d.Duration);
    m_Info.FrameCount = CPersist::GetInt(s, Key("FrameCount").constData(), d.FrameCount);
    m_Info.Unlimited = CPersist::GetInt(s, Key("Unlimited").constData(), d.Unlimited) != 0;
    m_Info.UseAviLength = CPersist::GetInt(s, Key("UseAviLength").constData(), d.UseAviLength) != 0;
    m_Info.UseInpFrameSize = CPersist::GetInt(s, Key("UseInpFrameSize").constData(), d.UseInpFrameSize) != 0;
    m_Info.UseInpFrameRate = CPersist::GetInt(s, Key("UseInpFrameRate").constData(), d.UseInpFrameRate) != 0;
    m_Info.QueueJob = CPersist::GetInt(s, Key("QueueJob").constData(), d.QueueJob) != 0;
    // Any stored value but UNIT_FRAMES counts as time, so that m_Unit is an id that has a button
    // in m_UnitGroup when Run looks it up.
    m_Unit = CPersist::GetInt(s, DURATION_UNIT, UNIT_TIME) == UNIT_FRAMES ? UNIT_FRAMES : UNIT_TIME;
}

void CRecordDlg::WriteSettings() const
{
    const char* s = CPersist::SETTINGS;
    CPersist::WriteInt(s, Key("FrameWidth").constData(), m_Info.FrameWidth);
    CPersist::WriteInt(s, Key("FrameHeight").constData(), m_Info.FrameHeight);
    CPersist::WriteFloat(s, Key("FrameRate").constData(), m_Info.FrameRate);
    CPersist::WriteInt(s, Key("BitCount").constData(), m_Info.BitCount);
    CPersist::WriteInt(s, Key("Duration").constData(), m_Info.Duration);
    CPersist::WriteInt(s, Key("FrameCount").constData(), m_Info.FrameCount);
    CPersist::WriteInt(s, Key("Unlimited").constData(), m_Info.Unlimited);
    CPersist::WriteInt(s, Key("UseAviLength").constData(), m_Info.UseAviLength);
    CPersist::WriteInt(s, Key("UseInpFrameSize").constData(), m_Info.UseInpFrameSize);
    CPersist::WriteInt(s, Key("UseInpFrameRate").constData(), m_Info.UseInpFrameRate);
    CPersist::WriteInt(s, Key("QueueJob").constData(), m_Info.QueueJob);
    CPersist::WriteInt(s, DURATION_UNIT, m_Unit);
}

// Sets the controls first and calls Refresh last, since Refresh works from what the controls show.
// The check box for the input size comes before ShowSize, which reads it to decide whether the
// size boxes are open.
int CRecordDlg::Run(int engineWidth, int engineHeight, float engineRate)
{
    m_EngineWidth = engineWidth;
    m_EngineHeight = engineHeight;
    m_EngineRate = engineRate;
    m_InputSize->setText(QString::asprintf("%d x %d", engineWidth, engineHeight));
    m_InputRate->setText(QString::asprintf("%.2f", engineRate));
    m_UnitGroup->button(m_Unit)->setChecked(true);
    m_ModeGroup->button(m_Info.Unlimited ? MODE_UNLIMITED : MODE_CUSTOM)->setChecked(true);
    m_UseInputSize->setChecked(m_Info.UseInpFrameSize);
    m_UseInputRate->setChecked(m_Info.UseInpFrameRate);
    m_Rate->SetVal(m_Info.UseInpFrameRate ? engineRate : m_Info.FrameRate);
    ShowSize(m_Info.FrameWidth, m_Info.FrameHeight);
    int depth = 1;  // 24 bits when the setting matches none
    for (int i = 0; i < int(std::size(kDepths)); i++)
        if (kDepths[i] == m_Info.BitCount) depth = i;
    m_Depth->setCurrentIndex(depth);
    m_QueueJob->setChecked(m_Info.QueueJob);
    // Clears a mark left over from filling the rate or from an earlier run; otherwise Refresh
    // would parse the old text over the stored duration.
    m_DurationChanged = false;
    Refresh();
    return exec();
}

// Takes the engine's rate directly when the box is checked, so that the result is right even
// before Refresh has put that rate in the edit.
float CRecordDlg::GetRate() const
{
    return m_UseInputRate->isChecked() ? m_EngineRate : static_cast<float>(m_Rate->GetVal());
}

// Selects the preset with exactly this size, or Custom when none has it: 640 x 480 selects index
// 2, 641 x 480 index 5. The boxes can be edited just for a custom size that is not tied to the
// input.
void CRecordDlg::ShowSize(int width, int height)
{
    int preset = int(std::size(kPresets));
    for (int i = 0; i < int(std::size(kPresets)); i++)
        if (kPresets[i] == QSize(width, height)) preset = i;
    m_SizePreset->setCurrentIndex(preset);
    m_Width->setValue(width);
    m_Height->setValue(height);
    const bool custom = preset == int(std::size(kPresets)) && !m_UseInputSize->isChecked();
    m_Width->setEnabled(custom);
    m_Height->setEnabled(custom);
}

// Hours are not wrapped: 3723 seconds give "1:02:03" and 360000 give "100:00:00".
QString CRecordDlg::FormatTime(int seconds)
{
    return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Each number moves the total up one place of 60, so "1:02:03" goes 1, 62, 3723, "2 30" gives 150
// and "90" gives 90. Minutes and seconds may exceed 59. The total is kept in 64 bits, where three
// parts of any int size fit, and refused when it does not fit in an int; seconds is left alone on
// failure.
bool CRecordDlg::ParseTime(const QString& text, int& seconds)
{
    const QStringList parts = text.split(QRegularExpression("[: ]+"), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 3) return false;
    int64_t total = 0;
    for (const QString& p : parts) {
        bool ok;
        const int n = p.toInt(&ok);
        if (!ok || n < 0) return false;
        total = total * 60 + n;
    }
    if (total > INT32_MAX) return false;
    seconds = static_cast<int>(total);
    return true;
}

// Only what the user typed is read, in the unit it was typed in; the other
// unit follows at the conversion rate.
void CRecordDlg::ReadDuration()
{
    if (!m_DurationChanged) return;
    m_DurationChanged = false;
    const double rate = GetRate();
    if (m_Unit == UNIT_TIME) {
        int seconds;
        // Text that cannot be read leaves both stored values as they were, and the ShowDuration
        // that follows in Refresh puts the last good one back in the edit.
        if (!ParseTime(m_Duration->text(), seconds)) return;
        m_Info.Duration = seconds;
        // 90 seconds at 25 frames a second become 2250 frames. A long time at a high rate would
        // not fit in the 32-bit count and is held at its maximum.
        m_Info.FrameCount = static_cast<int32_t>(std::min(std::lround(rate * seconds), long(INT32_MAX)));
    } else {
        bool ok;
        const int frames = m_Duration->text().trimmed().toInt(&ok);
        if (!ok || frames < 0) return;
        m_Info.FrameCount = frames;
        // 100 frames at 12.5 a second become 8 seconds; without a rate there is nothing to divide
        // by and the time is 0.
        m_Info.Duration = rate > 0 ? static_cast<int32_t>(std::lround(frames / rate)) : 0;
    }
}

void CRecordDlg::ShowDuration()
{
    m_Duration->setText(m_Unit == UNIT_TIME ? FormatTime(m_Info.Duration) : QString::number(m_Info.FrameCount));
}

void CRecordDlg::OnUnit(int unit)
{
    ReadDuration();  // in the unit it was shown in
    m_Unit = unit;
    Refresh();
}

// The duration goes first: a change of rate or unit must convert the text before it is shown
// again.
void CRecordDlg::Refresh()
{
    ReadDuration();
    ShowDuration();
    m_Duration->setEnabled(m_ModeGroup->checkedId() == MODE_CUSTOM);
    const bool inputSize = m_UseInputSize->isChecked();
    if (inputSize) ShowSize(m_EngineWidth, m_EngineHeight);
    m_SizePreset->setEnabled(!inputSize);
    if (inputSize) {
        m_Width->setEnabled(false);
        m_Height->setEnabled(false);
    } else {
        // A custom size that equals a preset becomes that preset here, and when the input size has
        // just been unchecked the engine's size stays as the starting value.
        ShowSize(m_Width->value(), m_Height->value());
    }
    const bool inputRate = m_UseInputRate->isChecked();
    if (inputRate) m_Rate->SetVal(m_EngineRate);
    m_Rate->setEnabled(!inputRate);
}

void CRecordDlg::accept()
{
    m_Rate->Commit();
    // Takes in a duration still being typed, so m_Info has both its forms before the checks. The
    // remaining fields are copied below, after the one refusal, which leaves the dialog open.
    Refresh();
    const int mode = m_ModeGroup->checkedId();
    // Jobs run one after the other, and one without an end would hold up those behind it.
    if (m_QueueJob->isChecked() && mode == MODE_UNLIMITED) {
        ShowMessage(IDS_JOB_CANT_QUEUE_UNLIMITED);
        return;
    }
    m_Info.Unlimited = mode == MODE_UNLIMITED;
    m_Info.UseAviLength = mode == MODE_AVI_LENGTH;
    m_Info.UseInpFrameSize = m_UseInputSize->isChecked();
    m_Info.FrameWidth = m_Width->value();
    m_Info.FrameHeight = m_Height->value();
    m_Info.FrameRate = GetRate();
    m_Info.UseInpFrameRate = m_UseInputRate->isChecked();
    m_Info.BitCount = m_Depth->currentIndex() >= 0 ? kDepths[m_Depth->currentIndex()] : 0;
    m_Info.QueueJob = m_QueueJob->isChecked();
    QDialog::accept();
}
