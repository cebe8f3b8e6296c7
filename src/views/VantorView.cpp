/*
 * Shows an engine's plugin slots as tabs and the parameters of the selected slot as rows, and
 * turns what the user does there into engine edits that can be undone. Menus and commands arrive
 * in OnCommand, control changes in OnParmRowEdit; both lead to code that records an undo state and
 * changes the engine. SaveUndoState packs what is needed to go back, and RestoreUndoState applies
 * it. m_PrevSel, m_MoveSource and m_ConnectInput carry details from an edit to SaveUndoState, so
 * they have to be set before the edit is recorded. m_Updating keeps tab changes made by the code
 * from being taken for the user's.
 */
#include "views/VantorView.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QStyle>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardItemModel>

#include "control/MidiEngine.h"
#include "engine/Renderer.h"
#include "controls/NumEdit.h"
#include "controls/SelectSliderCtrl.h"
#include "freeframe/FFPlugin.h"
#include "freeframe/FFPluginEx.h"
#include "metaplugin/MetaplugImport.h"
#include "platform/Archive.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "undo/UndoManager.h"
#include "undo/UndoState.h"
#include "views/DragTabCtrl.h"
#include "views/FFPlugsRow.h"
#include "views/FFRowView.h"
#include "views/MasterDlg.h"
#include "views/ViewCmd.h"
#include "views/ViewHost.h"

namespace {

using PI = CFFPlugInfo::tagFFPARM_INFO;

// Where a slot edit's state leaves the slot: replaced, gone or there.
enum { MARK_REPLACED, MARK_REMOVED, MARK_INSERTED };

// GetUndoTitle uses the undo code as the index, so the entries have to stay in the order of the
// codes. Codes beyond the table's end get their titles in that function's switch.
const int kUndoTitle[] = {
    IDS_UNDO_SELECTION, IDS_UNDO_PARAMETER,    IDS_UNDO_MOD_ENABLE, IDS_UNDO_MOD_WAVE,      IDS_UNDO_MOD_FREQ,
    IDS_UNDO_MOD_PW,    IDS_UNDO_MOD_RANGE,    IDS_UNDO_BYPASS,     IDS_UNDO_SOLO,          IDS_UNDO_CUT,
    IDS_UNDO_PASTE,     IDS_UNDO_INSERT,       IDS_UNDO_INSERT_EMPTY, IDS_UNDO_DELETE,      IDS_UNDO_LOAD,
    IDS_UNDO_UNLOAD,    IDS_UNDO_MOVE,         IDS_UNDO_CONNECT,    IDS_UNDO_OPEN_CLIP,     IDS_UNDO_MASTER_SPEED,
    IDS_UNDO_MIDI_SETUP,
};

// The order here is the order of the columns on screen. The constructor finds the modulation
// switch's column by its index, 3, so a column put before it has to change that number too.
const CRowView::tagCOLINFO kCols[] = {
    {CFFPlugsRow::IDC_NAME, IDS_COL_PARAMETER},     {CFFPlugsRow::IDC_SLIDER, IDS_COL_SLIDER},
    {CFFPlugsRow::IDC_VALUE, IDS_COL_VALUE},        {CFFPlugsRow::IDC_MOD_ENABLE, IDS_COL_MOD_ENABLE},
    {CFFPlugsRow::IDC_MOD_WAVE, IDS_COL_WAVEFORM},  {CFFPlugsRow::IDC_MOD_FREQ, IDS_COL_FREQ},
    {CFFPlugsRow::IDC_MOD_PW, IDS_COL_PULSE_WIDTH},
};

QString MenuText(int id)
{
    const QString s = LoadStr(id);
    // Cuts the text at the tab, so "Cut\tCtrl+X" gives "Cut". Without a tab indexOf gives -1, and
    // left(-1) returns the whole string.
    return s.left(s.indexOf('\t'));
}

bool IsSlotCode(int code)
{
    // The range test relies on the codes from cut to unload lying together, with no code between
    // them that is not a slot edit; isolate lies outside and is tested alone.
    return (code >= CVantorView::UCODE_CUT && code <= CVantorView::UCODE_UNLOAD) || code == CVantorView::UCODE_ISOLATE;
}

}  // namespace

const char* CVantorView::GetClipboardFormat()
{
    // Built once and kept in a static, so the returned pointer stays valid until the program ends.
    // Copy and Paste both take the name from here and so agree on it.
    static const std::string format = [] {
        char s[32];
        std::snprintf(s, sizeof s, "FFPLUG_INFO%d", 5);
        return std::string(s);
    }();
    return format.c_str();
}

CVantorView::CVantorView(CMidiEngine& engine, CUndoManager& undo, CViewHost& host, QWidget* parent)
    : QWidget(parent), m_Engine(engine), m_Undo(undo), m_Host(host), m_Tabs(new CDragTabCtrl(this)),
      m_Rows(new CFFRowView(*this, this))
{
    m_Tabs->setFocusPolicy(Qt::ClickFocus);
    m_Rows->CreateCols(static_cast<int>(std::size(kCols)), kCols, CFFPlugsRow::GetTemplate());
    // The modulation switch's column is narrow: its title is a tooltip.
    if (QStandardItem* item = m_Rows->GetHeaderModel()->horizontalHeaderItem(3)) {
        // The tooltip takes the title before the next line overwrites it.
        item->setToolTip(item->text());
        item->setText("~");
    }
    connect(m_Tabs, &QTabBar::currentChanged, this, &CVantorView::OnTabSelected);
    connect(m_Tabs, &CDragTabCtrl::TabDrop, this, &CVantorView::OnTabDrop);
    m_RecentPlugins.ReadList();
    UpdateView();
}

CVantorView::~CVantorView()
{
    m_RecentPlugins.WriteList();
}

void CVantorView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_Tabs->setGeometry(0, 0, width(), TAB_HEIGHT);
    m_Rows->setGeometry(0, TAB_HEIGHT, width(), std::max(0, height() - TAB_HEIGHT));
}

bool CVantorView::HasStage(int slot) const
{
    return m_Engine.GetStage(slot) != nullptr;
}

int CVantorView::GetTargetSlot() const
{
    // While a slot menu is open the target is the slot it was opened on, which need not be
    // selected; otherwise it is the selection. Either can be -1, so callers test the slot before
    // using it.
    return m_Context ? m_ContextTarget : m_Engine.GetCurSel();
}

// Refresh ------------------------------------------------------------------------

void CVantorView::UpdateView()
{
    // Adding and removing tabs and setCurrentIndex can emit currentChanged, and without this flag
    // OnTabSelected would pass those passing states to the engine as selections.
    m_Updating = true;
    m_Tabs->ScrollToStart();
    const int slotCount = m_Engine.GetSlotCount();
    while (m_Tabs->count() > slotCount) m_Tabs->removeTab(m_Tabs->count() - 1);
    for (int j = 0; j < slotCount; j++) {
        const CFFPluginEx* stage = m_Engine.GetStage(j);
        const QString name = stage ? QString::fromStdString(stage->GetName()) : QString();
        if (j < m_Tabs->count())
            m_Tabs->setTabText(j, name);
        else
            m_Tabs->addTab(name);
        // Set for every slot, bypassed or not, because a tab that is used again keeps the colour
        // of the slot it showed before.
        OnBypassChange(j, stage && stage->GetBypass());
    }
    UpdateMonitorMark();
    m_Tabs->setCurrentIndex(m_Engine.GetCurSel());
    m_Updating = false;
    RefreshRows();
}

void CVantorView::UpdateMonitorMark()
{
    // A monitored slot of -1 matches no tab, so all marks are cleared.
    const int monitored = m_Host.GetMonitorSlot();
    const QIcon mark = style()->standardIcon(QStyle::SP_DesktopIcon);
    for (int j = 0; j < m_Tabs->count(); j++) m_Tabs->setTabIcon(j, j == monitored ? mark : QIcon());
}

void CVantorView::RefreshRows()
{
    // The scroll position is kept under the stage's serial rather than its slot, so it stays with
    // the plugin when slots are moved. An empty slot or no selection shows no rows.
    const CFFPluginEx* stage = m_Engine.GetStage(m_Engine.GetCurSel());
    if (stage)
        m_Rows->SetRowCountAndScroll(stage->GetParms().GetSize(), m_Scroll[stage->GetSerial()]);
    else
        m_Rows->SetRowCount(0);
}

