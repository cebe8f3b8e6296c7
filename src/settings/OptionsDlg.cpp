/*
 * Builds the options dialog and moves the options record between its fields and the stored
 * settings. COptionsDlg owns the record; when shown it copies the record into the pages through
 * SetInfo, and on OK it collects it again through GetInfo. Each page checks its own text before it
 * writes to the record, so a refused field changes nothing. The MIDI choice travels beside the
 * record as an index into the last device list and is stored by name. Making the options effective
 * is left to the user of the dialog.
 */
#include "settings/OptionsDlg.h"

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/Engine.h"
#include "freeframe/FFEngine.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"

namespace {
QString Str(int id)
{
    return QString::fromUtf8(LoadStr(id));
}

QString SizeText(int width, int height)
{
    return QString::asprintf("%d x %d", width, height);
}

QString NumberText(double value)
{
    // Six significant digits hide the noise of a float widened to double: 29.97f shows as 29.97,
    // not 29.9699993.
    return QString::number(value, 'g', 6);
}

// Refuses the field: the message, then the focus on the whole text.
bool Refuse(QLineEdit* edit, const QString& text)
{
    // The sheet brings the page to the front before it is checked, so the focus set after the
    // message lands on a visible field. The false result lets the callers return the refusal
    // directly.
    QMessageBox::warning(edit->window(), Str(IDS_APP_TITLE), text);
    edit->setFocus();
    edit->selectAll();
    return false;
}

// Leaves value alone unless the text is a whole number from lo to hi, so callers may pass an
// uninitialised variable and read it only after true.
bool GetInt(QLineEdit* edit, int lo, int hi, int& value)
{
    bool ok = false;
    // Parsed in 64 bits, so that 3000000000 gets the message naming the range instead of the one
    // for text that is no number.
    const qlonglong n = edit->text().trimmed().toLongLong(&ok);
    if (!ok) return Refuse(edit, Str(IDS_PARSE_INT));
    if (n < lo || n > hi) return Refuse(edit, Str(IDS_PARSE_INT_RANGE).arg(lo).arg(hi));
    value = static_cast<int>(n);
    return true;
}

bool GetReal(QLineEdit* edit, double lo, double hi, double& value)
{
    bool ok = false;
    const double d = edit->text().trimmed().toDouble(&ok);
    // Qt also parses "inf" and "nan". NaN has to be caught here because both range comparisons
    // below are false for it.
    if (!ok || !std::isfinite(d)) return Refuse(edit, Str(IDS_PARSE_REAL));
    if (d < lo || d > hi) return Refuse(edit, Str(IDS_PARSE_REAL_RANGE).arg(NumberText(lo), NumberText(hi)));
    value = d;
    return true;
}

// Compared as the float it is kept in, so that "0.4" meets a limit of 0.4f.
bool GetFloat(QLineEdit* edit, float lo, float hi, float& value)
{
    bool ok = false;
    const double d = edit->text().trimmed().toDouble(&ok);
    const float f = static_cast<float>(d);
    // Tested after the narrowing: 1e300 is a finite double but infinite as a float, and is refused
    // here.
    if (!ok || !std::isfinite(f)) return Refuse(edit, Str(IDS_PARSE_REAL));
    if (f < lo || f > hi) return Refuse(edit, Str(IDS_PARSE_REAL_RANGE).arg(NumberText(lo), NumberText(hi)));
    value = f;
    return true;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, int textId, const char* name)
{
    auto* box = new QCheckBox(Str(textId), parent);
    box->setObjectName(name);
    return box;
}

QComboBox* MakeList(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    return list;
}

void AddRow(QFormLayout* form, int labelId, QWidget* field)
{
    auto* l = new QLabel(Str(labelId));
    // The buddy lets a mnemonic in the label move the focus to the field.
    l->setBuddy(field);
    // The label has no parent yet; it gets one when the form is installed in a widget's layout.
    form->addRow(l, field);
}

// The index of a size in a table of sizes, or none when it is not there.
template <size_t N>
int FindSize(const int (&sizes)[N][2], int width, int height, int none)
{
    // Both sides must match, so 240 x 320 is not taken for 320 x 240. What a miss returns is the
    // caller's choice: the custom entry for frames, no selection for thumbnails.
    for (size_t i = 0; i < N; i++)
        if (sizes[i][0] == width && sizes[i][1] == height) return static_cast<int>(i);
    return none;
}
}  // namespace

