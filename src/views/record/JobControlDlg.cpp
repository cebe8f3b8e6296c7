/*
 * Shows the job list in a tree, lets the user edit it and runs it as a batch through m_Runner,
 * which is handed this dialog to work with. Edits change m_List first and UpdateList then rebuilds
 * the tree from it, so a tree row and a list index are the same number. WaitForRecording runs a
 * nested event loop, so buttons, menus and dragging still respond during a batch; that is why many
 * handlers ask IsRunning or GetCurJob before they touch the list. The constructor reads the list
 * from its automatic file and the destructor writes it back.
 */
#include "views/record/JobControlDlg.h"

#include <ctime>
#include <filesystem>

#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "record/Recorder.h"
#include "settings/Persist.h"
#include "views/RowDrag.h"

namespace {

const char JOB_SHUTDOWN[] = "JobShutdown";

enum { COL_NAME, COL_SOURCE, COL_DEST, COL_START, COL_END, COL_STATUS, COLS };
// Both tables follow the order of the COL_ values; a new column needs an entry in each.
const int kColWidth[COLS] = {100, 75, 75, 50, 50, 100};
const int kColTitle[COLS] = {IDS_JOB_COL_NAME, IDS_JOB_COL_SOURCE, IDS_JOB_COL_DEST,
                             IDS_JOB_COL_START, IDS_JOB_COL_END, IDS_JOB_COL_STATUS};

}  // namespace

CJobControlDlg::CJobControlDlg(CEngine& engine, CRecorder& recorder, tagHOOKS hooks, QWidget* parent)
    : CToolDlg("JobControlDlg", parent), m_Runner(m_List, engine, recorder, *this), m_Recorder(recorder),
      m_Hooks(std::move(hooks))
{
    setWindowTitle(LoadStr(IDS_JOB_CONTROL_TITLE));
    m_Tree = new QTreeWidget(this);
    m_Tree->setObjectName("Jobs");
    m_Tree->setRootIsDecorated(false);
    m_Tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList titles;
    for (const int id : kColTitle) titles.append(LoadStr(id));
    m_Tree->setHeaderLabels(titles);
    for (int c = 0; c < COLS; c++) m_Tree->setColumnWidth(c, kColWidth[c]);
    // An item view gets its mouse events at the viewport, so the drag and the event filter are
    // attached there and not to the tree.
    m_Drag = std::make_unique<CRowDrag>(m_Tree->viewport());
    m_Tree->viewport()->installEventFilter(this);

    auto button = [this](int id, const char* name) {
        auto* b = new QPushButton(LoadStr(id), this);
        b->setObjectName(name);
        // An auto-default button in a dialog answers to Enter, which could start or abort a batch
        // unintended.
        b->setAutoDefault(false);
        return b;
    };
    auto* ok = button(IDS_JOB_OK, "OK");
    m_MoveUp = button(IDS_JOB_MOVE_UP, "MoveUp");
    m_MoveDown = button(IDS_JOB_MOVE_DOWN, "MoveDown");
    m_Postpone = button(IDS_JOB_POSTPONE, "Postpone");
    m_Delete = button(IDS_JOB_DELETE, "Delete");
    m_Start = button(IDS_JOB_START, "Start");
    m_Abort = button(IDS_JOB_ABORT, "Abort");
    m_Skip = button(IDS_JOB_SKIP, "Skip");
    m_Progress = new QProgressBar(this);
    m_Progress->setRange(0, 100);
    m_Progress->setTextVisible(false);
    m_Percent = new QLabel("0%", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_Tree, 0, 0, 8, 1);
    QPushButton* column[] = {ok, m_MoveUp, m_MoveDown, m_Postpone, m_Delete, m_Start, m_Abort, m_Skip};
    for (int i = 0; i < 8; i++) grid->addWidget(column[i], i, 1);
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel(LoadStr(IDS_JOB_CURRENT), this));
    current->addWidget(m_Progress, 1);
    current->addWidget(m_Percent);
    grid->addLayout(current, 8, 0, 1, 2);
    // After the grid, because CreateMenus needs layout(), and before the setting is read below,
    // because it creates m_Shutdown.
    CreateMenus();

    // Hiding keeps the dialog object, so the list and a running batch go on.
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_MoveUp, &QPushButton::clicked, this, [this] { MoveSel(-1); });
    connect(m_MoveDown, &QPushButton::clicked, this, [this] { MoveSel(1); });
    connect(m_Postpone, &QPushButton::clicked, this, [this] { TogglePostpone(GetSel()); });
    connect(m_Delete, &QPushButton::clicked, this, [this] {
        const int sel = GetSel();
        // Only the job the batch is working on is protected; others can be deleted during a run.
        if (sel < 0 || sel == m_Runner.GetCurJob()) return;
        m_List.Delete(sel);
        UpdateList();
        // Selects the job that moved into the gap, or the new last one: deleting index 4 of five
        // jobs selects 3. An emptied list gives -1, which selects nothing.
        Select(std::min(sel, m_List.GetCount() - 1));
    });
    connect(m_Start, &QPushButton::clicked, this, &CJobControlDlg::StartBatch);
    connect(m_Abort, &QPushButton::clicked, this, &CJobControlDlg::AbortBatch);
    connect(m_Skip, &QPushButton::clicked, this, &CJobControlDlg::SkipJob);
    connect(m_Tree, &QTreeWidget::itemSelectionChanged, this, &CJobControlDlg::UpdateButtons);
    connect(m_Tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDoubleClick(m_Tree->indexOfTopLevelItem(item)); });
    connect(m_Tree, &QTreeWidget::customContextMenuRequested, this, &CJobControlDlg::OnContextMenu);

    m_Shutdown->setChecked(CPersist::GetInt(CPersist::SETTINGS, JOB_SHUTDOWN, 0) != 0);
    LoadAutoFile();
    // Needed even when no file was read, since it also gives the buttons their first states.
    UpdateList();
}

