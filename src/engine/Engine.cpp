/*
 * Holds plugins in numbered slots, derives from them a run list of the occupied ones, and drives
 * the stages and the renderer through start, stop and pause. A start wires the run list, fills the
 * frame pool and clears the stop event before any thread runs; a stop sets that event first, so
 * that blocked threads come loose and can park. Slot edits and most settings need a stopped
 * engine, which the scope classes arrange and undo. Frames leave the free queue, pass through the
 * stages to the render queue, and return when their last reference is dropped.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "engine/Plugin.h"
#include "engine/Renderer.h"
#include "engine/Spider.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

int CEngine::GetErrorStringId(int code)
{
    // The table is positional and must follow the order of the ENGERR and FFERR values in the
    // class. A missing entry would compile and silently read as 0.
    static const int kIds[ENGINE_ERRORS] = {
        IDS_ENGINE_ERR_SUCCESS,       IDS_ENGINE_ERR_CREATE_EVENT,   IDS_ENGINE_ERR_CREATE_QUEUE,
        IDS_ENGINE_ERR_CREATE_THREAD, IDS_ENGINE_ERR_WRITE_QUEUE,    IDS_ENGINE_ERR_START_THREAD,
        IDS_ENGINE_ERR_STOP_THREAD,   IDS_ENGINE_ERR_NO_PROCESS_COPY, IDS_ENGINE_ERR_INIT_THREAD,
        IDS_FF_ERR_LOAD,              IDS_FF_ERR_PLUGIN_NAME,         IDS_FF_ERR_PLUGIN_INFO,
        IDS_FF_ERR_INSTANTIATE,       IDS_FF_ERR_PARAM_NAME,          IDS_FF_ERR_KNOWN_BUG,
        IDS_FF_ERR_BIT_DEPTH,
    };
    return code >= 0 && code < ENGINE_ERRORS ? kIds[code] : 0;
}

std::string CEngine::GetErrorText(int code, const char* name, const std::string& reason)
{
    // A null name becomes an empty string, so the formatted text never gets a null argument from
    // here.
    std::string text = FormatStr(GetErrorStringId(code), name ? name : "");
    return reason.empty() ? text : text + " " + reason;
}

CEngine::CEngine(CRenderer* renderer) : m_Renderer(renderer)
{
    m_Renderer->SetEngine(this);
}

CEngine::~CEngine()
{
    // Inside a destructor this calls CEngine::Run itself, not an override in a derived class. The
    // threads must be parked before the plugins and then the frames go.
    Run(false);
    m_Plugin.RemoveAll();  // stage destructors kill their threads
    m_RunList.RemoveAll();
    // Frames that KeepFrame took out are no longer in either array, so a thread stuck in a call
    // keeps its memory.
    for (tagFRAME* f : m_Frame) tagFRAME::Free(f);
    for (tagFRAME* f : m_Blank) tagFRAME::Free(f);
}

bool CEngine::Create()
{
    m_StopEvent.Set();  // signaled exactly while the engine is not running
    m_FreeQueue.SetStack(true);
    // Size 1 is only a start for the free queue: SetFrameCount resizes it to the whole pool on
    // every connect. Both queues share the stop event, which is how one Set releases their
    // waiters.
    if (!m_FreeQueue.Create(1, &m_StopEvent, static_cast<uint32_t>(GetFrameTimeout())) ||
        !m_RenderQueue.Create(1, &m_StopEvent, static_cast<uint32_t>(GetFrameTimeout()))) {
        OnError(ENGERR_CREATE_QUEUE, nullptr);
        return false;
    }
    m_StallDetector.SetWatch([this] { return WatchStages(); });
    if (!m_StallDetector.Create()) {
        OnError(ENGERR_CREATE_THREAD, nullptr);
        return false;
    }
    return true;
}

void CEngine::OnError(int /*code*/, const char* /*name*/) {}

// While a stage has been inside its call for at least half the time-out, the stall is held back
// instead of reported. A later stall replaces the one held, and WatchStages decides what becomes
// of it.
void CEngine::OnStall(CEngineThread* thread)
{
    if (GivesUpStages() && IsStageStuck()) {
        m_HeldStall.store(thread, std::memory_order_release);
        return;
    }
    ReportStall(thread);
}