// Advanced engine options ----------------------------------------------------

CAdvEngineOptsDlg::CAdvEngineOptsDlg(QWidget* parent, bool runWhileLoading, int frameMemoryLimit, int usedMB)
    : QDialog(parent), m_RunWhileLoadingVal(runWhileLoading), m_FrameMemoryLimitVal(frameMemoryLimit)
{
    setObjectName("AdvEngineOptsDlg");
    setWindowTitle(Str(IDS_ADV_ENGINE_TITLE));
    auto* form = new QFormLayout;
    m_RunWhileLoading = MakeCheck(this, IDS_OPT_RUN_WHILE_LOADING, "RunWhileLoading");
    m_RunWhileLoading->setChecked(runWhileLoading);
    form->addRow(m_RunWhileLoading);
    m_FrameMemoryLimit = MakeEdit(this, "FrameMemoryLimit");
    m_FrameMemoryLimit->setText(QString::number(frameMemoryLimit));
    AddRow(form, IDS_OPT_FRAME_MEMORY_LIMIT, m_FrameMemoryLimit);
    // Worked out by the caller before the dialog opens; it does not follow the engine while the
    // dialog is up.
    auto* used = new QLabel(QString::number(usedMB), this);
    used->setObjectName("FrameMemoryUsed");
    form->addRow(Str(IDS_OPT_FRAME_MEMORY_USED), used);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAdvEngineOptsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAdvEngineOptsDlg::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(buttons);
}

// Counts in kilobytes per frame, then in megabytes, rounding down each time. A frame of 307200
// bytes is 300 KB; 100 of them are 30000 KB, shown as 29 MB.
int CAdvEngineOptsDlg::GetUsedMB(const CEngine& engine)
{
    // 64 bits: a pool may hold more kilobytes than an int counts.
    const int64_t kb = int64_t(engine.GetFrameSize() >> 10) * engine.GetFrameCount();
    return static_cast<int>(kb >> 10);
}

// The two values that the getters hand out change only here, after the limit has passed its check.
// Cancel or a refused limit leaves them as the constructor received them.
void CAdvEngineOptsDlg::accept()
{
    int limit;
    if (!GetInt(m_FrameMemoryLimit, CFFEngine::MIN_FRAME_MEMORY, CFFEngine::MAX_FRAME_MEMORY, limit)) return;
    m_FrameMemoryLimitVal = limit;
    m_RunWhileLoadingVal = m_RunWhileLoading->isChecked();
    QDialog::accept();
}

// Engine page ----------------------------------------------------------------