CJobControlDlg::~CJobControlDlg()
{
    SaveAutoFile();
    // The menu action is a child object, which Qt deletes only in the base class destructor, so it
    // can still be read here.
    CPersist::WriteInt(CPersist::SETTINGS, JOB_SHUTDOWN, m_Shutdown->isChecked());
}

void CJobControlDlg::CreateMenus()
{
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    QMenu* file = bar->addMenu(LoadStr(IDS_JOB_MENU_FILE));
    file->addAction(LoadStr(IDS_JOB_MENU_LOAD), this, &CJobControlDlg::LoadList);
    file->addAction(LoadStr(IDS_JOB_MENU_SAVE), this, &CJobControlDlg::SaveList);
    QMenu* edit = bar->addMenu(LoadStr(IDS_JOB_MENU_EDIT));
    using J = CJobInfo;
    edit->addAction(LoadStr(IDS_JOB_MENU_CLEAR), this, [this] { ChangeAll([this] { m_List.Clear(); }); });
    edit->addAction(LoadStr(IDS_JOB_MENU_DELETE_DONE), this,
                    [this] { ChangeAll([this] { m_List.DeleteAll(J::JOB_DONE); }); });
    const struct {
        int Text, From, To;
    } changes[] = {
        {IDS_JOB_MENU_WAITING_TO_POSTPONED, J::JOB_WAITING, J::JOB_POSTPONED},
        {IDS_JOB_MENU_POSTPONED_TO_WAITING, J::JOB_POSTPONED, J::JOB_WAITING},
        {IDS_JOB_MENU_DONE_TO_WAITING, J::JOB_DONE, J::JOB_WAITING},
        {IDS_JOB_MENU_FAILED_TO_WAITING, J::JOB_ERROR, J::JOB_WAITING},
    };
    for (const auto& c : changes) {
        // c is captured by value, because the table is local and gone by the time the action is
        // triggered.
        edit->addAction(LoadStr(c.Text), this, [this, c] {
            ChangeAll([this, c] {
                m_List.SetStatusAll(c.From, c.To);
                // Aborted jobs have no item of their own; they return to waiting together with the
                // failed ones.
                if (c.From == J::JOB_ERROR) m_List.SetStatusAll(J::JOB_ABORTED, J::JOB_WAITING);
            });
        });
    }
    QMenu* options = bar->addMenu(LoadStr(IDS_JOB_MENU_OPTIONS));
    // This menu is left out of the loop below, so the shutdown choice can still be changed while a
    // batch runs.
    m_Shutdown = options->addAction(LoadStr(IDS_JOB_MENU_SHUTDOWN));
    m_Shutdown->setCheckable(true);
    // The list must not change under a running batch.
    for (QMenu* m : {file, edit})
        connect(m, &QMenu::aboutToShow, this, [this, m] {
            for (QAction* a : m->actions()) a->setEnabled(!m_Runner.IsRunning());
        });
}

void CJobControlDlg::ChangeAll(const std::function<void()>& change)
{
    // The items are enabled or disabled only when their menu opens, so the state is tested again
    // at the moment of the change.
    if (m_Runner.IsRunning()) return;
    change();
    UpdateList();
}