void CVantorView::OnSelectionChange(int oldSel, int newSel)
{
    m_Updating = true;
    m_Tabs->setCurrentIndex(newSel);
    m_Updating = false;
    // The rows still show the old stage here, so its scroll position has to be read before
    // RefreshRows fills them for the new one. An old slot that has no stage has nothing to
    // remember.
    if (const CFFPluginEx* old = m_Engine.GetStage(oldSel)) m_Scroll[old->GetSerial()] = m_Rows->GetScrollPos();
    RefreshRows();
}

void CVantorView::OnBypassChange(int slot, bool bypass)
{
    if (slot < 0 || slot >= m_Tabs->count()) return;
    // An invalid QColor gives the tab its normal text colour back.
    m_Tabs->setTabTextColor(slot, bypass ? palette().color(QPalette::Highlight) : QColor());
}

void CVantorView::OnTabSelected(int tab)
{
    // The second test stops the round trip: a selection that came from the engine is already
    // current and is not set again.
    if (!m_Updating && tab != m_Engine.GetCurSel()) m_Engine.SetCurSel(tab);
}

void CVantorView::FillRow(CFFPlugsRow& row, int parm)
{
    const CFFPluginEx* stage = m_Engine.GetStage(m_Engine.GetCurSel());
    PI info;
    // Without a stage or such a parameter the row is left as it is.
    if (!stage || !stage->GetParmInfo(parm, info)) return;
    row.Fill(stage->GetParms()[static_cast<size_t>(parm)].m_Name, info);
}

void CVantorView::UpdateModulatedRows()
{
    const int sel = m_Engine.GetCurSel();
    const CFFPluginEx* stage = m_Engine.GetStage(sel);
    if (!stage) return;
    const CArrayEx<CFFParm>& parms = stage->GetParms();
    // The modulated values are asked for only when some parameter of the stage is modulating.
    bool any = false;
    for (const CFFParm& p : parms) any |= p.m_Modulating;
    if (!any) return;
    CArrayEx<CFFPlugInfo> infos;
    // There is one record per slot, but only the selected slot's gets room for parameters, and
    // only that record is read below.
    infos.SetSize(m_Engine.GetSlotCount());
    infos[static_cast<size_t>(sel)].m_Parm.SetSize(parms.GetSize());
    if (!m_Engine.GetModValues(m_Engine.GetRenderer()->GetFrameCount(), infos)) return;
    const CArrayEx<PI>& values = infos[static_cast<size_t>(sel)].m_Parm;
    // The smaller of the two counts keeps both the row index and the parameter index in range
    // should the rows not match the stage yet.
    for (int i = 0; i < std::min(m_Rows->GetRowCount(), parms.GetSize()); i++)
        if (parms[static_cast<size_t>(i)].m_Modulating)
            static_cast<CFFPlugsRow*>(m_Rows->GetRow(i))->ShowValue(values[static_cast<size_t>(i)].Value);
}

// Parameter edits ------------------------------------------------------------------

void CVantorView::OnParmRowEdit(int row, int ctrlId)
{
    CFFPluginEx* stage = m_Engine.GetStage(m_Engine.GetCurSel());
    auto* r = static_cast<CFFPlugsRow*>(m_Rows->GetRow(row));
    // The row number is used as the parameter's index, so a row beyond the stage's parameters is
    // ignored.
    if (!stage || row >= stage->GetParms().GetSize()) return;
    const unsigned merge = CUndoManager::UCF_COALESCE;
    switch (ctrlId) {
    case CFFPlugsRow::IDC_MOD_ENABLE:
        // In every case the edit is recorded before the stage is changed, since SaveUndoState
        // reads the value to go back to from the stage itself.
        m_Undo.NotifyUndoableEdit(row, UCODE_MOD_ENABLE, merge);
        stage->SetModEnable(row, r->GetCtrl<QCheckBox>(ctrlId)->isChecked());
        break;
    case CFFPlugsRow::IDC_MOD_FREQ:
        m_Undo.NotifyUndoableEdit(row, UCODE_MOD_FREQ, merge);
        stage->SetModFreq(row, static_cast<float>(r->GetEdit(ctrlId)->GetVal()));
        break;
    case CFFPlugsRow::IDC_MOD_PW:
        m_Undo.NotifyUndoableEdit(row, UCODE_MOD_PW, merge);
        stage->SetModPulseWidth(row, static_cast<float>(r->GetEdit(ctrlId)->GetVal()));
        break;
    case CFFPlugsRow::IDC_MOD_WAVE:
        m_Undo.NotifyUndoableEdit(row, UCODE_MOD_WAVE, merge);
        stage->SetModWave(row, r->GetCtrl<QComboBox>(ctrlId)->currentIndex());
        break;
    case CFFPlugsRow::IDC_VALUE:
        m_Undo.NotifyUndoableEdit(row, UCODE_PARM, merge);
        stage->SetValue(row, static_cast<float>(r->GetEdit(ctrlId)->GetVal()));
        break;
    case CFFPlugsRow::IDC_SLIDER: {
        float start, end;
        r->GetRange(start, end);
        PI info;
        stage->GetParmInfo(row, info);
        // A start below 0 means that there is no range.
        const bool had = info.RangeStart >= 0;
        // Nothing is recorded when the row shows what the stage already has: no range before and
        // none now, or the same two ends. A slider can then report without leaving an undo step
        // that changes nothing.
        if ((!had && start < 0) || (had && start == info.RangeStart && end == info.RangeEnd)) return;
        // During an undo or redo the stage follows the row without a new undo state.
        if (m_Undo.GetAction() == CUndoManager::UA_NONE) m_Undo.NotifyUndoableEdit(row, UCODE_MOD_RANGE, merge);
        stage->SetModRange(row, start, end);
        break;
    }
    default:
        return;
    }
    m_Host.UpdateCommandUI();
}

void CVantorView::RestoreParm(const CUndoState& state)
{
    // The state holds a parameter's index but no slot, so it is applied to the selected slot; the
    // selection has to be the one the edit was made in.
    CFFPluginEx* stage = m_Engine.GetStage(m_Engine.GetCurSel());
    const int parm = state.GetCtrlID();
    if (!stage) return;
    switch (state.GetCode()) {
    case UCODE_PARM:
        stage->SetValue(parm, state.m_Val[0].f);
        break;
    case UCODE_MOD_ENABLE:
        stage->SetModEnable(parm, state.m_Val[0].i != 0);
        // SaveUndoState stores the value beside the switch and beside the frequency, and both are
        // put back: setting the modulation alone would leave the value where it had got to.
        stage->SetValue(parm, state.m_Val[1].f);
        break;
    case UCODE_MOD_WAVE:
        stage->SetModWave(parm, state.m_Val[0].i);
        break;
    case UCODE_MOD_FREQ:
        stage->SetModFreq(parm, state.m_Val[0].f);
        stage->SetValue(parm, state.m_Val[1].f);
        break;
    case UCODE_MOD_PW:
        stage->SetModPulseWidth(parm, state.m_Val[0].f);
        break;
    case UCODE_MOD_RANGE:
        stage->SetModRange(parm, state.m_Val[0].f, state.m_Val[1].f);
        break;
    }
    // The row shows what the stage has once it has carried the commands out.
    stage->SyncCommands();
    if (parm < m_Rows->GetRowCount()) FillRow(*static_cast<CFFPlugsRow*>(m_Rows->GetRow(parm)), parm);
}

// Slot edits -----------------------------------------------------------------------

bool CVantorView::Finish(bool ok, int slot, int code)
{
    // For edits that are recorded before they are tried: a failure takes the recorded state back,
    // so no undo step remains for something that did not happen. The commands are refreshed either
    // way.
    if (!ok) m_Undo.CancelUndoableEdit(slot, code);
    m_Host.UpdateCommandUI();
    return ok;
}

