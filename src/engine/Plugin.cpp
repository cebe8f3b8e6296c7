#include "engine/Plugin.h"

#include <cstring>

#include "engine/Engine.h"

CPlugin::~CPlugin()
{
    // A helper that cannot be killed may still write to the stage's outputs.
    if (DestroyHelpers()) Destroy();
}

bool CPlugin::Create(CEngine* engine, int numInputs)
{
    // Has to be set first: SetInputCount reaches the engine through m_Engine, both in IsEditable
    // and for the queues' stop event and time-out.
    m_Engine = engine;
    if (!ResizeHistory(engine->GetHistorySize())) return false;
    if (!SetInputCount(numInputs)) return false;
    if (!CreateThread()) {
        engine->OnError(CEngine::ENGERR_CREATE_THREAD, nullptr);
        return false;
    }
    return true;
}

// Only a stage that sits in one of the engine's slots needs the engine
// stopped while it changes; one being set up is not seen by any thread.
bool CPlugin::IsEditable() const
{
    // m_SlotIdx starts at 0, which can be a valid slot of another stage, so the index alone proves
    // nothing; the slot must hold this very object.
    return m_Engine->IsValidSlot(m_SlotIdx) && m_Engine->GetSlot(m_SlotIdx) == this;
}

bool CPlugin::SetInputCount(int n)
{
    if (n < 1) return false;
    if (n == m_Input.GetSize()) return true;
    std::unique_ptr<CEngine::CEditScope> edit;
    if (IsEditable()) {
        // The scope lives until the function returns, so the arrays below are resized and the new
        // queues created within it.
        edit = std::make_unique<CEngine::CEditScope>(*m_Engine);
        if (!edit->Succeeded()) return false;
    }
    // Taken before the resize so that only added inputs get a queue: growing from 1 to 3 creates
    // queues 1 and 2, while shrinking skips the loop and keeps the remaining queues.
    const int old = m_InQueue.GetSize();
    m_Input.SetSize(n);
    m_InFrameBuf.SetSize(n);
    m_InQueue.SetSize(n);
    m_NumInputs = n;
    for (auto& h : m_Helper) h->SetInputCount(n);
    for (int i = old; i < n; i++) {
        auto& q = m_InQueue[static_cast<size_t>(i)];
        q = std::make_unique<CFrameQueue>();
        if (!q->Create(static_cast<unsigned>(m_Input[static_cast<size_t>(i)].QueueSize), m_Engine->GetStopEvent(),
                       static_cast<uint32_t>(m_Engine->GetFrameTimeout()))) {
            m_Engine->OnError(CEngine::ENGERR_CREATE_QUEUE, m_Name.c_str());
            return false;
        }
    }
    return true;
}

bool CPlugin::SetInputSource(int input, int slot)
{
    if (input < 0 || input >= m_Input.GetSize()) return false;
    CInput& in = m_Input[static_cast<size_t>(input)];
    if (in.SourceIdx == slot) return true;
    std::unique_ptr<CEngine::CEditScope> edit;
    if (IsEditable()) {
        edit = std::make_unique<CEngine::CEditScope>(*m_Engine);
        if (!edit->Succeeded()) return false;
    }
    // Only the choice is stored here; it reaches the queues when the stages are wired again.
    in.SourceIdx = slot;
    return true;
}

CPlugin* CPlugin::GetInputPlugin(int input) const
{
    const int src = m_Input[static_cast<size_t>(input)].SourceIdx;
    if (src >= 0) return m_Engine->GetSlot(src);
    // With no explicit source the feeder is the neighbour in run order: run index 3 reads from
    // plugin 2, and run index 0 has no feeder and yields null.
    return m_RunIdx > 0 && m_RunIdx <= m_Engine->GetPluginCount() ? m_Engine->GetPlugin(m_RunIdx - 1) : nullptr;
}

// Answers only for an explicitly chosen source. An input that follows the run order gives -1 even
// when GetInputPlugin would find a stage for it.
int CPlugin::GetInputRunIdx(int input) const
{
    if (m_Input[static_cast<size_t>(input)].SourceIdx < 0) return -1;
    const CPlugin* p = GetInputPlugin(input);
    return p ? p->m_RunIdx : -1;
}

