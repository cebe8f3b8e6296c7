#include "record/Recorder.h"

#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "engine/Engine.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"
#include "platform/AppFolders.h"
#include "platform/Archive.h"
#include "platform/MessageHook.h"
#include "platform/SafeFile.h"
#include "platform/StringTable.h"

namespace {

const char COMPR_STATE_FILE[] = "ComprState.dat";
const size_t MAX_COMPR_STATE_SIZE = 1 << 20;  // an encoder's settings are bytes

// Reports why the file can't be used; the state is then unchanged.
bool ReadComprState(const std::string& path, CVideoComprState& state)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(path, MAX_COMPR_STATE_SIZE, bytes, error)) {
        ShowMessage(error);
        return false;
    }
    if (state.Read(bytes.data(), bytes.size())) return true;
    ShowMessage(FormatStr(IDS_FILE_BAD_FORMAT, path));
    return false;
}

void WriteComprState(const std::string& folder, const CVideoComprState& state)
{
    std::vector<uint8_t> bytes;
    state.Write(bytes);
    std::error_code ignored;  // a folder that can't be made fails the write below
    std::filesystem::create_directories(folder, ignored);
    try {
        WriteFileBytes(folder + "/" + COMPR_STATE_FILE, bytes.data(), bytes.size());
    } catch (const CFileException& e) {
        ShowMessage(e.what());
    }
}

bool IsRecordBitCount(int bitCount)
{
    return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

// In place, so that a stage thread parked in the middle of its output loop
// goes on at the same position.
bool ReplaceOutput(CPlugin& stage, CFrameQueue* from, CFrameQueue* to)
{
    const CArrayEx<CFrameQueue*>& outputs = stage.GetOutputs();
    const int i = outputs.Find(from);
    if (i < 0) return false;
    const_cast<CFrameQueue*&>(outputs[static_cast<size_t>(i)]) = to;
    return true;
}

// The threads of a parked stage that will write into queue when resumed.
int CountPendingWrites(CPlugin& stage, const CFrameQueue& queue)
{
    auto pending = [&queue](const CEngineThread& t) {
        const CEngineThread::CQueueOp& op = t.GetQueueOp();
        return op.Queue.load() == &queue && op.Op.load() == 1 && op.Result.load() != QR_SUCCESS;
    };
    int n = pending(stage);
    for (int i = 0; i < stage.GetHelperCount(); i++) n += pending(stage.GetHelper(i));
    return n;
}

// With the engine's stop event signaled, so that an empty queue ends it at once.
void TakeFrames(CFrameQueue& queue, CArrayEx<tagFRAME*>& frames)
{
    tagFRAME* f;
    while (queue.Read(f) == QR_SUCCESS) frames.Add(f);
}

}  // namespace

// Record bitmap -----------------------------------------------------------------

bool CRecorder::CRecordBitmap::Create(int srcWidth, int srcHeight, int srcBitCount, int width, int height,
                                      int bitCount)
{
    if (m_Valid && srcWidth == m_SrcWidth && srcHeight == m_SrcHeight && srcBitCount == m_SrcBitCount &&
        width == m_Width && height == m_Height && bitCount == m_BitCount)
        return true;
    Destroy();
    if (srcWidth <= 0 || srcHeight <= 0 || !IsRecordBitCount(srcBitCount) || width <= 0 || height <= 0 ||
        !IsRecordBitCount(bitCount))
        return false;
    m_SrcWidth = srcWidth;
    m_SrcHeight = srcHeight;
    m_SrcBitCount = srcBitCount;
    m_Width = width;
    m_Height = height;
    m_BitCount = bitCount;
    if (srcWidth != width || srcHeight != height || srcBitCount != bitCount) {
        m_Scaler = ClipforgeCreateScaler(srcWidth, srcHeight, srcBitCount, width, height, bitCount);
        if (!m_Scaler) return false;
        try {
            m_Buffer.SetSize(GetStride() * height);
        } catch (const std::bad_alloc&) {
            Destroy();
            return false;
        }
    }
    m_Valid = true;
    return true;
}

void CRecorder::CRecordBitmap::Destroy()
{
    ClipforgeDestroyScaler(m_Scaler);
    m_Scaler = nullptr;
    m_Buffer.RemoveAll();
    m_Buffer.shrink_to_fit();
    m_Valid = false;
}