COptsEngineDlg::COptsEngineDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("OptsEngineDlg");
    auto* form = new QFormLayout;
    m_FrameSize = MakeList(this, "FrameSize");
    // The entries keep the order of FRAME_SIZES, so a list index is also a table index, and the
    // custom entry comes right after the last size. OnFrameSize, SetInfo and UpdateControls rely
    // on this.
    for (const auto& s : FRAME_SIZES) m_FrameSize->addItem(SizeText(s[0], s[1]));
    m_FrameSize->addItem(Str(IDS_OPT_FRAME_SIZE_CUSTOM));
    AddRow(form, IDS_OPT_FRAME_SIZE, m_FrameSize);
    m_FrameWidth = MakeEdit(this, "FrameWidth");
    AddRow(form, IDS_OPT_FRAME_WIDTH, m_FrameWidth);
    m_FrameHeight = MakeEdit(this, "FrameHeight");
    AddRow(form, IDS_OPT_FRAME_HEIGHT, m_FrameHeight);
    m_FrameRate = MakeEdit(this, "FrameRate");
    AddRow(form, IDS_OPT_FRAME_RATE, m_FrameRate);
    m_ColorDepth = MakeList(this, "ColorDepth");
    // SetInfo and GetInfo compute the index from the depth, so the entries must stay in steps of 8
    // starting at 16.
    m_ColorDepth->addItems({"16", "24", "32"});
    AddRow(form, IDS_OPT_COLOR_DEPTH, m_ColorDepth);
    m_FrameTimeout = MakeEdit(this, "FrameTimeout");
    AddRow(form, IDS_OPT_FRAME_TIMEOUT, m_FrameTimeout);

    auto* seedBox = new QGroupBox(Str(IDS_OPT_RAND_SEED), this);
    auto* seedForm = new QFormLayout(seedBox);
    m_RandSeed = MakeEdit(seedBox, "RandSeed");
    AddRow(seedForm, IDS_OPT_RAND_SEED_VALUE, m_RandSeed);
    m_RandUseTime = MakeCheck(seedBox, IDS_OPT_RAND_USE_TIME, "RandUseTime");
    seedForm->addRow(m_RandUseTime);

    m_LockFrameRate = MakeCheck(this, IDS_OPT_LOCK_FRAME_RATE, "LockFrameRate");
    m_UseMMTimer = MakeCheck(this, IDS_OPT_USE_MM_TIMER, "UseMMTimer");
    m_PluginVetting = MakeCheck(this, IDS_OPT_PLUGIN_VETTING, "PluginVetting");
    m_Advanced = new QPushButton(Str(IDS_OPT_ADVANCED), this);
    m_Advanced->setObjectName("Advanced");

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(seedBox);
    top->addWidget(m_LockFrameRate);
    top->addWidget(m_UseMMTimer);
    top->addWidget(m_PluginVetting);
    top->addWidget(m_Advanced, 0, Qt::AlignLeft);
    top->addStretch();

    // Connected only once all fields exist. Adding the first entry to an empty list already
    // changes its current index, and OnFrameSize would then write to fields not yet made.
    connect(m_FrameSize, &QComboBox::currentIndexChanged, this, &COptsEngineDlg::OnFrameSize);
    // The toggled signal also follows setChecked, so the seed field is right whether the user or
    // SetInfo changes the box.
    connect(m_RandUseTime, &QCheckBox::toggled, this, &COptsEngineDlg::UpdateControls);
    connect(m_Advanced, &QPushButton::clicked, this, &COptsEngineDlg::OnAdvanced);
}

// Locks the frame size, colour depth, rate and time-out for as long as a recording runs. The
// locked fields keep their text, and GetInfo still reads and checks them.
void COptsEngineDlg::SetRecording(bool recording)
{
    m_Recording = recording;
    UpdateControls();
}

void COptsEngineDlg::UpdateControls()
{
    // The last entry is the custom one; only with it can width and height be typed.
    const bool custom = m_FrameSize->currentIndex() == m_FrameSize->count() - 1;
    m_FrameSize->setEnabled(!m_Recording);
    m_FrameWidth->setEnabled(!m_Recording && custom);
    m_FrameHeight->setEnabled(!m_Recording && custom);
    m_ColorDepth->setEnabled(!m_Recording);
    m_FrameRate->setEnabled(!m_Recording);
    m_FrameTimeout->setEnabled(!m_Recording);
    // The seed does not depend on recording, only on whether the time is used instead.
    m_RandSeed->setEnabled(!m_RandUseTime->isChecked());
}

void COptsEngineDlg::OnFrameSize(int index)
{
    // The custom entry and an empty selection leave the texts alone, so a custom size starts from
    // the one shown last.
    if (index >= 0 && index < int(std::size(FRAME_SIZES))) {
        m_FrameWidth->setText(QString::number(FRAME_SIZES[index][0]));
        m_FrameHeight->setText(QString::number(FRAME_SIZES[index][1]));
    }
    UpdateControls();
}