// Returns the stage to its unwired state while keeping each input's chosen source. Frame pointers
// are cleared without ReleaseFrame, so no reference count changes here and the stage's thread must
// not be working on a frame.
void CPlugin::ResetWiring()
{
    m_Output.RemoveAll();
    for (int i = 0; i < m_Input.GetSize(); i++) {
        m_InQueue[static_cast<size_t>(i)]->Flush();
        CInput& in = m_Input[static_cast<size_t>(i)];
        in = CInput{nullptr, in.SourceIdx, false, 0, 1};
    }
    m_OutFrame = nullptr;
    // Starts from the stage's own order; ConnectInput can only fall back to PIXEL_BGRA. An RGBA
    // source with one RGBA and one BGRA reader therefore ends up passing on BGRA, whichever
    // connects first.
    m_OutOrder = GetPixelOrder();
    m_InGraph = false;
    if (!m_Helper.IsEmpty()) {
        // Every turn event is cleared before one is set, so exactly one helper holds the turn at
        // the start.
        for (auto& h : m_Helper) h->Reset();
        m_NextHelper = 0;
        m_Helper[0]->m_TurnEvent.Set();  // helper 0 writes first
    }
    // A stage able to copy works in place only if its preference is 1 and it has at most one
    // input; with two inputs it copies whatever the preference.
    m_UseCopy = m_CanCopy && !(m_CopyPref == 1 && m_NumInputs <= 1);
}

// A source keeps its frames in its own pixel order only while every reader
// works in that order too.
void CPlugin::ConnectInput(int input, CPlugin* source)
{
    CInput& in = m_Input[static_cast<size_t>(input)];
    // An input with preroll stays unconnected for now: ReadInput supplies its blank frames and
    // connects it when the count reaches zero.
    if (in.Preroll == 0) in.IsConnected = true;
    source->m_Output.Add(m_InQueue[static_cast<size_t>(input)].get());
    if (source->m_OutOrder != GetPixelOrder()) source->m_OutOrder = PIXEL_BGRA;
}

bool CPlugin::RemoveOutput(CFrameQueue* queue)
{
    const int i = m_Output.Find(queue);
    if (i < 0) return false;
    m_Output.RemoveAt(i);
    return true;
}

static bool RunThread(CEngineThread& t, bool run, bool retry)
{
    t.SetRetry(retry);
    // The qualified name selects the base class's Run, so the call cannot come back to
    // CPlugin::Run, which uses this function.
    if (t.CWorkerThread::Run(run)) return true;
    t.ReportRunError(run);
    return false;
}

// A thread that does not park within the time-out because it is stuck in
// the plugin is given up instead of failing the stop.
bool CPlugin::StopThread(CEngineThread& t, bool retry)
{
    if (t.IsAbandoned()) {
        t.LetGo();
        return true;
    }
    t.SetRetry(retry);
    if (t.CWorkerThread::Run(false)) return true;
    if (m_Engine->GivesUpStages() && t.AbandonCall(t.GetTimeout())) {
        GiveUpStage(t);
        t.LetGo();
        return true;
    }
    t.ReportRunError(false);
    return false;
}

// Given up, the stage runs alone on a new thread if its own was abandoned;
// its helpers stay parked.
bool CPlugin::RunThreads(bool run, bool retry)
{
    if (!run) {
        if (!StopThread(*this, retry)) return false;
        for (auto& h : m_Helper)
            if (!StopThread(*h, retry)) return false;
        return true;
    }
    if (!IsCreated() && !CreateThread()) {
        ReportRunError(true);
        return false;
    }
    if (!RunThread(*this, true, retry)) return false;
    if (IsGivenUp()) return true;
    for (auto& h : m_Helper)
        if (!RunThread(*h, true, retry)) return false;
    return true;
}

bool CPlugin::Run(bool run)
{
    if (run && !m_InGraph) return true;
    return RunThreads(run, false);
}