void CEngine::ReportStall(CEngineThread* thread)
{
    // fetch_add returns the count before the addition, so only the first stall after a start or
    // stop reaches the hook; later ones are just counted. Run sets the count back to 0.
    if (m_StallCount.fetch_add(1) == 0 && m_StallHook) m_StallHook(thread);
}

// Any engine thread may ask: the run list holds still while the engine runs.
bool CEngine::IsStageStuck() const
{
    const uint32_t half = static_cast<uint32_t>(GetFrameTimeout()) / 2;
    for (const CPlugin* p : m_RunList)
        if (p->m_InGraph && p->IsStuck(half)) return true;
    return false;
}

// Waits that ran out while a stage was stuck are its doing, and the restart
// takes them up again; a stage whose call ended in time lets them report.
bool CEngine::WatchStages()
{
    if (!GivesUpStages()) return false;
    // With a time-out of 5000 ms, a stage counts as stuck from 2500 ms and is given up at 5000 ms.
    const uint32_t timeout = static_cast<uint32_t>(GetFrameTimeout());
    bool hold = false, givenUp = false;
    for (CPlugin* p : m_RunList) {
        if (!p->m_InGraph) continue;
        // The |= does not short-circuit, so each stage in the graph is looked at even after one
        // has been given up.
        givenUp |= p->AbandonStuck(timeout);
        hold |= p->IsStuck(timeout / 2);
    }
    // Called once per pass however many stages were given up in it. The hook is known to be set,
    // because GivesUpStages was tested on entry.
    if (givenUp) m_HangHook();
    if (!hold)
        if (CEngineThread* t = m_HeldStall.exchange(nullptr, std::memory_order_acq_rel)) ReportStall(t);
    return hold;
}

// Runs at the end of every stop, also a failed one. m_Kept limits the extra reference to one per
// stage, however often the engine is stopped afterwards.
void CEngine::KeepGivenUpStages()
{
    for (CPlugin* p : m_RunList) {
        if (!p->IsGivenUp()) continue;
        if (!p->m_Kept) {
            p->m_Kept = true;
            p->AddRef();  // never released: the stuck thread may still touch the stage
        }
        // A later stop may have given up another of its threads.
        for (tagFRAME* f : p->m_StuckFrames) KeepFrame(f);
        p->m_StuckFrames.RemoveAll();
    }
}

// Out of the pool, never freed: the stuck call may still write the frame.
void CEngine::KeepFrame(tagFRAME* frame)
{
    // A null entry makes CreateBlankFrames allocate a fresh frame on the next start.
    for (tagFRAME*& blank : m_Blank)
        if (blank == frame) blank = nullptr;
    // The pool gets shorter here; the next SetFrameCount tops it up and numbers the frames anew.
    const int i = m_Frame.Find(frame);
    if (i >= 0) m_Frame.RemoveAt(i);
}

// Does nothing if the engine is already in the wanted state. On failure m_IsRunning keeps its old
// value, and stages after the first failing one are not called.
bool CEngine::Run(bool run)
{
    if (run == m_IsRunning) return true;
    if (run) {
        // Success here does not mean running: a caller that needs to know must ask IsRunning.
        // Pause(false) does the actual start.
        if (m_IsPaused) return true;  // held: starts when resumed
        if (!Connect()) return false;
        WatchQueues();
        // Must come after the wiring and before the threads start, since a set stop event would
        // end their first blocking wait at once.
        m_StopEvent.Reset();
    } else {
        m_StopEvent.Set();  // from here no operation stays blocked
        UnwatchQueues();
    }
    bool ok = true;
    for (CPlugin* p : m_RunList)
        if (ok && !p->Run(run)) ok = false;
    if (ok && !m_Renderer->Run(run)) ok = false;
    if (!run) KeepGivenUpStages();
    if (!ok) {
        // Stopped or not, the stages may be deleted next: no queue may keep
        // their flags, even at the cost of stall detection for the rest.
        if (run) UnwatchQueues();
        return false;
    }
    if (!run) {
        // Only once every thread is parked. The flushed frames are not lost, because the next
        // start puts the whole pool back in the free queue with its counts at zero.
        m_FreeQueue.Flush();
        m_RenderQueue.Flush();
    }
    m_IsRunning = run;
    m_StallCount = 0;
    m_HeldStall = nullptr;
    return true;
}

