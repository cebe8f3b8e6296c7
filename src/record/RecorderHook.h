#pragma once
// An engine layer that owns a recording: after each engine operation that
// succeeded, the recorder given by SetRecorder follows it (see the top of
// Recorder.h). Without a recorder the engine behaves as TEngine.
#include <cstdio>
#include <string>

#include "record/Recorder.h"

template <class TEngine>
class CRecorderHook : public TEngine {
public:
    using TEngine::TEngine;

    // Not owned.
    void SetRecorder(CRecorder* recorder) { m_Recorder = recorder; }

    bool Run(bool run) override
    {
        if (run == this->IsRunning()) return true;
        return TEngine::Run(run) && (!m_Recorder || m_Recorder->Run(run));
    }
    // An unchanged state is left alone: the recorder thread must not start
    // while the engine is stopped.
    bool Pause(bool pause) override
    {
        if (pause == this->IsPaused()) return true;
        return TEngine::Pause(pause) && (!m_Recorder || m_Recorder->Pause(pause));
    }
    bool Connect() override { return TEngine::Connect() && (!m_Recorder || m_Recorder->OnEngineConnected()); }
    void Dump(FILE* fp) override
    {
        TEngine::Dump(fp);
        if (m_Recorder) m_Recorder->Dump(fp);
    }
    std::string GetQueueName(const CFrameQueue* queue, bool withPlugin) override
    {
        if (m_Recorder && queue == m_Recorder->GetInputQueue()) return "Recorder";
        return TEngine::GetQueueName(queue, withPlugin);
    }

private:
    CRecorder* m_Recorder = nullptr;
};