void COptsEngineDlg::SetInfo(const COptionsInfo& info)
{
    const int custom = int(std::size(FRAME_SIZES));
    // This may run OnFrameSize, which fills in width and height from the table. The two lines
    // below must come after it, so that the fields end up with the record's own size.
    m_FrameSize->setCurrentIndex(FindSize(FRAME_SIZES, info.FrameWidth, info.FrameHeight, custom));
    m_FrameWidth->setText(QString::number(info.FrameWidth));
    m_FrameHeight->setText(QString::number(info.FrameHeight));
    m_FrameRate->setText(NumberText(info.FrameRate));
    // 16, 24 and 32 give the indexes 0, 1 and 2; GetInfo reverses it, as in 1 * 8 + 16 = 24.
    m_ColorDepth->setCurrentIndex((info.ColorDepth - 16) / 8);
    m_FrameTimeout->setText(QString::number(info.FrameTimeout));
    m_RandSeed->setText(QString::number(info.RandSeed));
    m_RandUseTime->setChecked(info.RandUseTime != 0);
    m_LockFrameRate->setChecked(info.LockFrameRate != 0);
    m_PluginVetting->setChecked(info.m_PluginVetting);
    m_UseMMTimer->setChecked(info.UseMMTimer != 0);
    // These two have no field on this page. They wait here for the advanced dialog to edit them
    // and for GetInfo to hand them back.
    m_RunWhileLoading = info.RunWhileLoading != 0;
    m_FrameMemoryLimit = info.FrameMemoryLimit;
    // Needed although the signals call it too: they are sent only when a value really changes.
    UpdateControls();
}

// Reads everything that can be refused into locals first and writes to info only when all of it
// has passed. False means that the user has seen the message and info is unchanged.
bool COptsEngineDlg::GetInfo(COptionsInfo& info)
{
    // The seed starts as the stored one, which therefore survives when the time is used and the
    // field is not read.
    int width, height, timeout, seed = info.RandSeed;
    float rate;
    // Evaluation stops at the first refused field, so one attempt shows one message.
    if (!GetInt(m_FrameWidth, 1, MAX_FRAME_SIDE, width) || !GetInt(m_FrameHeight, 1, MAX_FRAME_SIDE, height) ||
        !GetFloat(m_FrameRate, CFFEngine::MIN_FRAME_RATE, CFFEngine::MAX_FRAME_RATE, rate) ||
        !GetInt(m_FrameTimeout, CFFEngine::MIN_FRAME_TIMEOUT, CFFEngine::MAX_FRAME_TIMEOUT, timeout))
        return false;
    // A disabled seed field must not block OK, whatever text it holds.
    if (!m_RandUseTime->isChecked() && !GetInt(m_RandSeed, INT32_MIN, INT32_MAX, seed)) return false;
    info.FrameWidth = width;
    info.FrameHeight = height;
    info.FrameRate = rate;
    info.ColorDepth = m_ColorDepth->currentIndex() * 8 + 16;
    info.FrameTimeout = timeout;
    info.RandSeed = seed;
    info.RandUseTime = m_RandUseTime->isChecked();
    info.LockFrameRate = m_LockFrameRate->isChecked();
    info.m_PluginVetting = m_PluginVetting->isChecked();
    info.UseMMTimer = m_UseMMTimer->isChecked();
    info.RunWhileLoading = m_RunWhileLoading;
    info.FrameMemoryLimit = m_FrameMemoryLimit;
    return true;
}

// The result stays in this page until GetInfo. If the whole sheet is cancelled, the next SetInfo
// overwrites it.
void COptsEngineDlg::OnAdvanced()
{
    CAdvEngineOptsDlg dlg(this, m_RunWhileLoading, m_FrameMemoryLimit,
                          m_Engine ? CAdvEngineOptsDlg::GetUsedMB(*m_Engine) : 0);
    if (dlg.exec() != QDialog::Accepted) return;
    m_RunWhileLoading = dlg.GetRunWhileLoading();
    m_FrameMemoryLimit = dlg.GetFrameMemoryLimit();
}

// View page ------------------------------------------------------------------