// Unlike a stop, a pause keeps the wiring and the frames in the queues, so the threads carry on
// where they parked.
bool CEngine::Pause(bool pause)
{
    if (pause == m_IsPaused) return true;
    if (!m_IsRunning) {
        // The flag has to be cleared before Run(true), which would otherwise return without
        // starting anything.
        m_IsPaused = pause;
        return pause ? true : Run(true);
    }
    if (pause) {
        // The detector stops before the threads are parked, so that time spent paused is not taken
        // for a stall. On resume it starts again only after all threads have been resumed.
        m_StallDetector.Stop();
        m_StopEvent.Set();
    } else {
        // Before any thread resumes, or its next blocking wait would escape again.
        m_StopEvent.Reset();
    }
    for (CPlugin* p : m_RunList)
        if (!p->Pause(pause)) return false;
    if (!m_Renderer->Pause(pause)) return false;
    if (!pause) m_StallDetector.Start();
    m_IsPaused = pause;
    return true;
}

// The blocking queues between the stages of a run, with their threads parked;
// the stall detector times their waits, the others (the recorder's) time
// their own. A stage waiting on its input or output spins before it blocks
// only while every running thread can have a core of its own: with more
// threads than cores a spinning consumer would take the producer's time.
void CEngine::WatchQueues()
{
    m_Blocking.RemoveAll();
    m_Blocking.Add(&m_FreeQueue);
    m_Blocking.Add(&m_RenderQueue);
    unsigned threads = 1;  // the renderer
    CPlugin* last = nullptr;
    for (CPlugin* p : m_RunList) {
        if (!p->m_InGraph) continue;
        threads += static_cast<unsigned>(p->m_ThreadCount);
        for (auto& q : p->m_InQueue) m_Blocking.Add(q.get());
        last = p;
    }
    // The renderer and three single-threaded stages make 4 threads: they spin on four cores but
    // not on two. hardware_concurrency may return 0 when the number is unknown, and then nothing
    // spins, as the count is at least 1.
    if (threads <= std::thread::hardware_concurrency()) {
        for (CPlugin* p : m_RunList) {
            if (!p->m_InGraph) continue;
            for (int j = 0; j < p->m_NumInputs; j++) {
                // An unconnected input has no producer whose flag could be watched, so its queue
                // keeps blocking without a spin.
                const CPlugin* src = p->m_Input[static_cast<size_t>(j)].IsConnected ? p->GetInputPlugin(j) : nullptr;
                if (src) p->m_InQueue[static_cast<size_t>(j)]->SetSpin(&src->GetRunningFlag(), &p->GetRunningFlag());
            }
        }
        if (last) m_RenderQueue.SetSpin(&last->GetRunningFlag(), &m_Renderer->GetRunningFlag());
        // Frames come back to the pool mostly from the renderer, the last
        // holder of each; nobody waits for room in it.
        m_FreeQueue.SetSpin(&m_Renderer->GetRunningFlag(), nullptr);
    }
    m_StallDetector.Watch(m_Blocking);
    m_StallDetector.Start();
}

// With the stop event set: the stages may go once parked, so no queue keeps
// their flags.
void CEngine::UnwatchQueues()
{
    m_StallDetector.Stop();
    m_StallDetector.Watch({});
    // Goes through the queues WatchQueues recorded, so the ones that got flags are the ones
    // cleared. After a failed start the list is already empty and a following stop finds nothing
    // to do.
    for (CFrameQueue* q : m_Blocking) q->SetSpin(nullptr, nullptr);
    m_Blocking.RemoveAll();
}

