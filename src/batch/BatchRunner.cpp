#include "batch/BatchRunner.h"

#include <ctime>

#include "document/MissingFiles.h"
#include "engine/Engine.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "record/Recorder.h"

namespace {

// Long enough for every line a failing job shows, short enough for a list.
constexpr size_t MAX_ERROR = 4000;

// The message hook for the duration of a batch; the one before comes back.
class CMessageCapture {
public:
    explicit CMessageCapture(CBatchRunner& runner) : m_Prev(GetMessageHook())
    {
        SetMessageHook([&runner](const std::string& text) { runner.OnMessage(text); });
    }
    ~CMessageCapture() { SetMessageHook(m_Prev); }

private:
    MessageHookFn m_Prev;
};

}  // namespace

CBatchRunner::CBatchRunner(CJobList& list, CEngine& engine, CRecorder& recorder, CBatchHost& host)
    : m_List(list), m_Engine(engine), m_Recorder(recorder), m_Host(host)
{
}

bool CBatchRunner::Run()
{
    if (m_Running || m_List.FindWaiting() < 0) return true;
    m_Running = true;
    m_Aborted = false;
    CJobInfo saved;
    const bool restore = m_Host.SaveState(saved);
    const bool paused = m_Engine.IsPaused();
    m_Engine.Pause(true);
    {
        CMessageCapture capture(*this);
        for (int i; !m_Aborted && (i = m_List.FindWaiting()) >= 0;) RunJob(m_List[i].m_Number);
    }
    m_Running = false;
    if (restore) m_Host.ApplyJob(saved);  // what fails here is the user's to see
    m_Engine.Pause(paused);
    m_Host.OnJobChanged();
    return !m_Aborted;
}

CJobInfo* CBatchRunner::FindJob(int number)
{
    for (CJobInfo& job : m_List.m_Job)
        if (job.m_Number == number) return &job;
    return nullptr;
}

int CBatchRunner::GetCurJob() const
{
    for (int i = 0; i < m_List.GetCount(); i++)
        if (m_CurNumber && m_List[i].m_Number == m_CurNumber) return i;
    return -1;
}

// The job is looked up again after each step that lets the user edit the list.
void CBatchRunner::RunJob(int number)
{
    CJobInfo* job = FindJob(number);
    m_CurNumber = number;
    m_Ending = m_Skipped = false;
    TakeError();
    job->m_Status = CJobInfo::JOB_IN_PROGRESS;
    job->m_StartTime = std::time(nullptr);
    job->m_EndTime = 0;
    job->m_ErrorMsg.clear();
    m_Host.OnJobChanged();
    const bool started = StartJob(*job);
    if (started) m_Host.WaitForRecording(*this);
    if (m_Recorder.IsRecording()) m_Recorder.Stop();  // a failure to finish the file is shown, so captured
    m_Engine.Pause(true);
    if ((job = FindJob(number))) {
        job->m_Status = FinishJob(*job);
        job->m_EndTime = std::time(nullptr);
    }
    m_CurNumber = 0;
    m_Host.OnJobChanged();
}

// False after the reason was shown (and so captured).
bool CBatchRunner::StartJob(CJobInfo& job)
{
    const std::string missing = GetMissingFilesText(GetProjectFiles(job.m_Project));
    if (!missing.empty()) {
        ShowMessage(missing);
        return false;
    }
    // A job file may carry what the record dialog never queues: it would
    // hold the batch for good.
    if (job.m_RecInfo.Unlimited) {
        ShowMessage(IDS_JOB_CANT_QUEUE_UNLIMITED);
        return false;
    }
    const CJobInfo copy = job;  // the host may let the list change meanwhile
    if (!m_Host.ApplyJob(copy) || IsJobEnding()) return false;
    if (!m_Engine.Pause(false) || !(m_Engine.IsRunning() || m_Engine.Run(true))) {
        ShowMessage(IDS_CANT_START_ENGINE);
        return false;
    }
    return m_Recorder.Start(copy.m_OutPath, copy.m_RecInfo, &copy.m_ComprState);
}

int CBatchRunner::FinishJob(CJobInfo& job)
{
    const std::string error = TakeError();
    if (m_Skipped || m_Aborted) return CJobInfo::JOB_ABORTED;
    job.m_ErrorMsg = error;
    if (!error.empty()) return CJobInfo::JOB_ERROR;
    if (m_Recorder.IsDone()) return CJobInfo::JOB_DONE;
    // Never a shorter file reported as complete.
    job.m_ErrorMsg = LoadStr(IDS_JOB_RECORDING_SHORT);
    return CJobInfo::JOB_ERROR;
}

void CBatchRunner::SetEnding()
{
    m_Ending = true;
    m_Host.Wake();
}

void CBatchRunner::Skip()
{
    if (!m_CurNumber) return;
    m_Skipped = true;
    SetEnding();
}

void CBatchRunner::Abort()
{
    if (!m_Running) return;
    m_Aborted = true;
    SetEnding();
}

int CBatchRunner::GetProgress() const
{
    const int job = GetCurJob();
    if (job < 0) return 0;
    const int64_t total = m_List[job].m_RecInfo.FrameCount;
    if (total <= 0) return 0;
    const int64_t frames = std::min<int64_t>(m_Recorder.GetFrameCount(), total);
    return static_cast<int>((frames * 100 + total / 2) / total);
}

void CBatchRunner::OnMessage(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(m_ErrorLock);
        if (m_Error.size() < MAX_ERROR) {
            if (!m_Error.empty()) m_Error += "\n";
            m_Error += text.substr(0, MAX_ERROR - m_Error.size());
        }
    }
    SetEnding();
}

std::string CBatchRunner::TakeError()
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return std::exchange(m_Error, {});
}