COptsViewDlg::COptsViewDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("OptsViewDlg");
    m_SaveChgsWarn = MakeCheck(this, IDS_OPT_SAVE_CHGS_WARN, "SaveChgsWarn");
    m_UndoUnlimited = MakeCheck(this, IDS_OPT_UNDO_UNLIMITED, "UndoUnlimited");
    auto* form = new QFormLayout;
    m_UndoLevels = MakeEdit(this, "UndoLevels");
    AddRow(form, IDS_OPT_UNDO_LEVELS, m_UndoLevels);
    m_HistorySize = MakeEdit(this, "HistorySize");
    AddRow(form, IDS_OPT_HISTORY_SIZE, m_HistorySize);
    m_ViewFreq = MakeEdit(this, "ViewFreq");
    AddRow(form, IDS_OPT_VIEW_FREQ, m_ViewFreq);
    m_CacheThumbs = MakeCheck(this, IDS_OPT_CACHE_THUMBS, "CacheThumbs");
    m_ThumbSize = MakeList(this, "ThumbSize");
    // In the order of THUMB_SIZES, because GetInfo uses the list index to look up the size.
    for (const auto& s : THUMB_SIZES) m_ThumbSize->addItem(SizeText(s[0], s[1]));
    auto* form2 = new QFormLayout;
    AddRow(form2, IDS_OPT_THUMB_SIZE, m_ThumbSize);
    m_MonitorQuality = MakeList(this, "MonitorQuality");
    // Fast must stay first: index 1 is what GetInfo stores as smooth.
    m_MonitorQuality->addItems({Str(IDS_OPT_MONITOR_FAST), Str(IDS_OPT_MONITOR_SMOOTH)});
    AddRow(form2, IDS_OPT_MONITOR_QUALITY, m_MonitorQuality);
    m_KeepAspect = MakeCheck(this, IDS_OPT_KEEP_ASPECT, "KeepAspect");
    m_CheckForUpdates = MakeCheck(this, IDS_OPT_CHECK_FOR_UPDATES, "CheckForUpdates");

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_SaveChgsWarn);
    top->addWidget(m_UndoUnlimited);
    top->addLayout(form);
    top->addWidget(m_CacheThumbs);
    top->addLayout(form2);
    top->addWidget(m_KeepAspect);
    top->addWidget(m_CheckForUpdates);
    top->addStretch();
    // Unlike toggled, clicked is not sent by setChecked, so SetInfo can show the stored number of
    // levels without the default being put in its place.
    connect(m_UndoUnlimited, &QCheckBox::clicked, this, &COptsViewDlg::OnUndoUnlimited);
}

// Switching back to a limited undo offers the default number of levels, not the one that was in
// the field before.
void COptsViewDlg::OnUndoUnlimited(bool unlimited)
{
    m_UndoLevels->setEnabled(!unlimited);
    m_UndoLevels->setText(unlimited ? QString() : QString::number(COptionsInfo::m_Defaults.UndoLevels));
}

void COptsViewDlg::SetInfo(const COptionsInfo& info)
{
    m_SaveChgsWarn->setChecked(info.SaveChgsWarn != 0);
    m_UndoUnlimited->setChecked(info.UndoUnlimited != 0);
    // Set here directly, since checking the box from code does not run OnUndoUnlimited.
    m_UndoLevels->setEnabled(!info.UndoUnlimited);
    m_UndoLevels->setText(info.UndoUnlimited ? QString() : QString::number(info.UndoLevels));
    m_HistorySize->setText(QString::number(info.HistorySize));
    m_ViewFreq->setText(NumberText(info.ViewFreq));
    m_CacheThumbs->setChecked(info.CacheThumbs != 0);
    // A stored size that is not offered shows no selection.
    m_ThumbSize->setCurrentIndex(FindSize(THUMB_SIZES, info.ThumbWidth, info.ThumbHeight, -1));
    m_MonitorQuality->setCurrentIndex(info.MonitorQuality ? 1 : 0);
    m_KeepAspect->setChecked(info.m_KeepAspect);
    m_CheckForUpdates->setChecked(info.CheckForUpdates != 0);
}

// Works like the engine page: fields are checked into locals, and info is written only when none
// was refused.
bool COptsViewDlg::GetInfo(COptionsInfo& info)
{
    const bool unlimited = m_UndoUnlimited->isChecked();
    // With unlimited undo the field is empty and is not read; the stored number of levels passes
    // through unchanged.
    double levels = info.UndoLevels;
    int history;
    float freq;
    if ((!unlimited && !GetReal(m_UndoLevels, 0, INT32_MAX, levels)) ||
        !GetInt(m_HistorySize, 0, CFFEngine::MAX_HISTORY_SIZE, history) || !GetFloat(m_ViewFreq, 1, 100, freq))
        return false;
    info.SaveChgsWarn = m_SaveChgsWarn->isChecked();
    info.UndoUnlimited = unlimited;
    // The field takes a real number and rounds it, halves upwards: 12.5 becomes 13. The limit of
    // INT32_MAX in the check keeps the result within 32 bits.
    info.UndoLevels = static_cast<int32_t>(std::lround(levels));
    info.HistorySize = history;
    info.ViewFreq = freq;
    info.CacheThumbs = m_CacheThumbs->isChecked();
    // With no selection the record keeps its thumbnail size, so a size that is not offered
    // survives OK.
    if (const int i = m_ThumbSize->currentIndex(); i >= 0) {
        info.ThumbWidth = THUMB_SIZES[i][0];
        info.ThumbHeight = THUMB_SIZES[i][1];
    }
    info.MonitorQuality = static_cast<uint8_t>(m_MonitorQuality->currentIndex() == 1);
    info.m_KeepAspect = m_KeepAspect->isChecked();
    info.CheckForUpdates = m_CheckForUpdates->isChecked();
    return true;
}