// An insert is recorded after it has succeeded, as SaveSlotEdit then finds the new slot, and a
// failure leaves nothing to cancel. The selection is read before the insert, because it is the one
// that undo has to bring back.
bool CVantorView::Insert(int slot, const std::string& path)
{
    m_PrevSel = m_Engine.GetCurSel();
    if (!m_Engine.InsertPlugin(slot, path)) return false;
    m_RecentPlugins.Add(QString::fromStdString(path));
    m_Undo.NotifyUndoableEdit(slot, UCODE_INSERT);
    return Finish(true, slot, UCODE_INSERT);
}

// Here the edit is recorded first, unlike in Insert: SaveSlotEdit has to copy the plugin in the
// slot before the load replaces it. If the load fails, Finish cancels the record.
bool CVantorView::Load(int slot, const std::string& path)
{
    m_Undo.NotifyUndoableEdit(slot, UCODE_LOAD);
    const bool ok = m_Engine.LoadPlugin(slot, path);
    if (ok) m_RecentPlugins.Add(QString::fromStdString(path));
    return Finish(ok, slot, UCODE_LOAD);
}

bool CVantorView::InsertEmpty(int slot)
{
    // As in Insert, the selection is read before the slots shift, and the edit is recorded after
    // it succeeded.
    m_PrevSel = m_Engine.GetCurSel();
    if (!m_Engine.InsertEmpty(slot)) return false;
    m_Undo.NotifyUndoableEdit(slot, UCODE_INSERT_EMPTY);
    return Finish(true, slot, UCODE_INSERT_EMPTY);
}

bool CVantorView::Unload(int slot)
{
    // Unloading leaves an empty slot in place, so it needs a plugin to take out; Delete removes
    // the slot itself.
    if (!HasStage(slot)) return false;
    m_Undo.NotifyUndoableEdit(slot, UCODE_UNLOAD);
    return Finish(m_Engine.UnloadPlugin(slot), slot, UCODE_UNLOAD);
}

bool CVantorView::Delete(int slot)
{
    // An empty slot can be deleted too, so the test is for a valid slot and not for a stage. Its
    // saved info then has no path, from which undo knows to insert an empty slot.
    if (!m_Engine.IsValidSlot(slot)) return false;
    m_Undo.NotifyUndoableEdit(slot, UCODE_DELETE);
    return Finish(m_Engine.DeletePlugin(slot), slot, UCODE_DELETE);
}

bool CVantorView::Copy(int slot)
{
    if (!m_Engine.IsValidSlot(slot)) return false;
    // An empty slot is a record of zeros, one parameter's length beyond the header.
    std::vector<uint8_t> flat(EMPTY_SLOT_RECORD);
    // The export can throw; the clipboard then keeps what it had, and the false return keeps Cut
    // from deleting a slot that was not copied.
    try {
        if (CFFPluginEx* stage = m_Engine.GetStage(slot)) flat = stage->ExportFlat();
    } catch (const CArchiveException& e) {
        ShowMessage(e.what());
        return false;
    }
    auto* data = new QMimeData;
    data->setData(GetClipboardFormat(), QByteArray(reinterpret_cast<const char*>(flat.data()), qsizetype(flat.size())));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    m_Host.UpdateCommandUI();
    return true;
}

bool CVantorView::Cut(int slot)
{
    // The copy comes first, and a slot that could not be copied is not deleted.
    if (!Copy(slot)) return false;
    m_Undo.NotifyUndoableEdit(slot, UCODE_CUT);
    return Finish(m_Engine.DeletePlugin(slot), slot, UCODE_CUT);
}

bool CVantorView::ClipboardHasSlot() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Looks at the format only, not at the contents; Paste can still turn the data down.
    return data && data->hasFormat(GetClipboardFormat());
}

bool CVantorView::Paste(int slot)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(GetClipboardFormat())) return false;
    const QByteArray flat = data->data(GetClipboardFormat());
    CFFPlugInfo info;
    // A record without a path is an empty slot, whatever follows the path.
    try {
        // The record starts with the path, so a first byte of zero means an empty one, and info
        // keeps its empty path. Data of no length goes to ImportFlat as well, since it has no
        // first byte to look at.
        if (flat.isEmpty() || flat[0] != '\0') info = CFFPluginEx::ImportFlat(flat.constData(), size_t(flat.size()));
    } catch (const CArchiveException&) {
        ShowMessage(IDS_BAD_CLIPBOARD_PLUGIN);
        return false;
    }
    m_PrevSel = m_Engine.GetCurSel();
    // The data is fully read before the engine is touched, so a bad record changes nothing. From
    // here on the order is that of Insert: selection first, then the insert, then the record.
    const bool ok = info.m_Path.empty() ? m_Engine.InsertEmpty(slot) : m_Engine.InsertPluginInfo(slot, info);
    if (!ok) return false;
    m_Undo.NotifyUndoableEdit(slot, UCODE_PASTE);
    return Finish(true, slot, UCODE_PASTE);
}

bool CVantorView::Bypass(int slot, bool bypass)
{
    const CFFPluginEx* stage = m_Engine.GetStage(slot);
    if (!stage) return false;
    // Success without an undo step, as nothing would change.
    if (stage->GetBypass() == bypass) return true;
    m_Undo.NotifyUndoableEdit(slot, UCODE_BYPASS);
    m_Engine.SetBypass(slot, bypass);
    return Finish(true, slot, UCODE_BYPASS);
}

bool CVantorView::Isolate(int slot, bool on)
{
    CFFPluginEx* stage = m_Engine.GetStage(slot);
    if (!stage) return false;
    CFFPlugInfo info;
    // Isolation is changed by loading the plugin again: the stage's whole info is taken, one flag
    // in it is changed, and the slot is loaded from it. The undo state therefore holds the
    // complete slot, as for Load.
    stage->GetInfo(info);
    info.m_Isolate = on;
    m_Undo.NotifyUndoableEdit(slot, UCODE_ISOLATE);
    return Finish(m_Engine.LoadPluginInfo(slot, info), slot, UCODE_ISOLATE);
}

// Not an edit: the project is as it was before the fault.
bool CVantorView::Restart(int slot)
{
    return CanRestart(slot) && m_Engine.RestartPlugin(slot);
}

// Only an isolated plugin that was turned off comes back: its process is new.
bool CVantorView::CanRestart(int slot) const
{
    const CFFPluginEx* stage = m_Engine.GetStage(slot);
    return stage && stage->IsCrashed() && stage->GetLibrary().IsIsolated();
}

bool CVantorView::Solo(int slot)
{
    // While a solo is on, this ends it whatever the slot is, even an empty one; starting a solo
    // needs a plugin in the slot.
    if (!m_Engine.IsSoloActive() && !HasStage(slot)) return false;
    m_Undo.NotifyUndoableEdit(slot, UCODE_SOLO);
    if (m_Engine.IsSoloActive())
        m_Engine.Unsolo();
    else
        m_Engine.Solo(slot);
    return Finish(true, slot, UCODE_SOLO);
}

bool CVantorView::Move(int from, int to)
{
    if (from == to || !m_Engine.IsValidSlot(from) || !m_Engine.IsValidSlot(to)) return false;
    // The undo state names only the target slot, so the source reaches SaveUndoState through this
    // member.
    m_MoveSource = from;
    m_Undo.NotifyUndoableEdit(to, UCODE_MOVE);
    return Finish(m_Engine.MovePlugin(from, to), to, UCODE_MOVE);
}

bool CVantorView::Connect(int source, int slot, int input)
{
    CFFPluginEx* stage = m_Engine.GetStage(slot);
    if (!stage || input < 0 || input >= stage->GetNumInputs()) return false;
    // source counts plugins in running order, while routes name slots, so it is translated here. A
    // number outside the plugins becomes -1, the default source: with 3 plugins, 3 and -1 both do.
    const int src = source < 0 || source >= m_Engine.GetPluginCount() ? -1 : m_Engine.GetPlugin(source)->GetSlotIdx();
    // An input that already has this source needs no undo step.
    if (stage->GetInput(input).SourceIdx == src) return true;
    m_ConnectInput = input;
    m_Undo.NotifyUndoableEdit(slot, UCODE_CONNECT);
    CArrayEx<CFFProject::tagROUTE> route;
    route.Add({src, slot, input});
    bool ok;
    {
        // The block closes the edit scope before the input is read back below. Routes are set only
        // if the scope could be opened.
        CEngine::CEditScope edit(m_Engine);
        ok = edit.Succeeded();
        if (ok) m_Engine.SetRoutes(route);
    }
    // The edit counts as done only if the input now really has the wanted source; otherwise its
    // undo state is cancelled.
    return Finish(ok && stage->GetInput(input).SourceIdx == src, slot, UCODE_CONNECT);
}

