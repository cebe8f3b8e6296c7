#pragma once
// Runs the waiting jobs of a job list without a window, as render servers do:
// a renderer without a display, an engine and a recorder of its own, and the
// frames made as fast as the chain allows. A job that stops recording frames
// for longer than the frame time-out ends in error instead of holding the
// batch.
#include <cstdint>
#include <functional>

#include "batch/BatchRunner.h"
#include "control/MidiEngine.h"
#include "engine/Renderer.h"
#include "platform/Event.h"
#include "record/Recorder.h"
#include "record/RecorderHook.h"

class CHeadlessBatch : public CBatchHost {
public:
    // Called as each job ends, with the job as it ended.
    using JobHook = std::function<void(const CJobInfo& job)>;

    CHeadlessBatch();
    ~CHeadlessBatch() override;

    // False when the engine could not be made (the reason was shown) or any
    // job ended other than Done.
    bool Run(CJobList& list, JobHook onJobEnd = {});

    bool SaveState(CJobInfo&) override { return false; }
    bool ApplyJob(const CJobInfo& job) override;
    void WaitForRecording(CBatchRunner& runner) override;
    void Wake() override { m_Wake.Set(); }
    void OnJobChanged() override;

private:
    // Engine errors become messages, which the batch makes job errors.
    class CBatchEngine : public CRecorderHook<CMidiEngine> {
    public:
        using CRecorderHook::CRecorderHook;
        void OnError(int code, const char* name) override { OnError(code, name, {}); }
        void OnError(int code, const char* name, const std::string& reason) override;
    };

    CRenderer m_Renderer;
    CBatchEngine m_Engine{&m_Renderer};
    CRecorder m_Recorder{&m_Engine};  // goes before the engine
    WEvent m_Wake;
    CBatchRunner* m_Runner = nullptr;
    CJobList* m_List = nullptr;
    JobHook m_OnJobEnd;
    int m_CurNumber = 0;  // of the job the last change saw in progress
    bool m_Failed = false;
};