// MIDI page ------------------------------------------------------------------

COptsMidiDlg::COptsMidiDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName("OptsMidiDlg");
    m_Device = MakeList(this, "MidiDevice");
    auto* refresh = new QPushButton(Str(IDS_OPT_MIDI_REFRESH), this);
    refresh->setObjectName("Refresh");
    auto* form = new QFormLayout;
    AddRow(form, IDS_OPT_MIDI_INPUT_DEVICE, m_Device);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(refresh, 0, Qt::AlignLeft);
    top->addStretch();
    // Signal to signal: the page only passes the click on, and the sheet, which holds the device
    // list, does the work.
    connect(refresh, &QPushButton::clicked, this, &COptsMidiDlg::RefreshClicked);
}

// Entry 0 stands for no input, which puts device n at entry n + 1. Refilling drops the selection,
// so SetDevice has to be called afterwards.
void COptsMidiDlg::SetDevices(const CArrayEx<std::string>& names)
{
    m_Device->clear();
    m_Device->addItem(Str(IDS_OPT_NO_MIDI_INPUT));
    for (const std::string& name : names) m_Device->addItem(QString::fromStdString(name));
}

void COptsMidiDlg::SetDevice(int device)
{
    // Of three devices, 2 selects entry 3 and -1 selects entry 0. An index past the end also falls
    // back to entry 0.
    m_Device->setCurrentIndex(device + 1 < m_Device->count() ? device + 1 : 0);
}

int COptsMidiDlg::GetDevice() const
{
    // The reverse shift: entry 0 gives -1 for no input.
    return m_Device->currentIndex() - 1;
}

// The sheet ------------------------------------------------------------------

COptionsDlg::COptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("OptionsDlg");
    setWindowTitle(Str(IDS_OPTIONS_TITLE));
    m_Tabs = new QTabWidget(this);
    // The pages are made without a parent; addTab hands them to the tab widget, which then owns
    // them.
    m_EnginePage = new COptsEngineDlg;
    m_ViewPage = new COptsViewDlg;
    m_MidiPage = new COptsMidiDlg;
    m_Tabs->addTab(m_EnginePage, Str(IDS_OPTS_PAGE_ENGINE));
    m_Tabs->addTab(m_ViewPage, Str(IDS_OPTS_PAGE_VIEW));
    m_Tabs->addTab(m_MidiPage, Str(IDS_OPTS_PAGE_MIDI));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ResetAll = new QPushButton(Str(IDS_RESET_ALL), this);
    m_ResetAll->setObjectName("ResetAll");
    // Keeps Enter from pressing this button as the dialog's default.
    m_ResetAll->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(m_ResetAll);
    row->addStretch();
    row->addWidget(buttons);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_Tabs);
    top->addLayout(row);
    // After Cancel in the tab order.
    setTabOrder(buttons->button(QDialogButtonBox::Cancel), m_ResetAll);

    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);
    connect(m_ResetAll, &QPushButton::clicked, this, &COptionsDlg::OnResetAll);
    connect(m_MidiPage, &COptsMidiDlg::RefreshClicked, this, &COptionsDlg::OnMidiRefresh);
}

// Device indexes, both in m_MidiDevice and on the MIDI page, refer to this list. Without a lister
// it ends up empty.
void COptionsDlg::ListMidiDevices()
{
    m_MidiDevices.RemoveAll();
    if (m_DeviceLister) m_DeviceLister(m_MidiDevices);
}