bool CJobControlDlg::IsShutdownChecked() const
{
    return m_Shutdown->isChecked();
}

void CJobControlDlg::LoadAutoFile()
{
    const std::string path = CJobList::GetAutoFilePath();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    std::string error;
    if (m_List.Read(path, error)) {
        m_FileLoaded = true;
        return;
    }
    // Drops whatever the failed read may have left in the list.
    m_List = CJobList();
    // The dialog is still under construction here, so the question goes over its parent. After No
    // the file stays, and with m_FileLoaded still false an empty list will not overwrite it at the
    // end, but a list with jobs will.
    if (QMessageBox::question(parentWidget(), LoadStr(IDS_APP_TITLE), LoadStr(IDS_JOB_FILE_CORRUPT)) ==
        QMessageBox::Yes)
        std::filesystem::remove(path, ec);
}

void CJobControlDlg::SaveAutoFile()
{
    const std::string path = CJobList::GetAutoFilePath();
    // An empty list is written only if a file was read before. Otherwise jobs the user cleared
    // would return at the next start; and where no job was ever kept, no file appears.
    if (path.empty() || (m_List.m_Job.IsEmpty() && !m_FileLoaded)) return;
    std::error_code ec;
    // The error code form does not throw on a file system error, which matters because the
    // destructor calls this.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (!m_List.Write(path, error)) ShowMessage(error);
}

void CJobControlDlg::LoadList()
{
    QString path = QFileDialog::getOpenFileName(this, LoadStr(IDS_JOB_TITLE_LOAD), {}, LoadStr(IDS_JOB_FILTER));
    // Tested after the prompt, whose event loop may have let a batch start; reading would then
    // change the list under the runner.
    if (path.isEmpty() || m_Runner.IsRunning()) return;
    std::string error;
    if (!m_List.Read(path.toStdString(), error)) ShowMessage(error);
    // Also after a failed read, so that the tree matches whatever the list now holds.
    UpdateList();
}

void CJobControlDlg::SaveList()
{
    QFileDialog dlg(this, LoadStr(IDS_JOB_TITLE_SAVE), {}, LoadStr(IDS_JOB_FILTER));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added to a name typed without a suffix; the static getSaveFileName offers no such setting.
    dlg.setDefaultSuffix("vtj");
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    std::string error;
    if (!m_List.Write(dlg.selectedFiles().first().toStdString(), error)) ShowMessage(error);
}

void CJobControlDlg::AddJob(const CJobInfo& job)
{
    const int index = m_List.Add(job);
    UpdateList();
    Select(index);
}