bool CPlugin::Pause(bool pause)
{
    if (!pause && !m_InGraph) return true;
    return RunThreads(!pause, true);
}

// The frames t handed to the plugin, which it may still read or write: the
// stage's inputs and output, or those of the helper.
void CPlugin::GiveUpStage(const CEngineThread& t)
{
    auto keep = [this](tagFRAME* f) {
        if (f) m_StuckFrames.Add(f);
    };
    if (&t == this) {
        for (const CInput& in : m_Input) keep(in.Frame);
        keep(m_OutFrame);
    } else {
        const auto& h = static_cast<const CPluginHelper&>(t);
        for (tagFRAME* f : h.m_InFrame) keep(f);
        keep(h.m_OutFrame);
    }
    if (!m_GivenUp.exchange(true, std::memory_order_acq_rel)) OnGivenUp();
}

bool CPlugin::AbandonStuck(uint32_t timeoutMs)
{
    bool now = false;
    auto look = [&](CEngineThread& t) {
        if (!t.AbandonCall(timeoutMs)) return;
        GiveUpStage(t);
        now = true;
    };
    look(*this);
    for (auto& h : m_Helper) look(*h);
    return now;
}

bool CPlugin::IsStuck(uint32_t halfMs) const
{
    if (IsGivenUp() && !m_Kept) return true;
    if (GetBusyTime() >= halfMs) return true;
    for (const auto& h : m_Helper)
        if (h->GetBusyTime() >= halfMs) return true;
    return false;
}

void CPlugin::SetTimeout(uint32_t ms)
{
    CWorkerThread::SetTimeout(ms);
    for (auto& q : m_InQueue) q->SetTimeout(ms);
    for (auto& h : m_Helper) h->CWorkerThread::SetTimeout(ms);
}

bool CPlugin::SetHistorySize(int n)
{
    for (auto& h : m_Helper)
        if (!h->ResizeHistory(n)) return false;
    return ResizeHistory(n);
}

bool CPlugin::SetThreadCount(int n)
{
    if (n < 1) return false;
    // The requested count is compared, not the number of helpers, since a count of 1 means no
    // helpers at all.
    if (n == m_ThreadCount) return true;
    std::unique_ptr<CEngine::CEditScope> edit;
    if (IsEditable()) {
        edit = std::make_unique<CEngine::CEditScope>(*m_Engine);
        if (!edit->Succeeded()) return false;
    }
    m_ThreadCount = n;
    // With two or more threads the stage's own thread only reads and hands out, so 4 gives four
    // helpers besides it.
    if (SetHelperCount(n < 2 ? 0 : n)) return true;
    // Half-made helpers would keep the engine from starting: go back to one
    // thread; the error has been reported.
    SetHelperCount(0);
    m_ThreadCount = 1;
    return false;
}

// A given-up stage keeps its helpers: one may be stuck in the plugin still.
bool CPlugin::DestroyHelpers()
{
    if (IsGivenUp()) return false;
    for (auto& h : m_Helper)
        if (!h->Destroy()) return false;
    for (int i = m_Helper.GetSize() - 1; i >= 0; i--) DestroyHelperInstance(i);
    m_Helper.RemoveAll();
    return true;
}

bool CPlugin::SetHelperCount(int n)
{
    if (IsGivenUp()) return true;  // runs alone, whatever the count
    if (!DestroyHelpers()) return false;
    m_NextHelper = 0;
    if (n == 0) return true;
    m_Helper.SetSize(n);
    for (auto& h : m_Helper) h = std::make_unique<CPluginHelper>();
    for (int i = 0; i < n; i++) {
        CPluginHelper& h = *m_Helper[static_cast<size_t>(i)];
        h.m_NextTurn = &m_Helper[static_cast<size_t>((i + 1) % n)]->m_TurnEvent;
        if (!CreateHelperInstance(i)) {
            m_Helper.SetSize(i);  // the instances made so far are destroyed with their helpers
            DestroyHelpers();
            return false;
        }
        if (!h.Create(this, i)) {
            m_Helper.SetSize(i + 1);
            DestroyHelpers();
            return false;
        }
    }
    return true;
}

