#pragma once
// The job control window: the batch jobs in a list that can be ordered (by
// the move buttons or by dragging a job's row onto another's place),
// postponed, deleted and inspected, and run one after the other as a batch
// (Start, Skip, Abort) with the current job's progress. The list lasts from
// one run to the next in the automatic job file; "Shutdown when finished"
// in "JobShutdown". Remembers its place as "JobControlDlg".
//
// The batch runs inside Start, on the user-interface thread, which keeps
// handling events while a job records; the owner lends what only it can do
// through the hooks.
#include <functional>
#include <memory>

#include "batch/BatchRunner.h"
#include "settings/ToolDlg.h"

class CRowDrag;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QAction;

class CJobControlDlg : public CToolDlg, public CBatchHost {
    Q_OBJECT
public:
    struct tagHOOKS {
        std::function<bool(CJobInfo& state)> SaveState;      // the user's project and settings
        std::function<bool(const CJobInfo& job)> ApplyJob;   // options, then the project
        std::function<void(bool on)> SetBatchMode;
        std::function<bool()> StopRecording;                 // with its question; false to keep it
        std::function<void(const CRecordInfo& info)> OnJobRecording;  // the status window starts over
        std::function<void(bool finished)> OnBatchEnd;       // closing or the shutdown countdown
    };

    CJobControlDlg(CEngine& engine, CRecorder& recorder, tagHOOKS hooks, QWidget* parent = nullptr);
    ~CJobControlDlg() override;

    // The record command's queued job: numbered, named, appended.
    void AddJob(const CJobInfo& job);
    CJobList& GetList() { return m_List; }
    bool IsBatchRunning() const { return m_Runner.IsRunning(); }
    bool IsShutdownChecked() const;
    // The batch: false when the list held no waiting job, a recording stayed
    // open, or the batch was aborted.
    bool StartBatch();
    void SkipJob() { m_Runner.Skip(); }
    void AbortBatch() { m_Runner.Abort(); }
    // The current job's progress, 0-100, in the bar and beside it.
    void SetProgress(int percent);
    // From the runner, for the one-second timer.
    int GetJobProgress() const { return m_Runner.GetProgress(); }
    // The list in the window and the buttons as the jobs now are.
    void UpdateList();

    // Batch host.
    bool SaveState(CJobInfo& state) override { return m_Hooks.SaveState(state); }
    bool ApplyJob(const CJobInfo& job) override;
    void WaitForRecording(CBatchRunner& runner) override;
    void Wake() override {}  // the wait looks every 100 ms
    void OnJobChanged() override { UpdateList(); }

    // "Start" and "End": local time as "h:mm" with "a" or "p", "-" for none.
    static QString FormatTime(int64_t time);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void CreateMenus();
    void LoadAutoFile();
    void SaveAutoFile();
    void UpdateButtons();
    int GetSel() const;
    void Select(int index);
    void MoveSel(int by);
    void MoveJob(int from, int to);
    // The row a dragged job would go to, at a point in the list's viewport,
    // or -1; below the last row it is the last row.
    int DropTarget(const QPoint& pos) const;
    bool OnDragEvent(QEvent* e);
    void TogglePostpone(int index);
    void OnDoubleClick(int index);
    void ShowError(int index);
    void OnContextMenu(const QPoint& pos);
    void LoadList();
    void SaveList();
    void ChangeAll(const std::function<void()>& change);

    CJobList m_List;
    CBatchRunner m_Runner;
    CRecorder& m_Recorder;
    tagHOOKS m_Hooks;
    bool m_FileLoaded = false;  // an emptied list must overwrite the file

    QTreeWidget* m_Tree;
    std::unique_ptr<CRowDrag> m_Drag;  // held by the list's viewport
    QPushButton* m_MoveUp;
    QPushButton* m_MoveDown;
    QPushButton* m_Postpone;
    QPushButton* m_Delete;
    QPushButton* m_Start;
    QPushButton* m_Abort;
    QPushButton* m_Skip;
    QProgressBar* m_Progress;
    QLabel* m_Percent;
    QAction* m_Shutdown;
};