// Local time on a 12-hour clock: 0:05 gives "12:05a", because 0 % 12 is 0 and is replaced by 12,
// and 13:07 gives "1:07p". Zero stands for a time not set and gives a dash.
QString CJobControlDlg::FormatTime(int64_t time)
{
    if (!time) return "-";
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    const int hour = local.tm_hour % 12 ? local.tm_hour % 12 : 12;
    return QString::asprintf("%d:%02d%c", hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
}

void CJobControlDlg::UpdateList()
{
    // Read before clear(), which drops the selection. It is kept as an index and not as a job, so
    // callers that add, move or delete a job select again afterwards.
    const int sel = GetSel();
    m_Tree->clear();
    for (const CJobInfo& job : m_List.m_Job) {
        auto* item = new QTreeWidgetItem(m_Tree);
        item->setText(COL_NAME, QString::fromStdString(job.m_Name));
        item->setText(COL_SOURCE, QString::fromStdString(job.m_Source));
        item->setText(COL_DEST, QString::fromStdString(job.m_Dest));
        item->setText(COL_START, FormatTime(job.m_StartTime));
        item->setText(COL_END, FormatTime(job.m_EndTime));
        item->setText(COL_STATUS, CJobInfo::GetStatusText(job.m_Status));
    }
    // The list may be shorter now: index 4 with three jobs left becomes 2, and no selection stays
    // -1.
    Select(std::min(sel, m_List.GetCount() - 1));
    // The selection signal alone is not enough, since the buttons also depend on the job count,
    // the statuses and the runner.
    UpdateButtons();
}

int CJobControlDlg::GetSel() const
{
    const QList<QTreeWidgetItem*> sel = m_Tree->selectedItems();
    return sel.isEmpty() ? -1 : m_Tree->indexOfTopLevelItem(sel.first());
}

void CJobControlDlg::Select(int index)
{
    m_Tree->clearSelection();
    // topLevelItem gives null for an index out of range, so -1 just clears the selection.
    if (QTreeWidgetItem* item = m_Tree->topLevelItem(index)) {
        item->setSelected(true);
        m_Tree->setCurrentItem(item);
    }
}

void CJobControlDlg::UpdateButtons()
{
    const int sel = GetSel(), count = m_List.GetCount();
    const bool running = m_Runner.IsRunning();
    // The current job may be moved but not postponed or deleted.
    const bool current = sel >= 0 && sel == m_Runner.GetCurJob();
    m_MoveUp->setEnabled(sel > 0);
    m_MoveDown->setEnabled(sel >= 0 && sel < count - 1);
    m_Postpone->setEnabled(sel >= 0 && !current);
    m_Delete->setEnabled(sel >= 0 && !current);
    // The same conditions that StartBatch tests, so an enabled button does not lead to a refusal
    // there for want of a waiting job.
    m_Start->setEnabled(count && !running && m_List.FindWaiting() >= 0);
    m_Abort->setEnabled(count && running);
    m_Skip->setEnabled(sel >= 0 && running);
}

void CJobControlDlg::MoveSel(int by)
{
    const int sel = GetSel(), to = sel + by;
    // sel needs its own test: with nothing selected, -1 + 1 gives 0, which would pass as a target.
    if (sel < 0 || to < 0 || to >= m_List.GetCount()) return;
    MoveJob(sel, to);
}

// The batch finds its jobs by number, so a move during a batch is safe.
void CJobControlDlg::MoveJob(int from, int to)
{
    m_List.Move(from, to);
    UpdateList();
    // After UpdateList, which puts the selection back on the old index and not on the moved job.
    Select(to);
}

// The row a drop at pos lands on, or -1 for none. The space below the last row counts as that row,
// so a job can be dragged to the end: with three rows ending at y 59, a drop at y 70 gives 2.
// Space beside the rows gives -1.
int CJobControlDlg::DropTarget(const QPoint& pos) const
{
    const int count = m_Tree->topLevelItemCount();
    if (!m_Tree->viewport()->rect().contains(pos) || !count) return -1;
    if (QTreeWidgetItem* item = m_Tree->itemAt(pos)) return m_Tree->indexOfTopLevelItem(item);
    const QRect last = m_Tree->visualItemRect(m_Tree->topLevelItem(count - 1));
    return pos.y() > last.bottom() ? count - 1 : -1;
}

bool CJobControlDlg::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == m_Tree->viewport() && OnDragEvent(e)) return true;
    return CToolDlg::eventFilter(obj, e);
}

// True for the events the drag takes from the list: the moves and the
// release of a drag under way, so that the selection stays on the dragged
// job. A press or a click still reaches the list.
bool CJobControlDlg::OnDragEvent(QEvent* e)
{
    CRowDrag& drag = *m_Drag;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint pos = me->position().toPoint();
        // Only a left press on a row arms the drag; the state at the release tells whether it
        // became one, so a plain click still selects.
        if (me->button() == Qt::LeftButton && m_Tree->itemAt(pos))
            drag.Begin(m_Tree->indexOfTopLevelItem(m_Tree->itemAt(pos)), pos);
        return false;
    }
    case QEvent::MouseMove: {
        if (drag.GetState() == CRowDrag::DRAG_IDLE) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        // The release went elsewhere (a message box took the mouse).
        if (!(me->buttons() & Qt::LeftButton)) {
            drag.End();
            return false;
        }
        const QPoint pos = me->position().toPoint();
        if (drag.Move(pos)) drag.ShowCanDrop(DropTarget(pos) >= 0);
        // Taken from the tree even while the press has not yet become a drag.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // State and row are read before End closes the drag.
        const bool dragging = drag.GetState() == CRowDrag::DRAG_DRAGGING;
        const int src = drag.GetRow();
        drag.End();
        if (!dragging) return false;
        const int dst = DropTarget(static_cast<QMouseEvent*>(e)->position().toPoint());
        // A drop on the job's own row changes nothing. src dates from the press, and the list may
        // have become shorter since, so it is compared with the present count.
        if (dst >= 0 && dst != src && src < m_List.GetCount()) MoveJob(src, dst);
        return true;
    }
    // A hidden list may not get the release that would end the drag.
    case QEvent::Hide: drag.End(); return false;
    default: return false;
    }
}

void CJobControlDlg::TogglePostpone(int index)
{
    if (index < 0 || index == m_Runner.GetCurJob()) return;
    int& status = m_List[index].m_Status;
    // Every status but postponed becomes postponed, done and failed included. Toggling again gives
    // waiting, not the status the job had before.
    status = status == CJobInfo::JOB_POSTPONED ? CJobInfo::JOB_WAITING : CJobInfo::JOB_POSTPONED;
    UpdateList();
}

