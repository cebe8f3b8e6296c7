#pragma once
// Runs the waiting jobs of a job list one after the other, unattended: each
// job's files are checked, its engine options, record settings and project
// applied and its recording made, then the next waiting job follows. While
// the batch runs, every message that would be shown to the user becomes the
// error text of the job in progress instead (nothing waits for a click), and
// a job ends Done only when its file has all its frames.
//
// The window and vantor-render host it (CBatchHost): the host applies what
// only it can apply and waits in its own way. Run, Skip and Abort are called
// on the thread that owns the engine; messages may come from any thread.
#include <atomic>
#include <mutex>
#include <string>

#include "document/JobList.h"

class CEngine;
class CRecorder;
class CBatchRunner;

class CBatchHost {
public:
    virtual ~CBatchHost() = default;
    // The state to put back after the batch (the user's project and
    // settings); false when there is none to keep.
    virtual bool SaveState(CJobInfo& state) = 0;
    // The job's engine options, record settings and project; false after the
    // reason was shown.
    virtual bool ApplyJob(const CJobInfo& job) = 0;
    // Returns once the recording has stopped or runner.IsJobEnding().
    virtual void WaitForRecording(CBatchRunner& runner) = 0;
    // Any thread: the job in progress is to end (an error, Skip or Abort);
    // an ongoing WaitForRecording should return soon.
    virtual void Wake() = 0;
    // The list or a job's status changed.
    virtual void OnJobChanged() {}
};

class CBatchRunner {
public:
    CBatchRunner(CJobList& list, CEngine& engine, CRecorder& recorder, CBatchHost& host);

    // The whole batch; true when it ran to its end without Abort. The engine
    // is paused between jobs and runs or pauses afterwards as it did before.
    bool Run();
    bool IsRunning() const { return m_Running; }
    // Index of the job in progress, or -1.
    int GetCurJob() const;
    // The job in progress ends Aborted; Skip goes on with the next job, Abort
    // ends the batch.
    void Skip();
    void Abort();
    bool IsAborted() const { return m_Aborted; }
    // Skip, Abort or a message since the job started.
    bool IsJobEnding() const { return m_Ending; }
    // Of the job in progress: frames recorded against its frame count, 0-100.
    int GetProgress() const;
    // The job in progress gets the text as (a line of) its error; any thread.
    void OnMessage(const std::string& text);

private:
    void RunJob(int number);
    bool StartJob(CJobInfo& job);
    int FinishJob(CJobInfo& job);
    CJobInfo* FindJob(int number);
    void SetEnding();
    std::string TakeError();

    CJobList& m_List;
    CEngine& m_Engine;
    CRecorder& m_Recorder;
    CBatchHost& m_Host;
    bool m_Running = false;
    int m_CurNumber = 0;  // job number of the job in progress, 0 for none
    std::atomic<bool> m_Ending{false};
    std::atomic<bool> m_Skipped{false};
    std::atomic<bool> m_Aborted{false};
    std::mutex m_ErrorLock;
    std::string m_Error;  // what was shown since the job started
};