// Rebuilds all wiring from the slots' source indices on every start, then sizes the pool for the
// result. Stages the walk left out of the graph get a frame count but no queues, connections or
// frames.
bool CEngine::Connect()
{
    for (CPlugin* p : m_RunList) p->ResetWiring();
    if (!m_RunList.IsEmpty()) {
        CSpider spider(*this);
        spider.Walk();
    }
    const uint32_t frameCount = m_Renderer->GetFrameCount();
    // Kept in 64 bits so that large queue sizes cannot overflow the sum before it is capped.
    int64_t needed = 0;
    for (CPlugin* p : m_RunList) {
        p->SetFrameCount(frameCount);
        if (!p->m_InGraph) continue;
        // A stage with several inputs is accepted only if it uses copying; otherwise the start
        // fails with its name in the error.
        if (p->m_NumInputs > 1 && !p->m_UseCopy) {
            OnError(ENGERR_NO_PROCESS_COPY, p->m_Name.c_str());
            return false;
        }
        for (int j = 0; j < p->m_NumInputs; j++) {
            CPlugin::CInput& in = p->m_Input[static_cast<size_t>(j)];
            if (!p->m_InQueue[static_cast<size_t>(j)]->SetSize(static_cast<unsigned>(in.QueueSize))) {
                OnError(ENGERR_CREATE_QUEUE, p->m_Name.c_str());
                return false;
            }
            if (!p->m_IsSource) {
                if (CPlugin* src = p->GetInputPlugin(j)) p->ConnectInput(j, src);
            }
            // Counts a full queue plus one more frame for each input.
            needed += in.QueueSize + 1;
        }
        needed += 1;
        const int h = p->GetHelperCount();
        if (h) {
            const int c = p->m_UseCopy ? 1 : 0;
            // With 2 helpers, one input and copying this adds 2 * (1 + 1) - 1 = 3 frames; without
            // copying it adds 2 * 1 = 2.
            needed += static_cast<int64_t>(h) * (p->m_NumInputs + c) - c;
        }
    }
    // A single stage with one input of queue size 1 and no helpers needs 2 + 1 = 3, so the pool
    // gets 5 frames. The memory limit wins when the need is larger, and the cap also makes the
    // result fit an int.
    if (!SetFrameCount(static_cast<int>(std::min<int64_t>(needed + 2, m_MaxFrames)))) return false;
    if (!m_RunList.IsEmpty()) {
        // The last stage keeps its own order when the render queue is the
        // frames' only reader: the display reads either order and the
        // recorder turns what it writes, so the turn costs no stage anything.
        CPlugin* last = m_RunList[static_cast<size_t>(m_RunList.GetSize() - 1)];
        // Has to be tested before AddOutput, after which the render queue itself would count as an
        // output.
        if (!last->m_Output.IsEmpty()) last->m_OutOrder = PIXEL_BGRA;
        last->AddOutput(&m_RenderQueue);
    }
    return true;
}

// Slots ---------------------------------------------------------------------

CPlugin* CEngine::GetSlot(int index) const
{
    return IsValidSlot(index) ? m_Plugin[static_cast<size_t>(index)].Get() : nullptr;
}

// Applies the map to every input's source index after slots have moved. Negative values mean no
// slot and are left alone.
void CEngine::ShiftSources(const std::function<int(int)>& map)
{
    for (const CRefPtr<CPlugin>& p : m_Plugin) {
        if (!p) continue;
        for (CPlugin::CInput& in : p->m_Input)
            if (in.SourceIdx >= 0) in.SourceIdx = map(in.SourceIdx);
    }
}

// An index equal to the slot count appends. The edit scope stops the engine first, and its
// destructor rebuilds the run list and restarts after the slots are in order.
bool CEngine::InsertSlot(int index, CPlugin* plugin)
{
    if (index < 0 || index > m_Plugin.GetSize()) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    m_Plugin.InsertAt(index, CRefPtr<CPlugin>(plugin));
    ShiftSources([index](int s) { return s >= index ? s + 1 : s; });
    // The new plugin's own sources refer to the slots as they are now.
    return true;
}

bool CEngine::DeleteSlot(int index)
{
    if (!IsValidSlot(index)) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    m_Plugin.RemoveAt(index);
    // Deleting slot 2 turns sources 1, 2 and 3 into 1, -1 and 2: readers of the deleted slot end
    // up without a source.
    ShiftSources([index](int s) { return s > index ? s - 1 : s == index ? -1 : s; });
    return true;
}