// Rows of the buffer start on 16 bytes, as the scaler's vector code wants.
int CRecorder::CRecordBitmap::GetStride() const
{
    return (m_Width * (m_BitCount / 8) + 15) & ~15;
}

tagCLIPFORGE_BITMAP CRecorder::CRecordBitmap::Convert(const uint8_t* pixels)
{
    const uint8_t* top = pixels;
    int stride = m_Width * (m_BitCount / 8);
    if (m_Scaler) {
        const int srcStride = m_SrcWidth * (m_SrcBitCount / 8);
        uint8_t* dst = m_Buffer.GetData();
        stride = GetStride();
        ClipforgeScale(m_Scaler, pixels, srcStride, dst, stride);
        top = dst;
    }
    // Both are top-down: the writer starts at the last row and steps back.
    return {m_Width, m_Height, m_BitCount, -stride, top + static_cast<ptrdiff_t>(m_Height - 1) * stride};
}

// Recorder ----------------------------------------------------------------------

CRecorder::CRecorder(CEngine* engine) : m_Writer(ClipforgeCreate())
{
    m_Engine = engine;
    m_Name = "Recorder";
}

CRecorder::~CRecorder()
{
    if (m_IsRecording) Stop();
    Destroy();  // before the writer goes
    ClipforgeDestroy(m_Writer);
}

std::string CRecorder::GetWriterError() const
{
    char text[160], detail[160];
    ClipforgeGetLastErrorString(m_Writer, text, detail, sizeof text);
    return std::string(text) + "\n" + detail;
}

void CRecorder::ShowWriterError()
{
    ShowMessage(GetWriterError());
}

bool CRecorder::Open(const std::string& path, const CRecordInfo& info, const CVideoComprState* state)
{
    if (m_IsRecording) return false;
    m_RecordInfo = info;
    SetFrameCount(0);
    m_DroppedCount = 0;
    const tagCLIPFORGE_PARMS parms{info.FrameWidth, info.FrameHeight, info.BitCount, info.FrameRate};
    const std::string folder = GetAppDataFolder();
    const std::string statePath = folder.empty() ? std::string() : folder + "/" + COMPR_STATE_FILE;
    if (state) {
        // A job must record with its own compressor, never with the one set before.
        m_ComprState = *state;
        if (!ClipforgeSetComprState(m_Writer, state->m_Name.c_str(), state->m_Parms, state->m_Data)) {
            ShowWriterError();
            return false;
        }
    } else if (!statePath.empty() && std::filesystem::exists(statePath) && ReadComprState(statePath, m_ComprState)) {
        // One the writer refuses leaves the dialog starting from the writer's own.
        ClipforgeSetComprState(m_Writer, m_ComprState.m_Name.c_str(), m_ComprState.m_Parms, m_ComprState.m_Data);
    }
    if (!ClipforgeOpen(m_Writer, parms, path.c_str(), !state)) {
        if (ClipforgeGetLastError(m_Writer) != CLIPFORGE_ERR_NONE) ShowWriterError();  // else cancelled
        return false;
    }
    if (!state) {
        char name[256] = "";
        if (ClipforgeGetComprState(m_Writer, name, sizeof name, m_ComprState.m_Parms, m_ComprState.m_Data)) {
            m_ComprState.m_Name = name;
            if (!folder.empty()) WriteComprState(folder, m_ComprState);
        }
    }
    return true;
}

bool CRecorder::Close()
{
    return ClipforgeClose(m_Writer);
}

bool CRecorder::IsDone() const
{
    return !m_RecordInfo.Unlimited && GetFrameCount() >= static_cast<uint32_t>(m_RecordInfo.FrameCount);
}

bool CRecorder::CreateBitmap()
{
    const CRenderer& r = *m_Engine->GetRenderer();
    // Frames are read whole: a format larger than the engine's frames is refused.
    if (static_cast<int64_t>(r.GetFrameWidth()) * r.GetFrameHeight() * (r.GetBitCount() / 8) >
        m_Engine->GetFrameSize())
        return false;
    return m_Bitmap.Create(r.GetFrameWidth(), r.GetFrameHeight(), r.GetBitCount(), m_RecordInfo.FrameWidth,
                           m_RecordInfo.FrameHeight, m_RecordInfo.BitCount);
}

