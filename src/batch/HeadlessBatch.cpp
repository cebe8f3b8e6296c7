/*
 * Hosts a batch without a window. Run makes the engine and renderer and gives itself to a
 * CBatchRunner, which calls back for each job: ApplyJob sets up the engine, WaitForRecording
 * sleeps on m_Wake until the recording is over or has stalled, and OnJobChanged notices that a job
 * has ended. Failures go through ShowMessage, which the runner turns into the job's error text.
 */
#include "batch/HeadlessBatch.h"

#include "platform/Clock.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

void CHeadlessBatch::CBatchEngine::OnError(int code, const char* name, const std::string& reason)
{
    ShowMessage(GetErrorText(code, name, reason));
}

CHeadlessBatch::CHeadlessBatch()
{
    m_Engine.SetRecorder(&m_Recorder);
    m_Recorder.SetDoneHook([this] { m_Wake.Set(); });
    // From the thread that stalled; the batch turns it into the job's error.
    m_Engine.SetStallHook([](CEngineThread* t) {
        ShowMessage(std::string(LoadStr(IDS_ENGINE_STALLED)) + " Thread '" + (t ? t->GetName() : "") +
                    "' waited longer than the frame time-out.");
    });
}

CHeadlessBatch::~CHeadlessBatch()
{
    // Members are destroyed in reverse order, so the recorder goes first: the engine must have
    // stopped and dropped its pointer by then.
    m_Engine.Run(false);
    m_Engine.SetRecorder(nullptr);
}

bool CHeadlessBatch::Run(CJobList& list, JobHook onJobEnd)
{
    if (!m_Engine.Create() || !m_Renderer.CreateRenderer()) return false;
    CBatchRunner runner(list, m_Engine, m_Recorder, *this);
    m_Runner = &runner;
    m_List = &list;
    m_OnJobEnd = std::move(onJobEnd);
    m_Failed = false;
    runner.Run();
    m_Runner = nullptr;
    m_List = nullptr;
    return m_Engine.Run(false) && !m_Failed;
}

bool CHeadlessBatch::ApplyJob(const CJobInfo& job)
{
    CEngineAppOptions app;
    app.LockFrameRate = false;  // a render server records as fast as it can
    if (!m_Engine.ApplyOptions(job.m_EngineOpts, app)) {
        ShowMessage("can't set the engine to " + std::to_string(job.m_EngineOpts.FrameWidth) + "x" +
                    std::to_string(job.m_EngineOpts.FrameHeight) + "x" + std::to_string(job.m_EngineOpts.ColorDepth));
        return false;
    }
    if (!m_Engine.SetProject(job.m_Project)) return false;  // each failed plugin has reported itself
    if (m_Engine.GetPluginCount() == 0) {
        ShowMessage(IDS_JOB_NO_PLUGINS);
        return false;
    }
    return true;
}

// The frame counter must move within the frame time-out (and the renderer's
// period twice over), or the job is stuck.
void CHeadlessBatch::WaitForRecording(CBatchRunner& runner)
{
    const uint32_t limit = static_cast<uint32_t>(m_Engine.GetFrameTimeout()) +
                           2 * static_cast<uint32_t>(m_Renderer.GetTimerPeriod());
    uint32_t frames = m_Recorder.GetFrameCount();
    uint32_t since = GetTickCount32();
    while (m_Recorder.IsRecording() && !m_Recorder.IsDone() && !runner.IsJobEnding()) {
        // Waiting in short steps keeps the stall check going even when nothing sets the event.
        m_Wake.Wait(100);
        // The unsigned subtraction below stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x10 is 32.
        const uint32_t now = GetTickCount32();
        if (m_Recorder.GetFrameCount() != frames) {
            frames = m_Recorder.GetFrameCount();
            since = now;
        } else if (now - since >= limit) {
            ShowMessage(FormatStr(IDS_JOB_NO_FRAMES, std::to_string(limit)));
        }
    }
}

void CHeadlessBatch::OnJobChanged()
{
    // The runner clears its current job before the last call for it, so no current job while
    // m_CurNumber is set means that job has just ended. The number is kept, not the index, since
    // the list may be edited meanwhile.
    const int cur = m_Runner ? m_Runner->GetCurJob() : -1;
    if (cur >= 0) {
        m_CurNumber = (*m_List)[cur].m_Number;
        return;
    }
    if (!m_CurNumber || !m_List) return;
    for (const CJobInfo& job : m_List->m_Job) {
        if (job.m_Number != m_CurNumber) continue;
        if (job.m_Status != CJobInfo::JOB_DONE) m_Failed = true;
        if (m_OnJobEnd) m_OnJobEnd(job);
    }
    m_CurNumber = 0;
}