bool CEngine::MoveSlot(int from, int to)
{
    if (!IsValidSlot(from) || !IsValidSlot(to)) return false;
    if (from == to) return true;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    // This reference keeps the plugin alive while it is in no slot.
    CRefPtr<CPlugin> p = m_Plugin[static_cast<size_t>(from)];
    m_Plugin.RemoveAt(from);
    m_Plugin.InsertAt(to, p);
    const int lo = std::min(from, to), hi = std::max(from, to);
    // Moving slot 1 to 3 maps 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 maps 3 to 1, 1 to 2 and 2
    // to 3. Indices outside that range stay.
    ShiftSources([=](int s) {
        if (s < lo || s > hi) return s;
        if (s == from) return to;
        return from < to ? s - 1 : s + 1;
    });
    return true;
}

bool CEngine::SetSlot(int index, CPlugin* plugin)
{
    if (!IsValidSlot(index)) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    CRefPtr<CPlugin>& slot = m_Plugin[static_cast<size_t>(index)];
    // Copied out before the slot is assigned, because the assignment may release the last
    // reference to the old plugin.
    CArrayEx<int> sources;
    if (slot)
        for (const CPlugin::CInput& in : slot->m_Input) sources.Add(in.SourceIdx);
    slot = plugin;
    if (plugin && !plugin->m_IsSource) {
        // A new plugin with more inputs keeps its own sources for the extra ones; with fewer, the
        // surplus sources are dropped.
        const int n = std::min(sources.GetSize(), plugin->m_Input.GetSize());
        for (int i = 0; i < n; i++) plugin->m_Input[static_cast<size_t>(i)].SourceIdx = sources[static_cast<size_t>(i)];
    }
    // Only emptying a slot disconnects its readers. After a replacement they go on reading the
    // same index.
    if (!plugin) ShiftSources([index](int s) { return s == index ? -1 : s; });
    return true;
}

// Does not stop the engine, so the caller must have done so, as Reset does. Slots are left at
// zero, not merely emptied.
void CEngine::ClearAll()
{
    m_Plugin.RemoveAll();
    m_RunList.RemoveAll();
    m_TotalThreads = 0;
    m_Renderer->ClearHistory();
}

bool CEngine::Reset()
{
    if (!Run(false)) return false;
    ClearAll();
    FreeFrames();
    return true;
}

// The run list holds plain pointers that slot edits could leave dangling, so it stays empty until
// UpdateRunList. Stop the engine first: Run and Pause reach the stages only through this list.
void CEngine::SetDirty()
{
    m_IsDirty = true;
    m_RunList.RemoveAll();
}

// Packs the occupied slots in slot order. With slots A, empty, B, plugin B has slot index 2 but
// run index 1.
void CEngine::UpdateRunList()
{
    m_RunList.RemoveAll();
    m_TotalThreads = 0;
    for (int i = 0; i < m_Plugin.GetSize(); i++) {
        CPlugin* p = m_Plugin[static_cast<size_t>(i)];
        if (!p) continue;
        p->m_SlotIdx = i;
        p->m_RunIdx = m_RunList.Add(p);
        m_TotalThreads += p->m_ThreadCount;
    }
    m_IsDirty = false;
}

std::string CEngine::GetPluginName(int slotIdx) const
{
    if (slotIdx < 0) return "<default>";
    const CPlugin* p = GetSlot(slotIdx);
    return p ? p->GetName() : "<INVALID>";
}

// Pool and settings ----------------------------------------------------------

bool CEngine::SetFrameSize(int bytes)
{
    if (bytes == m_FrameSize) return true;
    CStopScope stop(*this, false);
    if (!stop.Succeeded()) return false;
    m_FrameSize = bytes;
    UpdateMaxFrames();
    // The old frames must go, because SetFrameCount reuses existing ones without checking their
    // size. If the engine was running, the restart at scope exit allocates new ones.
    FreeFrames();
    return true;
}