// What a failing Start acquired is released at once, so that the writer is
// free for the next attempt and no stage is left writing to the recorder.
bool CRecorder::Start(const std::string& path, const CRecordInfo& info, const CVideoComprState* state)
{
    if (!Open(path, info, state)) return false;
    m_DoneNotified = false;
    m_FrameError.clear();
    int failure = 0;
    if (!CreateBitmap()) {
        failure = IDS_REC_ERR_CREATE_BITMAP;
    } else if (!m_InputQueue.IsCreated() &&
               !m_InputQueue.Create(1, m_Engine->GetStopEvent(), static_cast<uint32_t>(m_Engine->GetFrameTimeout()))) {
        failure = IDS_REC_ERR_CREATE_QUEUE;
    } else {
        m_InputQueue.Flush();
        m_InputQueue.SetTimeout(static_cast<uint32_t>(m_Engine->GetFrameTimeout()));
        m_CurFrame = nullptr;
        if (!CreateThread()) failure = IDS_REC_ERR_CREATE_THREAD;
    }
    if (failure) {
        ShowMessage(failure);
        Release();
        return false;
    }
    // A stopped engine is hooked when it next connects its stages.
    if (m_Engine->IsRunning()) {
        bool hooked;
        {
            CEngine::CPauseScope pause(*m_Engine, true);  // no stage writes while its outputs change
            hooked = pause.Succeeded() && Hook();          // a stage that can't pause has reported it
        }
        if (!hooked) {
            Release();
            return false;
        }
        if (!m_Engine->IsPaused() && !RunThread(true, false)) {
            ShowMessage(IDS_REC_ERR_RUN_THREAD);
            Release();
            return false;
        }
    }
    m_IsRecording = true;
    return true;
}

bool CRecorder::Stop()
{
    if (!m_IsRecording) return false;
    m_IsRecording = false;  // from here the engine runs, stops and pauses without this thread
    if (!Unhook()) {
        m_IsRecording = true;
        return false;
    }
    return Release();
}

bool CRecorder::Release()
{
    if (!Unhook()) return false;
    if (!Destroy()) {
        ReportRunError(false);
        return false;  // the thread may still use the writer
    }
    m_InputQueue.Flush();
    m_CurFrame = nullptr;
    m_Bitmap.Destroy();
    // The recording is over either way; the user learns once why it failed.
    const bool closed = ClipforgeClose(m_Writer);
    if (!m_FrameError.empty()) {
        ShowMessage(m_FrameError);
    } else if (!closed) {
        ShowWriterError();
    }
    return closed && m_FrameError.empty();
}

bool CRecorder::OnEngineConnected()
{
    if (!m_IsRecording) return true;
    // The engine's frame format may have changed while it was stopped.
    if (!CreateBitmap()) {
        ShowMessage(IDS_REC_ERR_CREATE_BITMAP);
        return false;
    }
    m_IsHooked = false;  // the connect gave the last stage new outputs
    return Hook();
}

bool CRecorder::Hook()
{
    if (m_IsHooked) return true;
    const int n = m_Engine->GetPluginCount();
    if (n && !ReplaceOutput(*m_Engine->GetPlugin(n - 1), m_Engine->GetRenderQueue(), &m_InputQueue)) {
        ShowMessage(IDS_REC_ERR_HOOK);
        return false;
    }
    m_IsHooked = true;
    return true;
}

bool CRecorder::Unhook()
{
    if (!m_IsHooked) return true;
    const int n = m_Engine->GetPluginCount();
    bool ok = true;
    if (n && m_Engine->IsRunning() && !m_Engine->IsPaused()) {
        ok = UnhookRunning(*m_Engine->GetPlugin(n - 1));
    } else if (n) {
        // Stopping abandons the queue operations that paused threads would
        // retry; the next connect rebuilds the wiring, so a last stage that
        // changed since it was hooked needs nothing.
        CEngine::CStopScope stop(*m_Engine, false);
        ok = stop.Succeeded();
        if (ok) ReplaceOutput(*m_Engine->GetPlugin(n - 1), &m_InputQueue, m_Engine->GetRenderQueue());
    }
    if (!ok) {
        ShowMessage(IDS_REC_ERR_UNHOOK);
        return false;
    }
    m_IsHooked = false;
    return true;
}