// With the engine stopped, the phases saved for undo are those of the
// frames shown, and no stage thread moves them meanwhile.
bool CVantorView::SyncOscillators()
{
    if (!m_Engine.GetPluginCount()) return false;
    bool ok;
    {
        CEngine::CStopScope stop(m_Engine, false);
        if (!stop.Succeeded()) return false;
        m_Undo.NotifyUndoableEdit(0, UCODE_SYNC_OSC);
        ok = m_Engine.SyncOscillators();
    }
    // Outside the block, so the engine is no longer held stopped while the rows are filled.
    RefreshRows();
    m_Host.UpdateCommandUI();
    return ok;
}

void CVantorView::OnTabDrop(int dragged, int target)
{
    if (target >= 0 && target != dragged) Move(dragged, target);
}

void CVantorView::CancelDrag()
{
    m_Tabs->CancelDrag();
}

int CVantorView::SlotFromPoint(const QPoint& global) const
{
    const QPoint p = m_Tabs->mapFromGlobal(global);
    // Inside the strip but past the last tab, tabAt gives -1, no slot; anywhere else the point
    // stands for the target slot.
    if (m_Tabs->rect().contains(p)) return m_Tabs->tabAt(p);
    return GetTargetSlot();
}

// Undo ---------------------------------------------------------------------------

void CVantorView::SaveSlotEdit(CUndoState& state)
{
    const int slot = state.GetCtrlID();
    int mark;
    // A new edit takes its mark from the code. An undo or redo instead turns the mark already in
    // the state round. Deleting slot 2 records MARK_REMOVED with the slot's info; undoing that
    // turns the mark to MARK_INSERTED, so that redo deletes the slot again, and the redo turns it
    // back with the slot's info taken anew. MARK_REPLACED stays the same both ways.
    if (m_Undo.GetAction() == CUndoManager::UA_NONE) {
        switch (state.GetCode()) {
        case UCODE_CUT:
        case UCODE_DELETE:
            mark = MARK_REMOVED;
            break;
        case UCODE_LOAD:
        case UCODE_UNLOAD:
        case UCODE_ISOLATE:
            mark = MARK_REPLACED;
            break;
        default:
            mark = MARK_INSERTED;
        }
        // Inserts are recorded after the fact, when the selection may have moved, so they use the
        // one saved beforehand; the other edits are recorded before they change anything.
        state.m_Val[1].i = mark == MARK_INSERTED ? m_PrevSel : m_Engine.GetCurSel();
    } else {
        // Swapping: the state now describes the way back.
        mark = state.m_Val[0].i;
        if (mark == MARK_REMOVED)
            mark = MARK_INSERTED;
        else if (mark == MARK_INSERTED)
            mark = MARK_REMOVED;
        if (mark == MARK_INSERTED) {  // the slot is absent now; the info to insert is kept
            state.m_Val[0].i = mark;
            return;
        }
    }
    state.m_Val[0].i = mark;
    auto* info = new CPluginUndoInfo;
    // An empty slot leaves the path in the info empty, which RestoreSlotEdit reads as an empty
    // slot.
    if (CFFPluginEx* stage = m_Engine.GetStage(slot)) stage->GetInfo(info->m_Info);
    // Routes and metaparameters are saved with the slot, because RestoreSlotEdit puts both back
    // once the plugin is in place again.
    m_Engine.GetRoutes(slot, info->m_Routes);
    info->m_Metaparms = m_Engine.GetMetaparms();
    state.m_Obj = info;
}

bool CVantorView::RestoreSlotEdit(const CUndoState& state)
{
    const int slot = state.GetCtrlID();
    const auto* info = static_cast<const CPluginUndoInfo*>(state.m_Obj.Get());
    bool ok = false;
    switch (state.m_Val[0].i) {
    case MARK_INSERTED:  // undoing it removes the slot
        ok = m_Engine.DeletePlugin(slot);
        break;
    case MARK_REMOVED:
        if (!info) return false;
        // The same test on the path serves both cases: without one the slot becomes empty, by an
        // insert if it was removed and by an unload if it was replaced.
        ok = info->m_Info.m_Path.empty() ? m_Engine.InsertEmpty(slot) : m_Engine.InsertPluginInfo(slot, info->m_Info);
        break;
    case MARK_REPLACED:
        if (!info) return false;
        ok = info->m_Info.m_Path.empty() ? m_Engine.UnloadPlugin(slot) : m_Engine.LoadPluginInfo(slot, info->m_Info);
        break;
    }
    if (!ok) return false;
    // Routes and metaparameters refer to slots, so they are set after the plugin is back. For an
    // inserted slot that was just deleted, the saved ones would describe a slot that is gone.
    if (info && state.m_Val[0].i != MARK_INSERTED) {
        CEngine::CEditScope edit(m_Engine);
        m_Engine.SetRoutes(info->m_Routes);
        m_Engine.GetMetaparms() = info->m_Metaparms;
        // The list was replaced as a whole, so its entries have to be bound to the plugins again.
        m_Engine.BindMetaparms();
    }
    const int sel = state.m_Val[1].i;
    // A saved selection past the end moves to the last slot: 3 with three slots left becomes 2,
    // and with no slots the result is -1.
    m_Engine.SetCurSel(sel < m_Engine.GetSlotCount() ? sel : m_Engine.GetSlotCount() - 1);
    return true;
}

void CVantorView::SaveUndoState(CUndoState& state)
{
    const int code = state.GetCode();
    if (IsSlotCode(code)) return SaveSlotEdit(state);
    const int ctrl = state.GetCtrlID();
    PI info;
    const CFFPluginEx* stage = m_Engine.GetStage(m_Engine.GetCurSel());
    // The parameter codes read info below, which is filled only by this GetParmInfo call; without
    // a stage or such a parameter the state is left as it is.
    if (code >= UCODE_PARM && code <= UCODE_MOD_RANGE && !(stage && stage->GetParmInfo(ctrl, info))) return;
    switch (code) {
    case UCODE_SELECTION:
        state.m_Val[0].i = m_Engine.GetCurSel();
        break;
    case UCODE_PARM:
        state.m_Val[0].f = info.Value;
        break;
    case UCODE_MOD_ENABLE:
        state.m_Val[0].i = info.ModEnable;
        state.m_Val[1].f = info.Value;
        break;
    case UCODE_MOD_WAVE:
        state.m_Val[0].i = info.ModWave;
        break;
    case UCODE_MOD_FREQ:
        state.m_Val[0].f = info.ModFreq;
        state.m_Val[1].f = info.Value;
        break;
    case UCODE_MOD_PW:
        state.m_Val[0].f = info.ModPulseWidth;
        break;
    case UCODE_MOD_RANGE:
        state.m_Val[0].f = info.RangeStart;
        state.m_Val[1].f = info.RangeEnd;
        break;
    case UCODE_BYPASS:
        if (const CFFPluginEx* s = m_Engine.GetStage(ctrl)) state.m_Val[0].i = s->GetBypass();
        break;
    case UCODE_SOLO:
        state.m_Val[0].i = m_Engine.IsSoloActive();
        break;
    case UCODE_MOVE:
        // Moving slot 1 to slot 3 stores 3 and 1, so undo moves 3 to 1. The swap then gives 1 and
        // 3 for redo. The pair thus reads as from and to in either direction.
        if (m_Undo.GetAction() == CUndoManager::UA_NONE) {
            state.m_Val[0].i = ctrl;
            state.m_Val[1].i = m_MoveSource;
        } else {
            std::swap(state.m_Val[0].i, state.m_Val[1].i);
        }
        break;
    case UCODE_CONNECT:
        // The input's number comes from Connect the first time and stays in the state afterwards.
        // The source is read from the stage on each save, so undo and redo both get the one in use
        // at that moment.
        if (m_Undo.GetAction() == CUndoManager::UA_NONE) state.m_Val[0].i = m_ConnectInput;
        if (const CFFPluginEx* s = m_Engine.GetStage(ctrl); s && state.m_Val[0].i < s->GetNumInputs())
            state.m_Val[1].i = s->GetInput(state.m_Val[0].i).SourceIdx;
        break;
    case UCODE_MASTER_SPEED:
        state.m_Val[0].f = m_Engine.GetMasterSpeed();
        break;
    case UCODE_MONITOR_SOURCE:
        state.m_Val[0].i = m_Host.GetMonitorSlot();
        break;
    case UCODE_OPEN_CLIP:
        if (CFFPluginEx* s = m_Engine.GetStage(ctrl)) {
            auto* info = new CClipUndoInfo;
            // Without a clip the path stays empty, and RestoreUndoState then sets none.
            if (const char* path = s->GetClipPath()) info->m_Path = path;
            state.m_Obj = info;
        }
        break;
    case UCODE_SYNC_OSC: {
        auto* info = new CUndoSyncOscillatorsInfo;
        // Saves the phase of every modulating parameter in the running plugins, together with its
        // slot and index, so that undo can find the same oscillator again.
        for (CPlugin* p : m_Engine.GetRunList()) {
            const auto* stage = static_cast<const CFFPluginEx*>(p);
            const CArrayEx<CFFParm>& parms = stage->GetParms();
            for (int i = 0; i < parms.GetSize(); i++)
                if (parms[static_cast<size_t>(i)].m_Modulating)
                    info->m_Phase.Add({p->GetSlotIdx(), i, float(parms[static_cast<size_t>(i)].m_Osc.GetPhase())});
        }
        state.m_Obj = info;
        break;
    }
    }
}