bool CPlugin::DispatchToHelper(bool bypass)
{
    CPluginHelper& h = *m_Helper[static_cast<size_t>(m_NextHelper)];
    if (++m_NextHelper == m_Helper.GetSize()) m_NextHelper = 0;
    if (!WaitEvent(h.m_IdleEvent)) return false;
    h.SetFrameCount(GetFrameCount());
    for (int i = 0; i < m_NumInputs; i++) {
        CInput& in = m_Input[static_cast<size_t>(i)];
        h.m_InFrame[static_cast<size_t>(i)] = in.Frame;
        in.Frame = nullptr;  // the reference travels with the pointer
    }
    h.m_Bypass = bypass;
    OnHandToHelper(h.m_Index);
    h.m_GoEvent.Set();
    return true;
}

bool CPlugin::ReadInput(int i)
{
    CInput& in = m_Input[static_cast<size_t>(i)];
    if (in.IsConnected) return ReadQueue(*m_InQueue[static_cast<size_t>(i)], in.Frame);
    // Zeros read the same in either pixel order: the stage gets its own.
    if (m_UseCopy) {
        in.Frame = m_Engine->GetBlankFrame(GetPixelOrder());
        // The blank frame is shared, so a reference is added for the later release to take away,
        // and its pixels must not be written.
        in.Frame->RefCount.fetch_add(1, std::memory_order_relaxed);
    } else {  // the stage draws into it
        tagFRAME* f;
        if (!ReadQueue(*m_Engine->GetFreeQueue(), f)) return false;
        f->RefCount.store(1, std::memory_order_relaxed);
        std::memset(f->Buf, 0, static_cast<size_t>(m_Engine->GetFrameSize()));
        f->Order = GetPixelOrder();
        in.Frame = f;
    }
    // With a preroll of 2, two calls deliver blank frames and the second connects the input, so
    // the third reads the queue.
    if (in.Preroll > 0 && --in.Preroll == 0) in.IsConnected = true;
    return true;
}

// Copy on write: a frame that other consumers still read is never changed.
bool CPlugin::CopyIfShared(CInput& in)
{
    // A count of 1 is this stage's own reference. Nobody else holds the frame, so nobody else can
    // add a reader while it is being changed.
    if (in.Frame->RefCount.load(std::memory_order_acquire) <= 1) return true;
    tagFRAME* copy;
    if (!ReadQueue(*m_Engine->GetFreeQueue(), copy)) return false;
    copy->RefCount.store(1, std::memory_order_relaxed);
    CopyPixels(*in.Frame, *copy, static_cast<size_t>(m_Engine->GetFrameSize()), in.Frame->Order);
    tagFRAME* shared = in.Frame;
    in.Frame = copy;
    return ReleaseFrame(shared);
}

// The frame carries exactly the caller's one reference. Adding rather than
// storing keeps the references of other consumers of a shared frame intact,
// and consumers may release at once, so the count is raised before any write.
bool CPlugin::WriteToOutputs(tagFRAME* frame)
{
    const int n = m_Output.GetSize();
    if (n == 0) return ReleaseFrame(frame);
    // With three outputs a count of 1 becomes 3, one for each queue. If another consumer also
    // holds the frame, 2 becomes 4 and its reference survives.
    if (n > 1) frame->RefCount.fetch_add(n - 1, std::memory_order_acq_rel);
    for (int i = 0; i < n; i++)
        if (!WriteOutput(*m_Output[static_cast<size_t>(i)], frame)) return false;
    return true;
}

bool CPlugin::ReleaseInputs()
{
    for (CInput& in : m_Input) {
        if (!in.Frame) continue;
        tagFRAME* f = in.Frame;
        // Cleared before the release, so a failed release cannot lead to the same reference being
        // given back twice.
        in.Frame = nullptr;
        if (!ReleaseFrame(f)) return false;
    }
    return true;
}