void CJobControlDlg::OnDoubleClick(int index)
{
    if (index < 0 || index == m_Runner.GetCurJob()) return;
    int& status = m_List[index].m_Status;
    if (status == CJobInfo::JOB_ERROR) ShowError(index);
    // Waiting becomes postponed and everything else becomes waiting, so a double click queues a
    // done, failed or postponed job again; a failed one shows its error first.
    status = status == CJobInfo::JOB_WAITING ? CJobInfo::JOB_POSTPONED : CJobInfo::JOB_WAITING;
    UpdateList();
}

void CJobControlDlg::ShowError(int index)
{
    const CJobInfo& job = m_List[index];
    if (job.m_ErrorMsg.empty()) return;
    QMessageBox::information(this, QString(LoadStr(IDS_APP_TITLE)) + " - " + QString::fromStdString(job.m_Name),
                             QString(LoadStr(IDS_JOB_STOPPED_WITH_ERROR)) + "\n\n" +
                                 QString::fromStdString(job.m_ErrorMsg));
}

void CJobControlDlg::OnContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = m_Tree->itemAt(pos);
    if (!item) return;
    const int index = m_Tree->indexOfTopLevelItem(item);
    // The Delete item below clicks the button, whose handler works on the selection and not on
    // index.
    Select(index);
    const bool current = index == m_Runner.GetCurJob();
    QMenu menu(this);
    QAction* postpone = menu.addAction(LoadStr(IDS_JOB_POSTPONE), this, [this, index] { TogglePostpone(index); });
    postpone->setCheckable(true);
    postpone->setChecked(m_List[index].m_Status == CJobInfo::JOB_POSTPONED);
    postpone->setEnabled(!current);
    // click() does nothing on a disabled button, so the button's own state, set by UpdateButtons,
    // counts as well.
    menu.addAction(LoadStr(IDS_JOB_DELETE), m_Delete, &QPushButton::click)->setEnabled(!current);
    // Unlike the button, which accepts any selected row, the menu offers this only on the row of
    // the running job.
    menu.addAction(LoadStr(IDS_JOB_SKIP), this, &CJobControlDlg::SkipJob)->setEnabled(current && m_Runner.IsRunning());
    menu.addAction(LoadStr(IDS_JOB_VIEW_ERROR), this, [this, index] { ShowError(index); })
        ->setEnabled(!m_List[index].m_ErrorMsg.empty());
    // The tree reports pos in viewport coordinates, so the viewport must map it.
    menu.exec(m_Tree->viewport()->mapToGlobal(pos));
}

void CJobControlDlg::SetProgress(int percent)
{
    m_Progress->setValue(percent);
    m_Percent->setText(QString::asprintf("%d%%", percent));
}

// Returns only when the batch is over. False also means that nothing was started: a batch was
// running already, no job was waiting, or the recording under way was not stopped.
bool CJobControlDlg::StartBatch()
{
    if (m_Runner.IsRunning() || m_List.FindWaiting() < 0) return false;
    if (m_Recorder.IsRecording() && !m_Hooks.StopRecording()) return false;
    m_Hooks.SetBatchMode(true);
    SetProgress(0);
    const bool finished = m_Runner.Run();
    // Batch mode is off and the tree is up to date before OnBatchEnd is called, so the hook finds
    // the dialog in its normal state.
    m_Hooks.SetBatchMode(false);
    UpdateList();
    m_Hooks.OnBatchEnd(finished);
    return finished;
}

bool CJobControlDlg::ApplyJob(const CJobInfo& job)
{
    // A refused job leaves the progress display alone and OnJobRecording uncalled.
    if (!m_Hooks.ApplyJob(job)) return false;
    SetProgress(0);
    if (m_Runner.IsRunning()) m_Hooks.OnJobRecording(job.m_RecInfo);  // not for the user's state at the end
    return true;
}

void CJobControlDlg::WaitForRecording(CBatchRunner& runner)
{
    // Holds up the runner but not the window: the nested loop goes on handling events while the
    // timer looks every 100 ms whether the recording has stopped or the job is to end.
    QEventLoop loop;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        // The test belongs in the timer, because quit() has no effect before exec() runs; a
        // recording that is already over is noticed at the first tick.
        if (!m_Recorder.IsRecording() || runner.IsJobEnding()) loop.quit();
    });
    tick.start(100);
    loop.exec();
}