bool CEngine::SetFrameMemory(int megabytes)
{
    if (megabytes == m_FrameMemory) return true;
    CStopScope stop(*this, false);
    if (!stop.Succeeded()) return false;
    m_FrameMemory = megabytes;
    // Frames of the right size are kept; the next connect adds or frees just the difference.
    UpdateMaxFrames();
    return true;
}

void CEngine::UpdateMaxFrames()
{
    // A 320 by 240 frame at 32 bits has 307200 bytes, or 300 K; with 4096 MB the limit is 4194304
    // / 300 = 13981 frames. Below 1024 bytes k is 0, and the branch avoids the division by leaving
    // the number unlimited.
    const uint32_t k = static_cast<uint32_t>(m_FrameSize) >> 10;
    if (k == 0)
        m_MaxFrames = 2147483647;
    else
        m_MaxFrames = static_cast<int>((static_cast<uint32_t>(m_FrameMemory) * 1024u) / k);
}

// Grows or shrinks the pool to n frames, then hands all of them to the free queue. It resets
// reference counts, so no thread may hold a frame.
bool CEngine::SetFrameCount(int n)
{
    const int cur = m_Frame.GetSize();
    if (n > cur) {
        m_Frame.SetSize(n);
        for (int i = cur; i < n; i++) {
            tagFRAME* f = tagFRAME::Alloc(static_cast<size_t>(m_FrameSize));
            m_Frame[static_cast<size_t>(i)] = f;
            if (!f) {
                // Cuts the array back to the frames that were really allocated before OutOfMemory
                // frees them.
                m_Frame.SetSize(i);
                return OutOfMemory();
            }
        }
    } else if (n < cur) {
        m_Renderer->DetachSurfaces();
        for (int i = n; i < cur; i++) tagFRAME::Free(m_Frame[static_cast<size_t>(i)]);
        m_Frame.SetSize(n);
    }
    if (!CreateBlankFrames()) return OutOfMemory();
    // Room for every pool frame at once, so returning a frame never has to wait for space.
    if (!m_FreeQueue.SetSize(static_cast<unsigned>(n))) {
        OnError(ENGERR_CREATE_QUEUE, nullptr);
        return false;
    }
    for (int i = 0; i < n; i++) {
        tagFRAME* f = m_Frame[static_cast<size_t>(i)];
        // Relaxed order is enough while the threads are parked. Indices are assigned again because
        // the array may have lost frames since the last start.
        f->RefCount.store(0, std::memory_order_relaxed);
        f->Idx = i;
        f->Buf[0] = f->Buf[1] = f->Buf[2] = f->Buf[3] = 0;
        if (m_FreeQueue.Write(f) != QR_SUCCESS) {
            OnError(ENGERR_WRITE_QUEUE, nullptr);
            return false;
        }
    }
    return true;
}

void CEngine::FreeFrames()
{
    m_Renderer->DetachSurfaces();
    for (tagFRAME* f : m_Frame) tagFRAME::Free(f);
    m_Frame.RemoveAll();
    // The blank entries are set to null as well as freed, since CreateBlankFrames allocates only
    // where it finds null.
    for (tagFRAME*& f : m_Blank) {
        tagFRAME::Free(f);
        f = nullptr;
    }
}

bool CEngine::OutOfMemory()
{
    FreeFrames();
    // With this set, Run(true) returns without starting until Pause(false) is called.
    m_IsPaused = true;  // held: it must not start again by itself
    ShowMessage(IDS_OUT_OF_MEMORY);
    return false;
}

bool CEngine::CreateBlankFrames()
{
    for (uint8_t order : {PIXEL_BGRA, PIXEL_RGBA}) {
        tagFRAME*& f = m_Blank[order];
        if (!f) {
            f = tagFRAME::Alloc(static_cast<size_t>(m_FrameSize));  // zeros, in memory once read
            if (!f) return false;
            // Marks a frame outside the pool, whose own frames count from 0.
            f->Idx = -1;
            f->Order = order;
        }
        // The engine's own reference, so that no release frees it; readers
        // of the last run that were reset never gave theirs back.
        f->RefCount.store(1, std::memory_order_relaxed);
    }
    return true;
}