void COptionsDlg::ReadSettings()
{
    m_Info.ReadSettings();
    // Stored by name because an index may mean another device once the list has changed.
    const std::string name = CPersist::GetString(CPersist::SETTINGS, "MidiDevice").toStdString();
    // No device chosen, no need to ask the MIDI system at start.
    if (!name.empty()) ListMidiDevices();
    // A stored device that is no longer listed gives a negative index, the same as none.
    m_MidiDevice = name.empty() ? -1 : m_MidiDevices.Find(name);
}

void COptionsDlg::WriteSettings() const
{
    m_Info.WriteSettings();
    // The index must lie within the current list before it can be turned into a name; otherwise no
    // device is stored.
    const bool known = m_MidiDevice >= 0 && m_MidiDevice < m_MidiDevices.GetSize();
    CPersist::WriteString(CPersist::SETTINGS, "MidiDevice",
                          known ? QString::fromStdString(m_MidiDevices[size_t(m_MidiDevice)]) : QString());
}

void COptionsDlg::showEvent(QShowEvent* e)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Filling the pages then would discard what the user has typed.
    if (!e->spontaneous()) {
        // Kept so that reject can go back to it.
        m_OrgInfo = m_Info;
        m_Opened = true;
        m_EnginePage->SetInfo(m_Info);
        m_ViewPage->SetInfo(m_Info);
        ListMidiDevices();
        // The list goes in before the choice, since filling it resets the selection.
        m_MidiPage->SetDevices(m_MidiDevices);
        m_MidiPage->SetDevice(m_MidiDevice);
        m_Tabs->setCurrentIndex(m_ActivePage);
    }
    QDialog::showEvent(e);
}

// Reads the device list again while the dialog is open and keeps the user's selection by name, as
// the same device may return at another index.
void COptionsDlg::OnMidiRefresh()
{
    const int chosen = m_MidiPage->GetDevice();
    // Must be looked up before ListMidiDevices empties the list that the index belongs to.
    const std::string selected = chosen >= 0 ? m_MidiDevices[size_t(chosen)] : std::string();
    // A later Cancel does not bring the old index back, as reject restores only the options
    // record; OK takes the page's choice.
    m_MidiDevice = -1;
    if (m_MidiRefresh) m_MidiRefresh();
    ListMidiDevices();
    m_MidiPage->SetDevices(m_MidiDevices);
    // If the device has gone, the page shows no input.
    m_MidiPage->SetDevice(selected.empty() ? -1 : m_MidiDevices.Find(selected));
}

void COptionsDlg::accept()
{
    // Each page checks its fields; a refused field keeps the dialog open on
    // its page.
    const int active = m_Tabs->currentIndex();
    // The pages write to a copy. If the view page refuses a field after the engine page has
    // passed, m_Info is still whole, and options that no page shows keep their values.
    COptionsInfo info = m_Info;
    // Brought to the front before the check, so that a refused field is in sight when it gets the
    // focus.
    m_Tabs->setCurrentWidget(m_EnginePage);
    if (!m_EnginePage->GetInfo(info)) return;
    m_Tabs->setCurrentWidget(m_ViewPage);
    if (!m_ViewPage->GetInfo(info)) return;
    // Once both pages have passed, the user's own page comes back and is remembered for the next
    // opening.
    m_Tabs->setCurrentIndex(m_ActivePage = active);
    m_Info = info;
    m_MidiDevice = m_MidiPage->GetDevice();
    QDialog::accept();
}

void COptionsDlg::reject()
{
    m_ActivePage = m_Tabs->currentIndex();
    // The record returns to its state at opening. The fields may keep rejected text, because
    // showEvent fills them afresh.
    m_Info = m_OrgInfo;
    QDialog::reject();
}

// Puts the defaults in place of the whole record, drops the MIDI device and closes the dialog as
// accepted.
void COptionsDlg::OnResetAll()
{
    // No is the default button, so pressing Enter in haste resets nothing.
    if (QMessageBox::question(this, Str(IDS_APP_TITLE), Str(IDS_RESET_ALL_QUERY), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    m_ActivePage = m_Tabs->currentIndex();
    m_Info = COptionsInfo::m_Defaults;
    m_MidiDevice = -1;
    // Calls the base class on purpose: the dialog's own accept would read the fields, which still
    // show the old values, over the defaults.
    QDialog::accept();
}