bool CPlugin::FrameStep()
{
    // Bypass may be switched while the stage runs: decide once per frame.
    // Given up, the stage never calls the plugin again and runs alone.
    const bool givenUp = IsGivenUp();
    const bool bypass = givenUp || m_Bypass.load(std::memory_order_relaxed);
    const bool helped = !givenUp && !m_Helper.IsEmpty();
    const size_t frameSize = static_cast<size_t>(m_Engine->GetFrameSize());
    if (m_UseCopy) {
        uint32_t order = OutputOrder();
        for (int i = 0; i < m_NumInputs; i++) {
            if (!ReadInput(i)) return GiveUp();
            tagFRAME& f = *m_Input[static_cast<size_t>(i)].Frame;
            m_InFrameBuf[static_cast<size_t>(i)] = f.Buf;
            order |= InputOrder(f, i);
        }
        if (helped) {
            if (!DispatchToHelper(bypass)) return GiveUp();
        } else {
            if (!ReadQueue(*m_Engine->GetFreeQueue(), m_OutFrame)) return GiveUp();
            m_OutFrame->RefCount.store(1, std::memory_order_relaxed);
            if (bypass) {
                CopyPixels(*m_Input[0].Frame, *m_OutFrame, frameSize, m_OutOrder);
            } else {
                // Read before the call starts: a stuck call is given up, and
                // the stage rewired, while it lasts.
                uint8_t** inputs = m_InFrameBuf.GetData();
                uint8_t* output = m_OutFrame->Buf;
                BeginCall();
                ProcessFrameCopy(inputs, output, order);
                EndCall();
                m_OutFrame->Order = m_OutOrder;
            }
            if (!WriteToOutputs(m_OutFrame)) return GiveUp();
            m_OutFrame = nullptr;
            if (!ReleaseInputs()) return GiveUp();
        }
    } else {
        CInput& in = m_Input[0];
        if (!ReadInput(0)) return GiveUp();
        // A bypassed stage changes nothing, so it passes even a shared frame
        // on, unless its readers want the other pixel order.
        const bool reorder = bypass && in.Frame->Order != m_OutOrder;
        if ((!bypass || reorder) && !CopyIfShared(in)) return GiveUp();
        if (reorder) SetPixelOrder(*in.Frame, frameSize, m_OutOrder);
        if (helped) {
            if (!DispatchToHelper(bypass)) return GiveUp();
        } else {
            if (!bypass) {
                uint8_t* pixels = in.Frame->Buf;
                const uint32_t order = InputOrder(*in.Frame, 0) | OutputOrder();
                BeginCall();
                ProcessFrame(pixels, order);
                EndCall();
                in.Frame->Order = m_OutOrder;
            }
            if (!WriteToOutputs(in.Frame)) return GiveUp();
            in.Frame = nullptr;
        }
    }
    m_FrameCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Frames print as index and reference count: [5(2)] is frame 5 with two references. The frame
// pointers are plain members written by the stage's thread, so the picture is consistent only
// while that thread is not stepping.
void CPlugin::Dump(FILE* fp)
{
    m_Engine->DumpThreadState(fp, m_Name, *this);
    for (int i = 0; i < m_Input.GetSize(); i++) {
        const CInput& in = m_Input[static_cast<size_t>(i)];
        std::fprintf(fp, "  In%d %s Out=%c: ", i, m_Engine->GetPluginName(in.SourceIdx).c_str(),
                     in.IsConnected ? 'Y' : 'N');
        if (in.Frame) std::fprintf(fp, "[%d(%d)] ", in.Frame->Idx, in.Frame->RefCount.load());
        m_InQueue[static_cast<size_t>(i)]->Dump(fp);
    }
    std::fputs("  Out: ", fp);
    if (m_OutFrame) std::fprintf(fp, "[%d(%d)] ", m_OutFrame->Idx, m_OutFrame->RefCount.load());
    for (int i = 0; i < m_Output.GetSize(); i++) {
        if (i) std::fputs(", ", fp);
        std::fputs(m_Engine->GetQueueName(m_Output[static_cast<size_t>(i)], true).c_str(), fp);
    }
    std::fputc('\n', fp);
    for (auto& h : m_Helper) h->Dump(fp);
}