// While stopped, the contents are simply discarded, since the next start refills the pool. While
// running, each frame's reference must be given back, and only a queue with a zero time-out is
// accepted, because the read that finds it empty would otherwise block.
bool CEngine::FlushQueue(CFrameQueue& queue)
{
    if (!m_IsRunning) {
        queue.Flush();
        return true;
    }
    if (queue.GetTimeout() != 0) return false;
    tagFRAME* f;
    while (queue.Read(f) == QR_SUCCESS)
        if (!DropFrame(f)) return false;
    return true;
}

bool CEngine::DropFrame(tagFRAME* frame)
{
    // fetch_sub returns the old count: 2 means another holder remains, 1 means this was the last
    // reference and the frame goes back to the pool.
    if (frame->RefCount.fetch_sub(1, std::memory_order_acq_rel) > 1) return true;
    if (m_FreeQueue.Write(frame) == QR_SUCCESS) return true;
    OnError(ENGERR_WRITE_QUEUE, nullptr);
    return false;
}

bool CEngine::SetHistorySize(int n)
{
    if (n == m_HistorySize) return true;
    CStopScope stop(*this, false);
    if (!stop.Succeeded()) return false;
    for (CPlugin* p : m_RunList)
        if (!p->SetHistorySize(n)) return false;
    if (!m_Renderer->ResizeHistory(n)) return false;
    // Stored only after everything has been resized, so a call repeated after a failure tries
    // again instead of returning early.
    m_HistorySize = n;
    return true;
}

// Takes effect without stopping the engine, which is why the value is atomic.
void CEngine::SetFrameTimeout(int ms)
{
    if (ms == GetFrameTimeout()) return;
    m_FrameTimeout.store(ms, std::memory_order_relaxed);
    const auto t = static_cast<uint32_t>(ms);
    for (CPlugin* p : m_RunList) p->SetTimeout(t);
    m_Renderer->CWorkerThread::SetTimeout(t);
    m_FreeQueue.SetTimeout(t);
    m_RenderQueue.SetTimeout(t);
}

// Scopes ---------------------------------------------------------------------

CEngine::CStopScope::CStopScope(CEngine& engine, bool run) : m_Engine(engine), m_WasRunning(engine.m_IsRunning)
{
    // If the engine is already in the wanted state, the scope succeeds, changes nothing and
    // restores nothing.
    if (run != m_WasRunning) {
        m_Succeeded = m_Engine.Run(run);
        m_Changed = m_Succeeded;
    }
}

CEngine::CStopScope::~CStopScope()
{
    // The state is compared again because the engine may have been put back in the meantime, or
    // Run may have succeeded without a change while paused.
    if (m_Changed && m_Engine.m_IsRunning != m_WasRunning) m_Engine.Run(m_WasRunning);
}

CEngine::CPauseScope::CPauseScope(CEngine& engine, bool pause) : m_Engine(engine), m_WasPaused(engine.m_IsPaused)
{
    if (pause != m_WasPaused) {
        m_Succeeded = m_Engine.Pause(pause);
        m_Changed = m_Succeeded;
    }
}

CEngine::CPauseScope::~CPauseScope()
{
    if (m_Changed && m_Engine.m_IsPaused != m_WasPaused) m_Engine.Pause(m_WasPaused);
}

CEngine::CEditScope::CEditScope(CEngine& engine) : m_Engine(engine), m_Stop(engine, false)
{
    if (!m_Stop.Succeeded()) return;
    // Only the outermost edit finds the list clean, so only that one empties it and later rebuilds
    // it; nested edits leave both to it.
    m_WasDirty = m_Engine.m_IsDirty;
    if (!m_WasDirty) m_Engine.SetDirty();
}

CEngine::CEditScope::~CEditScope()
{
    if (!m_Stop.Succeeded()) return;
    if (m_Engine.m_InBatch) {
        m_Stop.Forget();  // the batch restarts the engine at its end
    } else if (!m_WasDirty) {
        m_Engine.UpdateRunList();
        // m_Stop is destroyed after this body and would restart the engine a second time; the
        // restart is done here instead, once the run list is valid.
        m_Stop.Forget();
        if (m_Stop.WasRunning()) m_Engine.Run(true);
        m_Engine.OnEndBatch();
    }
}

