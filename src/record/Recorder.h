#pragma once
// The engine thread that records the engine's output into an AVI file. While
// a recording is open it sits between the last stage and the renderer: the
// last stage writes into the recorder's input queue, and the recorder appends
// each frame to the file and passes the same frame on to the render queue.
//
// The engine layer that owns the recording calls, on the user-interface
// thread, after each CEngine operation that succeeded: OnEngineConnected after
// Connect (its failure fails the connect), Run after Run, Pause after Pause,
// Dump after Dump; and it names GetInputQueue "Recorder". Each does nothing
// while no recording is open. The recorder goes before its engine.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/EngineThread.h"
#include "engine/FrameQueue.h"
#include "record/Clipforge.h"
#include "record/RecordInfo.h"
#include "record/VideoComprState.h"

class CPlugin;

class CRecorder : public CEngineThread {
public:
    // Called on the recorder thread, once per recording, when a limited
    // recording has all its frames; it must not wait for the user interface.
    using DoneHook = std::function<void()>;

    explicit CRecorder(CEngine* engine);
    ~CRecorder() override;

    // Prepares the writer and opens the file. Without a compressor state the
    // compressor dialog is shown, starting from the one saved last, and the
    // choice is saved for the next time.
    bool Open(const std::string& path, const CRecordInfo& info, const CVideoComprState* state);
    // Open, then records from the engine's output: at once while the engine
    // runs, else from its next start.
    bool Start(const std::string& path, const CRecordInfo& info, const CVideoComprState* state);
    // Unhooks without losing a frame and finishes the file. False, with the
    // reason shown once, when a frame or the file could not be written.
    bool Stop();
    // Finishes the file of an Open that only chose the compressor.
    bool Close();
    // A limited recording has all its frames.
    bool IsDone() const;
    bool IsRecording() const { return m_IsRecording; }
    // Frames of this recording that reached the recorder but not the file
    // (the writer refused them); the engine waits for the recorder rather
    // than drop, so nothing else is lost. Counted in GetFrameCount too.
    uint32_t GetDroppedCount() const { return m_DroppedCount.load(std::memory_order_relaxed); }

    // Engine integration (see the top of this file).
    bool OnEngineConnected();
    bool Run(bool run);
    bool Pause(bool pause);
    void Dump(FILE* fp);
    const CFrameQueue* GetInputQueue() const { return &m_InputQueue; }

    void SetDoneHook(DoneHook hook) { m_DoneHook = std::move(hook); }
    // The compressor state last loaded, given or chosen.
    const CVideoComprState& GetComprState() const { return m_ComprState; }

protected:
    bool Work() override;

private:
    // An engine frame as the bottom-up bitmap that the writer takes. A frame
    // in the record format is handed over as it is (its rows read bottom up);
    // any other is converted and stretched into a buffer made beforehand.
    class CRecordBitmap {
    public:
        ~CRecordBitmap() { Destroy(); }
        bool Create(int srcWidth, int srcHeight, int srcBitCount, int width, int height, int bitCount);
        void Destroy();
        tagCLIPFORGE_BITMAP Convert(const uint8_t* pixels);

    private:
        int GetStride() const;

        bool m_Valid = false;
        int m_SrcWidth = 0, m_SrcHeight = 0, m_SrcBitCount = 0;
        int m_Width = 0, m_Height = 0, m_BitCount = 0;
        HCLIPFORGE_SCALER m_Scaler = nullptr;  // none for frames in the record format
        CArrayEx<uint8_t> m_Buffer;      // top-down packed rows of the converted frame
    };

    bool CreateBitmap();
    bool Hook();
    bool Unhook();
    bool UnhookRunning(CPlugin& last);
    bool RunThread(bool run, bool retry);
    bool Release();
    std::string GetWriterError() const;
    void ShowWriterError();
    void RecordFrame(tagFRAME& frame);

    HCLIPFORGE m_Writer;
    CFrameQueue m_InputQueue;  // created once, so that no thread ever writes to a freed queue
    CRecordBitmap m_Bitmap;
    std::atomic<tagFRAME*> m_CurFrame{nullptr};  // taken from the input queue, not yet passed on
    CRecordInfo m_RecordInfo;
    CVideoComprState m_ComprState;
    bool m_IsRecording = false;
    bool m_IsHooked = false;
    bool m_DoneNotified = false;  // recorder thread only
    std::atomic<uint32_t> m_DroppedCount{0};  // written by the recorder thread
    DoneHook m_DoneHook;
    // The first frame the writer refused, reported when the recording stops.
    std::string m_FrameError;
};