bool CVantorView::SetMonitorSource(int slot)
{
    // Choosing the slot already monitored succeeds without an undo step.
    if (slot == m_Host.GetMonitorSlot()) return true;
    m_Undo.NotifyUndoableEdit(0, UCODE_MONITOR_SOURCE);
    const bool ok = m_Host.SetMonitorSlot(slot);
    if (!ok) m_Undo.CancelUndoableEdit(0, UCODE_MONITOR_SOURCE);
    // The marks are drawn from the host's answer and not from slot, so they are right after a
    // failure too.
    UpdateMonitorMark();
    return ok;
}

void CVantorView::RestoreUndoState(const CUndoState& state)
{
    const int code = state.GetCode();
    const int ctrl = state.GetCtrlID();
    if (IsSlotCode(code)) {
        // The remaining states count on the slots being as this one would have left them, so when
        // it fails the whole history is dropped.
        if (!RestoreSlotEdit(state)) m_Undo.DiscardAllEdits();
        return;
    }
    switch (code) {
    case UCODE_SELECTION:
        // A slot that no longer exists becomes no selection.
        m_Engine.SetCurSel(state.m_Val[0].i < m_Engine.GetSlotCount() ? state.m_Val[0].i : -1);
        break;
    case UCODE_PARM:
    case UCODE_MOD_ENABLE:
    case UCODE_MOD_WAVE:
    case UCODE_MOD_FREQ:
    case UCODE_MOD_PW:
    case UCODE_MOD_RANGE:
        RestoreParm(state);
        break;
    case UCODE_BYPASS:
        m_Engine.SetBypass(ctrl, state.m_Val[0].i != 0);
        break;
    case UCODE_SOLO:
        if (state.m_Val[0].i)
            m_Engine.Solo(ctrl);
        else
            m_Engine.Unsolo();
        UpdateView();
        break;
    case UCODE_MOVE:
        // The state holds the way back: from its first slot to its second.
        if (!m_Engine.MovePlugin(state.m_Val[0].i, state.m_Val[1].i)) {
            m_Undo.DiscardAllEdits();
            return;
        }
        if (m_Undo.GetAction() == CUndoManager::UA_UNDO) m_Engine.SetCurSel(ctrl);
        break;
    case UCODE_CONNECT: {
        CArrayEx<CFFProject::tagROUTE> route;
        // The members are source, slot and input, in the order Connect uses; SaveUndoState keeps
        // the source in the second value and the input in the first.
        route.Add({state.m_Val[1].i, ctrl, state.m_Val[0].i});
        CEngine::CEditScope edit(m_Engine);
        if (!edit.Succeeded()) {
            m_Undo.DiscardAllEdits();
            return;
        }
        m_Engine.SetRoutes(route);
        break;
    }
    case UCODE_MASTER_SPEED:
        m_Engine.SetMasterSpeed(state.m_Val[0].f);
        if (m_MasterDlg) m_MasterDlg->SetSpeed(state.m_Val[0].f);
        break;
    case UCODE_MONITOR_SOURCE:
        // The host is called directly, since SetMonitorSource would record a new edit in the
        // middle of an undo.
        m_Host.SetMonitorSlot(state.m_Val[0].i);
        UpdateMonitorMark();
        break;
    case UCODE_OPEN_CLIP:
        // An empty path means that no clip was open before the edit; the clip in place then stays.
        if (const auto* info = static_cast<const CClipUndoInfo*>(state.m_Obj.Get()); info && !info->m_Path.empty())
            m_Host.SetClip(state.GetCtrlID(), info->m_Path);
        break;
    case UCODE_SYNC_OSC: {
        CEngine::CStopScope stop(m_Engine, false);
        // Redo lines the oscillators up afresh and needs no saved phases; undo writes the saved
        // ones back and passes over slots that have no stage now. The engine is stopped for both.
        if (m_Undo.GetAction() == CUndoManager::UA_REDO) {
            m_Engine.SyncOscillators();
        } else if (const auto* info = static_cast<const CUndoSyncOscillatorsInfo*>(state.m_Obj.Get())) {
            for (const tagOSC_PHASE& p : info->m_Phase)
                if (CFFPluginEx* stage = m_Engine.GetStage(p.Slot)) stage->SetModPhase(p.Parm, p.Phase);
        }
        break;
    }
    }
}

std::string CVantorView::GetUndoTitle(const CUndoState& state)
{
    const int code = state.GetCode();
    // The table covers the low codes without gaps; the later ones are listed below, and a code in
    // neither place gets an empty title.
    if (code < int(std::size(kUndoTitle))) return LoadStr(kUndoTitle[code]);
    switch (code) {
    case UCODE_LOAD_BALANCE:
        return LoadStr(IDS_UNDO_LOAD_BALANCE);
    case UCODE_SYNC_OSC:
        return LoadStr(IDS_UNDO_SYNC_OSC);
    case UCODE_MONITOR_SOURCE:
        return LoadStr(IDS_UNDO_MONITOR_SOURCE);
    case UCODE_ISOLATE:
        return LoadStr(IDS_UNDO_ISOLATE);
    }
    return {};
}

// Commands -------------------------------------------------------------------------

bool CVantorView::HandlesCommand(int cmd)
{
    // RunMenu asks this before it sets an item's state, and ShowSlotMenu greys out what is not
    // listed. The metaparameter commands are not here although OnCommand carries them out;
    // ShowRowMenu sets their state itself.
    switch (cmd) {
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_INSERT:
    case ID_EDIT_DELETE:
    case ID_EDIT_INSERT_EMPTY:
    case ID_EDIT_SYNC_OSCILLATORS:
    case ID_MOD_RANGE_EDIT:
    case ID_MOD_RANGE_REMOVE:
    case ID_MOD_RANGE_SET_START:
    case ID_MOD_RANGE_SET_END:
    case ID_MOD_RANGE_GOTO_START:
    case ID_MOD_RANGE_GOTO_END:
    case ID_PLUGIN_LOAD:
    case ID_PLUGIN_UNLOAD:
    case ID_PLUGIN_BYPASS:
    case ID_PLUGIN_SOLO:
    case ID_PLUGIN_PROPERTIES:
    case ID_PLUGIN_MONITOR:
    case ID_PLUGIN_ISOLATE:
    case ID_PLUGIN_RESTART:
        return true;
    default:
        return (cmd >= ID_INPUT_FIRST && cmd <= ID_INPUT_LAST) ||
               (cmd >= ID_PLUGIN_RECENT1 && cmd < ID_PLUGIN_RECENT1 + int{RECENT_PLUGINS});
    }
}