CEngine::CBatchScope::CBatchScope(CEngine& engine)
    : m_Engine(engine), m_WasRunning(engine.m_IsRunning), m_WasDirty(engine.m_IsDirty), m_WasInBatch(engine.m_InBatch)
{
    // The running state was recorded before any edit inside the batch could stop the engine. Only
    // the outermost batch acts, here and at the end.
    if (!m_WasInBatch) {
        m_Engine.OnBeginBatch();
        m_Engine.m_InBatch = true;
    }
}

CEngine::CBatchScope::~CBatchScope()
{
    if (m_WasInBatch) return;
    // A batch without edits neither rebuilds nor restarts, and OnEndBatch is not called for it.
    if (m_Engine.m_IsDirty && !m_WasDirty) {
        m_Engine.UpdateRunList();
        m_Engine.Run(m_WasRunning);
        m_Engine.OnEndBatch();
    }
    // Cleared last, so the restart and OnEndBatch still see the batch as open.
    m_Engine.m_InBatch = false;
}

// Diagnostics ----------------------------------------------------------------

void CEngine::DumpThreadState(FILE* fp, const std::string& name, const CEngineThread& thread)
{
    // The fields are separate relaxed atomics, so a line taken from a running thread can mix two
    // operations.
    const CEngineThread::CQueueOp& op = thread.GetQueueOp();
    const char* status = GetQueueResultName(static_cast<QUEUE_RESULT>(op.Result.load(std::memory_order_relaxed)));
    CFrameQueue* q = op.Queue.load(std::memory_order_relaxed);
    if (q) {
        const bool write = op.Op.load(std::memory_order_relaxed) == 1;
        std::fprintf(fp, "%s: %s %s %s", name.c_str(), status, write ? "Write" : "Read",
                     GetQueueName(q, write).c_str());
    } else {
        std::fprintf(fp, "%s: %s", name.c_str(), status);
    }
    // Pool index, then reference count: a line ending in "Read Free: 3(1)" is frame 3 with one
    // reference.
    if (tagFRAME* f = op.Frame.load(std::memory_order_relaxed)) std::fprintf(fp, ": %d(%d)", f->Idx, f->RefCount.load());
    std::fputc('\n', fp);
}

// Finds the queue by its address and gives names such as "In0", or with the plugin's name and a
// dot in front. DumpThreadState asks for the plugin only on writes, where the queue belongs to the
// receiving stage.
std::string CEngine::GetQueueName(const CFrameQueue* queue, bool withPlugin)
{
    if (!queue) return {};
    for (CPlugin* p : m_RunList) {
        for (int j = 0; j < p->m_InQueue.GetSize(); j++) {
            if (p->m_InQueue[static_cast<size_t>(j)].get() != queue) continue;
            std::string s = withPlugin ? p->GetName() + "." : std::string();
            return s + "In" + std::to_string(j);
        }
    }
    if (queue == &m_FreeQueue) return "Free";
    if (queue == &m_RenderQueue) return "Render";
    return "Unknown";
}

void CEngine::Dump(FILE* fp)
{
    std::fputc('\n', fp);
    for (CPlugin* p : m_RunList) p->Dump(fp);
    m_Renderer->Dump(fp);
    std::fputs("  Render: ", fp);
    if (tagFRAME* f = m_Renderer->GetCurFrame()) std::fprintf(fp, "[%d(%d)] ", f->Idx, f->RefCount.load());
    m_RenderQueue.Dump(fp);
    std::fputs("  Free: ", fp);
    m_FreeQueue.Dump(fp);
}

std::string CEngine::GetDumpText()
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* fp = open_memstream(&buf, &len);
    if (!fp) return {};
    Dump(fp);
    // The buffer and its length are final only after the stream is closed, so the string is built
    // afterwards. The buffer then belongs to the caller and is released with free.
    std::fclose(fp);
    std::string s(buf, len);
    std::free(buf);
    return s;
}