// Every frame on its way through the recorder reaches the renderer, in order.
// The render queue holds one frame and the renderer is the only reader, so the
// frames are collected while everything is parked and then handed to the
// renderer running alone; the stages resume after the last of them.
bool CRecorder::UnhookRunning(CPlugin& last)
{
    CEngine& engine = *m_Engine;
    CFrameQueue& render = *engine.GetRenderQueue();
    if (last.GetOutputs().Find(&m_InputQueue) < 0) return false;
    CEngine::CPauseScope pause(engine, true);
    if (!pause.Succeeded() || !RunThread(false, true)) return false;
    CArrayEx<tagFRAME*> frames;  // oldest first
    TakeFrames(render, frames);
    if (tagFRAME* f = m_CurFrame.exchange(nullptr)) frames.Add(f);
    TakeFrames(m_InputQueue, frames);
    const int pending = CountPendingWrites(last, m_InputQueue);
    ReplaceOutput(last, &m_InputQueue, &render);
    WEvent& stop = *engine.GetStopEvent();
    if (pending) {
        // The last stage finishes the writes it began into the input queue.
        // Whatever it makes after them goes to the render queue, where no one
        // reads now, so it cannot overtake the frames collected here.
        stop.Reset();
        if (last.Pause(false)) {
            tagFRAME* f;
            for (int i = 0; i < pending; i++)
                if (m_InputQueue.Read(f) == QR_SUCCESS) frames.Add(f);
        }
        stop.Set();
        last.Pause(true);
        TakeFrames(render, frames);
    }
    stop.Reset();
    engine.GetRenderer()->Pause(false);
    for (tagFRAME* f : frames)
        if (render.Write(f) != QR_SUCCESS) engine.DropFrame(f);
    return true;
}

bool CRecorder::RunThread(bool run, bool retry)
{
    SetRetry(retry);
    return CWorkerThread::Run(run);
}

bool CRecorder::Run(bool run)
{
    if (!m_IsRecording || (run && m_Engine->IsPaused())) return true;
    if (!RunThread(run, false)) {
        ReportRunError(run);
        return false;
    }
    if (!run) {
        // Frames on their way are abandoned with the engine's. The thread may
        // have passed one on after the engine emptied the render queue.
        m_InputQueue.Flush();
        m_CurFrame = nullptr;
        m_Engine->GetRenderQueue()->Flush();
    }
    return true;
}

bool CRecorder::Pause(bool pause)
{
    if (!m_IsRecording) return true;
    if (RunThread(!pause, true)) return true;
    ReportRunError(!pause);
    return false;
}

void CRecorder::Dump(FILE* fp)
{
    if (!m_IsRecording) return;
    m_Engine->DumpThreadState(fp, m_Name, *this);
    std::fputs("  In: ", fp);
    if (tagFRAME* f = m_CurFrame.load()) std::fprintf(fp, "[%d(%d)] ", f->Idx, f->RefCount.load());
    m_InputQueue.Dump(fp);
}

void CRecorder::RecordFrame(tagFRAME& frame)
{
    // Frames may come in the last stage's pixel order, and then only to us;
    // the display reads either, so only what is written is turned.
    SetPixelOrder(frame, static_cast<size_t>(m_Engine->GetFrameSize()), PIXEL_BGRA);
    if (!ClipforgeAddFrame(m_Writer, m_Bitmap.Convert(frame.Buf))) {
        m_DroppedCount.fetch_add(1, std::memory_order_relaxed);
        if (m_FrameError.empty()) m_FrameError = GetWriterError();
    }
    m_FrameCount.fetch_add(1, std::memory_order_relaxed);
}

bool CRecorder::Work()
{
    while (!IsPauseRequested()) {
        if (m_Engine->GetPluginCount() == 0) {
            m_Engine->GetStopEvent()->Wait(100);  // nothing can come: idle instead of stalling
            continue;
        }
        tagFRAME* frame;
        if (!ReadQueue(m_InputQueue, frame)) return GiveUp();
        m_CurFrame = frame;
        if (!IsDone()) {
            RecordFrame(*frame);
        } else if (!m_DoneNotified) {
            m_DoneNotified = true;
            if (m_DoneHook) m_DoneHook();
        }
        if (!WriteQueue(*m_Engine->GetRenderQueue(), frame)) return GiveUp();
        m_CurFrame = nullptr;
    }
    return WaitForResume();
}