QLineEdit* CVantorView::FocusedEdit() const
{
    // The cast gives null both for another kind of widget and for no focus at all.
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

CFFPlugsRow* CVantorView::FocusedRow() const
{
    // The focus is normally on a control inside a row, so the search goes up through the parents
    // to the first row. A row that is not in this view's table counts as none.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* row = qobject_cast<CFFPlugsRow*>(w)) return m_Rows->isAncestorOf(row) ? row : nullptr;
    return nullptr;
}

bool CVantorView::IsCommandEnabled(int cmd) const
{
    // The target and not the selection, so that a slot menu shows the state of the slot it was
    // opened on before that slot is selected.
    const int target = GetTargetSlot();
    const QLineEdit* edit = FocusedEdit();
    const CFFPlugsRow* row = FocusedRow();
    switch (cmd) {
    case ID_EDIT_CUT:
        // With the focus in a text edit, cut, copy and paste act on its text, and their state
        // follows the edit and not the slot. OnCommand makes the same choice.
        return edit ? edit->hasSelectedText() && !edit->isReadOnly() : m_Engine.IsValidSlot(target);
    case ID_EDIT_COPY:
        return edit ? edit->hasSelectedText() : m_Engine.IsValidSlot(target);
    case ID_EDIT_PASTE:
        return edit ? QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText()
                    : ClipboardHasSlot();
    case ID_EDIT_INSERT:
    case ID_EDIT_INSERT_EMPTY:
        // These need no slot: without a selection OnCommand adds at the end.
        return true;
    case ID_EDIT_DELETE:
    case ID_PLUGIN_LOAD:
        return m_Engine.IsValidSlot(target);
    case ID_PLUGIN_UNLOAD:
    case ID_PLUGIN_BYPASS:
    case ID_PLUGIN_PROPERTIES:
    case ID_PLUGIN_MONITOR:
    case ID_PLUGIN_ISOLATE:
        return HasStage(target);
    case ID_PLUGIN_RESTART:
        return CanRestart(target);
    case ID_PLUGIN_SOLO:
        // Stays enabled while a solo is on, even over an empty slot, so that the solo can be ended
        // from there.
        return HasStage(target) || m_Engine.IsSoloActive();
    case ID_EDIT_SYNC_OSCILLATORS:
        return m_Engine.GetPluginCount() > 0;
    case ID_MOD_RANGE_SET_START:
    case ID_MOD_RANGE_SET_END:
        return row != nullptr;
    case ID_MOD_RANGE_EDIT:
        return row && HasStage(target);
    case ID_MOD_RANGE_REMOVE:
    case ID_MOD_RANGE_GOTO_START:
    case ID_MOD_RANGE_GOTO_END:
        return row && row->HasRange();
    default:
        if (cmd >= ID_PLUGIN_RECENT1 && cmd < ID_PLUGIN_RECENT1 + int{RECENT_PLUGINS})
            return cmd - ID_PLUGIN_RECENT1 < m_RecentPlugins.GetList().size();
        return cmd >= ID_INPUT_FIRST && cmd <= ID_INPUT_LAST && HasStage(target);
    }
}

int CVantorView::IsCommandChecked(int cmd) const
{
    // The result has three values: 1 and 0 for commands with a check mark, and -1 for those
    // without one, which ShowSlotMenu leaves as plain items.
    switch (cmd) {
    case ID_PLUGIN_BYPASS: {
        const CFFPluginEx* stage = m_Engine.GetStage(GetTargetSlot());
        return stage && stage->GetBypass();
    }
    case ID_PLUGIN_SOLO:
        return m_Engine.IsSoloActive();
    case ID_PLUGIN_ISOLATE: {
        const CFFPluginEx* stage = m_Engine.GetStage(GetTargetSlot());
        return stage && stage->GetLibrary().IsIsolated();
    }
    case ID_PLUGIN_MONITOR:
        // Without the stage test, no target and no monitored slot, both -1, would compare equal
        // and show a check mark.
        return HasStage(GetTargetSlot()) && m_Host.GetMonitorSlot() == GetTargetSlot();
    default:
        return -1;
    }
}

void CVantorView::OnCommand(int cmd)
{
    // The flag is cleared before the command runs, so that GetTargetSlot gives the selection from
    // here on. A menu opened beside the tabs has the target -1, which clears the selection and
    // makes the inserts below append.
    if (m_Context) {
        // A command from the slot menu: the menu's slot becomes the selection.
        m_Context = false;
        if (m_ContextTarget != m_Engine.GetCurSel()) m_Engine.SetCurSel(m_ContextTarget);
    }
    const int target = m_Engine.GetCurSel();
    // With four slots and none selected, new slots go in at 4, the end; with slot 1 selected they
    // go in at 1.
    const int append = target < 0 ? m_Engine.GetSlotCount() : target;
    QLineEdit* edit = FocusedEdit();
    QString path;
    switch (cmd) {
    case ID_EDIT_COPY:
        if (edit) return edit->copy();
        Copy(target);
        break;
    case ID_EDIT_CUT:
        if (edit) return edit->cut();
        Cut(target);
        break;
    case ID_EDIT_PASTE:
        if (edit) return edit->paste();
        Paste(append);
        break;
    case ID_EDIT_INSERT:
        // A cancelled prompt ends the test before Insert runs, so the message appears only for a
        // plugin that could not be inserted. Loading works the same way.
        if (m_Host.PromptPlugin(IDS_TITLE_INSERT_PLUGIN, path) && !Insert(append, path.toStdString()))
            ShowMessage(IDS_CANT_INSERT_PLUGIN);
        break;
    case ID_PLUGIN_LOAD:
        if (m_Engine.IsValidSlot(target) && m_Host.PromptPlugin(IDS_TITLE_LOAD_PLUGIN, path) &&
            !Load(target, path.toStdString()))
            ShowMessage(IDS_CANT_LOAD_PLUGIN);
        break;
    case ID_EDIT_INSERT_EMPTY:
        InsertEmpty(append);
        break;
    case ID_EDIT_DELETE:
        Delete(target);
        break;
    case ID_PLUGIN_UNLOAD:
        Unload(target);
        break;
    case ID_PLUGIN_BYPASS:
        if (const CFFPluginEx* stage = m_Engine.GetStage(target)) Bypass(target, !stage->GetBypass());
        break;
    case ID_PLUGIN_SOLO:
        Solo(target);
        break;
    case ID_PLUGIN_ISOLATE:
        if (const CFFPluginEx* stage = m_Engine.GetStage(target)) Isolate(target, !stage->GetLibrary().IsIsolated());
        break;
    case ID_PLUGIN_RESTART:
        Restart(target);
        break;
    case ID_PLUGIN_MONITOR:
        // A second time on the monitored slot goes back to the output.
        SetMonitorSource(m_Host.GetMonitorSlot() == target ? -1 : target);
        break;
    case ID_PLUGIN_PROPERTIES:
        if (const CFFPluginEx* stage = m_Engine.GetStage(target)) ShowPluginProperties(stage->GetPath());
        break;
    case ID_EDIT_SYNC_OSCILLATORS:
        SyncOscillators();
        break;
    case ID_MOD_RANGE_EDIT:
        EditModRange();
        break;
    case ID_MOD_RANGE_REMOVE:
    case ID_MOD_RANGE_SET_START:
    case ID_MOD_RANGE_SET_END:
    case ID_MOD_RANGE_GOTO_START:
    case ID_MOD_RANGE_GOTO_END:
        OnModRangeCommand(cmd);
        break;
    default:
        if (cmd >= ID_METAPARM_FIRST && cmd <= ID_METAPARM_ALL) OnMetaparmCommand(cmd, target);
        if (cmd >= ID_PLUGIN_RECENT1 && cmd < ID_PLUGIN_RECENT1 + int{RECENT_PLUGINS}) OnRecentPlugin(cmd - ID_PLUGIN_RECENT1);
        if (cmd >= ID_INPUT_FIRST && cmd <= ID_INPUT_LAST) {
            // Each input takes up one id for the default source and one for each plugin, just as
            // InsertInputMenus hands them out. With 3 plugins n is 4: offset 6 gives plugin 6 % 4
            // - 1 = 1 for input 6 / 4 = 1, and offset 4 gives -1, the default source, for input 1.
            // Both places have to use the same n.
            const int n = m_Engine.GetPluginCount() + 1;
            Connect((cmd - ID_INPUT_FIRST) % n - 1, target, (cmd - ID_INPUT_FIRST) / n);
        }
    }
    m_Host.UpdateCommandUI();
}

// A plugin that no longer loads leaves the list.
void CVantorView::OnRecentPlugin(int index)
{
    if (index >= m_RecentPlugins.GetList().size()) return;
    // The path is copied out of the list first, since a successful Insert or Load adds it to that
    // same list.
    const std::string path = m_RecentPlugins.GetList()[index].toStdString();
    const int target = m_Engine.GetCurSel();
    // Without a selection the plugin becomes a new slot at the end, otherwise it replaces the one
    // in the selected slot. Both touch the recent list only on success, so after a failure index
    // still names the same entry.
    if (target < 0 ? Insert(m_Engine.GetSlotCount(), path) : Load(target, path)) return;
    m_RecentPlugins.Remove(index);
    ShowMessage(IDS_CANT_LOAD_PLUGIN);
}

// Modulation range -------------------------------------------------------------------

void CVantorView::ReportRange(int row, float start, float end)
{
    auto* r = static_cast<CFFPlugsRow*>(m_Rows->GetRow(row));
    // A range of no length means none, which is written as -1 at both ends.
    if (start == end) start = end = -1;
    // The row has to show the range first: OnParmRowEdit takes no values but reads them back from
    // the row.
    r->ShowRange(start, end);
    OnParmRowEdit(row, CFFPlugsRow::IDC_SLIDER);
}

void CVantorView::OnModRangeCommand(int cmd)
{
    CFFPlugsRow* row = FocusedRow();
    if (!row) return;
    const int i = row->GetRowIndex();
    float start, end;
    row->GetRange(start, end);
    const bool has = row->HasRange();
    const float value = static_cast<float>(row->GetEdit(CFFPlugsRow::IDC_VALUE)->GetVal());
    switch (cmd) {
    case ID_MOD_RANGE_SET_START:
        // Without a range the other end goes to its limit: at a value of 0.3, setting the start
        // gives 0.3 to 1 and setting the end gives 0 to 0.3. With a range the other end stays.
        ReportRange(i, value, has ? end : 1);
        break;
    case ID_MOD_RANGE_SET_END:
        ReportRange(i, has ? start : 0, value);
        break;
    case ID_MOD_RANGE_REMOVE:
        ReportRange(i, -1, -1);
        break;
    case ID_MOD_RANGE_GOTO_START:
    case ID_MOD_RANGE_GOTO_END:
        if (!has) return;
        row->GetEdit(CFFPlugsRow::IDC_VALUE)->SetVal(cmd == ID_MOD_RANGE_GOTO_START ? start : end, CNumEdit::NOTIFY_ALL);
        break;
    }
}

// A new metaparameter for the focused row's parameter, the slot's bypass, or
// every parameter of the slot; the metaparameter bar shows and edits them.
void CVantorView::OnMetaparmCommand(int cmd, int slot)
{
    const CFFPluginEx* stage = m_Engine.GetStage(slot);
    if (!stage) return;
    // The bypass and whole-slot ids are tested first, so that the subtraction in the last branch
    // sees only the ids of a single property.
    if (cmd == ID_METAPARM_BYPASS) {
        // For a bypass, TARGET_BYPASS stands in the place of the slot and the slot in the place of
        // the parameter.
        m_Engine.CreateMetaparm(TARGET_BYPASS, slot, 0);
    } else if (cmd == ID_METAPARM_ALL) {
        for (int i = 0; i < stage->GetParms().GetSize(); i++) m_Engine.CreateMetaparm(slot, i, 0);
    } else if (const CFFPlugsRow* row = FocusedRow()) {
        // The distance from the first id is the property's number, in the order of the items in
        // ShowRowMenu: ID_METAPARM_FIRST + 2 is the waveform. Number 0 is the parameter itself,
        // which the branch for all parameters uses.
        m_Engine.CreateMetaparm(slot, row->GetRowIndex(), cmd - ID_METAPARM_FIRST);
    }
    m_Host.UpdateCommandUI();
}

void CVantorView::EditModRange()
{
    CFFPlugsRow* row = FocusedRow();
    const CFFPluginEx* stage = m_Engine.GetStage(m_Engine.GetCurSel());
    if (!row || !stage) return;
    // The number is kept rather than the row, and ReportRange looks the row up again after the
    // dialog has closed.
    const int i = row->GetRowIndex();
    float start, end;
    row->GetRange(start, end);
    QDialog dlg(this);
    dlg.setWindowTitle(QString::fromStdString(
        FormatStr(IDS_MOD_RANGE_TITLE, stage->GetParms()[static_cast<size_t>(i)].m_Name)));
    auto* form = new QFormLayout(&dlg);
    auto* startEdit = new CNumEdit(&dlg);
    auto* endEdit = new CNumEdit(&dlg);
    startEdit->SetVal(start);
    endEdit->SetVal(end);
    form->addRow(LoadStr(IDS_MOD_RANGE_START), startEdit);
    form->addRow(LoadStr(IDS_MOD_RANGE_END), endEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // Commit comes before the dialog closes so that GetVal below returns what was just typed.
        // The captures by reference hold because exec does not return before the dialog is done.
        startEdit->Commit();
        endEdit->Commit();
        dlg.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted) return;
    // A negative end removes the range, and ends in the wrong order are swapped: 0.8 and 0.2
    // become 0.2 to 0.8.
    float s = static_cast<float>(startEdit->GetVal()), e = static_cast<float>(endEdit->GetVal());
    if (s < 0 || e < 0)
        s = e = -1;
    else if (s > e)
        std::swap(s, e);
    // Each end is limited to 1, so 0.5 and 3 give 0.5 to 1. If both lie above 1 they become equal,
    // which ReportRange takes as no range.
    ReportRange(i, std::min(s, 1.0f), std::min(e, 1.0f));
}

// Menus ------------------------------------------------------------------------------

bool CVantorView::BuildSourceMenu(QMenu& menu, int firstId, int checked)
{
    auto add = [&](const QString& text, int id, bool check) {
        QAction* a = menu.addAction(text);
        a->setData(id);
        a->setCheckable(true);
        a->setChecked(check);
    };
    // The default source gets firstId and plugin k gets firstId + 1 + k, which OnCommand turns
    // back into -1 and k. A negative checked marks the default.
    add(LoadStr(IDS_SOURCE_DEFAULT), firstId, checked < 0);
    for (int k = 0; k < m_Engine.GetPluginCount(); k++)
        add(QString::fromStdString(m_Engine.GetPlugin(k)->GetName()), firstId + 1 + k, k == checked);
    return true;
}

int CVantorView::InsertInputMenus(QMenu& menu, int pos, int slot)
{
    const QList<QAction*> actions = menu.actions();
    // A null action makes the inserts below append at the end of the menu.
    QAction* before = pos < actions.size() ? actions[pos] : nullptr;
    const CFFPluginEx* stage = m_Engine.GetStage(slot);
    const int inputs = stage && !stage->IsSource() ? stage->GetNumInputs() : 0;
    // An empty slot, a source plugin or one without inputs still gets one entry, disabled, so the
    // menu keeps its shape.
    if (!inputs) {
        QAction* a = new QAction(MenuText(IDS_MENU_PLUGIN_INPUT), &menu);
        a->setEnabled(false);
        menu.insertAction(before, a);
        return 1;
    }
    const int n = m_Engine.GetPluginCount() + 1;
    for (int i = 0; i < inputs; i++) {
        QString title = MenuText(IDS_MENU_PLUGIN_INPUT);
        // Several inputs are told apart by a letter, A for input 0 and B for input 1; a single one
        // gets none.
        if (inputs > 1) title += QString(" %1").arg(QChar('A' + i));
        auto* sub = new QMenu(title, &menu);
        BuildSourceMenu(*sub, ID_INPUT_FIRST + i * n, stage->GetInputRunIdx(i));
        menu.insertMenu(before, sub);
    }
    return inputs;
}

void CVantorView::RunMenu(QMenu& menu, const QPoint& global)
{
    // The items' enable states are the view's; a chosen item runs here.
    for (QAction* a : menu.actions())
        if (!a->menu() && a->data().isValid() && HandlesCommand(a->data().toInt()))
            a->setEnabled(IsCommandEnabled(a->data().toInt()));
    // exec returns when the menu has closed, with null if nothing was chosen. The flag for the
    // menu's slot is then cleared here, while OnCommand clears it itself after it has used the
    // slot.
    QAction* chosen = menu.exec(global);
    if (chosen && chosen->data().isValid())
        OnCommand(chosen->data().toInt());
    else
        m_Context = false;
}

void CVantorView::ShowSlotMenu(const QPoint& global, int slot)
{
    static const tagMENU_ITEM items[] = {
        {ID_PLUGIN_LOAD, IDS_MENU_PLUGIN_LOAD},   {ID_PLUGIN_UNLOAD, IDS_MENU_PLUGIN_UNLOAD},
        {ID_PLUGIN_MONITOR, IDS_MENU_PLUGIN_MONITOR}, {ID_PLUGIN_BYPASS, IDS_MENU_PLUGIN_BYPASS},
        {ID_PLUGIN_SOLO, IDS_MENU_PLUGIN_SOLO},   {ID_PLUGIN_ISOLATE, IDS_MENU_PLUGIN_ISOLATE},
        {ID_PLUGIN_RESTART, IDS_MENU_PLUGIN_RESTART}, {0, 0},
        {ID_EDIT_INSERT, IDS_MENU_EDIT_INSERT},   {ID_EDIT_DELETE, IDS_MENU_EDIT_DELETE},
        {ID_EDIT_INSERT_EMPTY, IDS_MENU_EDIT_INSERT_EMPTY}, {0, 0},
        {ID_EDIT_CUT, IDS_MENU_EDIT_CUT},         {ID_EDIT_COPY, IDS_MENU_EDIT_COPY},
        {ID_EDIT_PASTE, IDS_MENU_EDIT_PASTE},     {0, 0},
        {ID_PLUGIN_INPUT, IDS_MENU_PLUGIN_INPUT}, {ID_PLUGIN_PROPERTIES, IDS_MENU_PLUGIN_PROPERTIES},
    };
    // Set before the items are built, since their check marks and enabled states are asked for
    // through GetTargetSlot.
    m_Context = true;
    m_ContextTarget = slot;
    QMenu menu(this);
    int inputPos = -1;
    for (const tagMENU_ITEM& it : items) {
        if (!it.Cmd) {
            menu.addSeparator();
            continue;
        }
        if (it.Cmd == ID_PLUGIN_INPUT) {
            // Remembers the place for the input menus, which are inserted after the loop.
            // Separators count as actions, so this is the index that the next item, the
            // properties, will get, and the inputs end up just before it.
            inputPos = int(menu.actions().size());
            continue;
        }
        QAction* a = menu.addAction(MenuText(it.TextId));
        a->setData(it.Cmd);
        const int checked = HandlesCommand(it.Cmd) ? IsCommandChecked(it.Cmd) : -1;
        a->setCheckable(checked >= 0);
        a->setChecked(checked > 0);
        if (!HandlesCommand(it.Cmd)) a->setEnabled(false);  // built elsewhere
    }
    InsertInputMenus(menu, inputPos, slot);
    RunMenu(menu, global);
}

void CVantorView::ShowRowMenu(const QPoint& global, int row)
{
    static const tagMENU_ITEM items[] = {
        {ID_MOD_RANGE_EDIT, IDS_MENU_MOD_RANGE_EDIT},         {ID_MOD_RANGE_REMOVE, IDS_MENU_MOD_RANGE_REMOVE},
        {0, 0},
        {ID_MOD_RANGE_SET_START, IDS_MENU_MOD_RANGE_SET_START}, {ID_MOD_RANGE_SET_END, IDS_MENU_MOD_RANGE_SET_END},
        {0, 0},
        {ID_MOD_RANGE_GOTO_START, IDS_MENU_MOD_RANGE_GOTO_START}, {ID_MOD_RANGE_GOTO_END, IDS_MENU_MOD_RANGE_GOTO_END},
    };
    auto* r = static_cast<CFFPlugsRow*>(m_Rows->GetRow(row));
    // The range and metaparameter commands act on the focused row, so a row clicked without having
    // the focus gets it first; a control in the row that has it keeps it.
    if (!r->isAncestorOf(QApplication::focusWidget())) r->GetSlider()->setFocus(Qt::PopupFocusReason);
    QMenu menu(this);
    const QString popup = LoadStr(IDS_POPUP_EDIT_MOD_RANGE);
    // Takes the text after the bar. Without one indexOf gives -1, and mid(0) is the whole string.
    QMenu* range = menu.addMenu(popup.mid(popup.indexOf('|') + 1));
    for (const tagMENU_ITEM& it : items) {
        if (!it.Cmd) {
            range->addSeparator();
            continue;
        }
        QAction* a = range->addAction(MenuText(it.TextId));
        a->setData(it.Cmd);
        a->setEnabled(IsCommandEnabled(it.Cmd));
    }
    static const tagMENU_ITEM metaparm[] = {
        {ID_METAPARM_FIRST, IDS_MENU_METAPARM_PARM},        {ID_METAPARM_FIRST + 1, IDS_MENU_METAPARM_MOD_ENABLE},
        {ID_METAPARM_FIRST + 2, IDS_MENU_METAPARM_MOD_WAVE}, {ID_METAPARM_FIRST + 3, IDS_MENU_METAPARM_MOD_FREQ},
        {ID_METAPARM_FIRST + 4, IDS_MENU_METAPARM_MOD_PW},  {0, 0},
        {ID_METAPARM_BYPASS, IDS_MENU_METAPARM_BYPASS},     {ID_METAPARM_ALL, IDS_MENU_METAPARM_ALL},
    };
    QMenu* meta = menu.addMenu(MenuText(IDS_POPUP_METAPARM));
    for (const tagMENU_ITEM& it : metaparm) {
        if (!it.Cmd) {
            meta->addSeparator();
            continue;
        }
        meta->addAction(MenuText(it.TextId))->setData(it.Cmd);
    }
    // These ids are not known to IsCommandEnabled, so the menu is switched as a whole: a
    // metaparameter needs a plugin in the selected slot.
    meta->setEnabled(HasStage(m_Engine.GetCurSel()));
    // m_Context is not set for this menu, as the rows belong to the selected slot and OnCommand
    // then works on the selection.
    QAction* chosen = menu.exec(global);
    if (chosen && chosen->data().isValid()) OnCommand(chosen->data().toInt());
}

void CVantorView::contextMenuEvent(QContextMenuEvent* e)
{
    QPoint global = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        if (CFFPlugsRow* row = FocusedRow()) {
            // This is the point that FixContextMenuPoint replaces with one near the focused
            // control.
            QPoint p(-1, -1);
            m_Rows->FixContextMenuPoint(p);
            return ShowRowMenu(p, row->GetRowIndex());
        }
        const int t = GetTargetSlot();
        // From the keyboard with the focus outside the rows, the menu opens at the target slot's
        // tab, or at the strip's corner when there is no such tab.
        const QRect r = t >= 0 && t < m_Tabs->count() ? m_Tabs->tabRect(t) : m_Tabs->rect();
        return ShowSlotMenu(m_Tabs->mapToGlobal(r.topLeft() + QPoint(10, 10)), t);
    }
    const QPoint inTabs = m_Tabs->mapFromGlobal(global);
    // Past the last tab tabAt gives -1, and the menu opens for no slot.
    if (m_Tabs->rect().contains(inTabs)) return ShowSlotMenu(global, m_Tabs->tabAt(inTabs));
    const int row = m_Rows->RowFromPoint(m_Rows->mapFromGlobal(global));
    if (row >= 0) return ShowRowMenu(global, row);
    // Below the tabs but on no row, the menu is that of the selected slot.
    ShowSlotMenu(global, GetTargetSlot());
}

void CVantorView::ShowPluginProperties(const std::string& path)
{
    std::string text, caption;
    // Its calls are watched as a stage's are.
    if (!CFFPlugin::GetProperties(path, text, caption, static_cast<uint32_t>(m_Engine.GetFrameTimeout())))
        return;  // it has said why
    // A metaplugin also lists the plugins it carries or links.
    if (const std::string contents = GetMetaplugContents(path); !contents.empty()) text += "\n" + contents;
    QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}
