#pragma once
// The reader thread of one open clip: it decodes ahead of the player into the frame ring, in
// the direction of play, starting at the frame of the latest request. Forward it decodes frame
// after frame; backward it decodes runs of a few frames from a seek and publishes them last
// frame first. At either end of the clip it publishes an end mark carrying the clip's frame
// count (smaller than indexed when the file ends early) and then, in loop mode, goes on from the
// other end; otherwise it waits for the next request.

#include "ClipDecoder.h"
#include "FrameRing.h"

#include <atomic>
#include <memory>
#include <thread>

class CClipReader {
public:
    CClipReader(std::unique_ptr<CClipDecoder> decoder, CFrameRing& ring, bool loop);
    ~CClipReader();
    CClipReader(const CClipReader&) = delete;
    CClipReader& operator=(const CClipReader&) = delete;

    // From the player's thread: decode from `frame` in direction `dir` (+1 or -1); slots
    // published from now on carry `id`.
    void Request(uint32_t id, int frame, int dir);
    void SetLoop(bool loop) { m_Loop = loop; }

private:
    static constexpr int kBackwardRun = CFrameRing::kSlots - 3;  // the player may hold three slots

    void Run();
    bool Changed() const { return m_Request.load(std::memory_order_acquire) != m_Seen; }
    bool Forward();
    bool Backward();
    bool PublishEnd(int restart);

    std::unique_ptr<CClipDecoder> m_Decoder;
    CFrameRing& m_Ring;
    std::atomic<uint64_t> m_Request{0};  // id << 33 | backward << 32 | frame
    std::atomic<bool> m_Loop;
    std::atomic<bool> m_Stop{false};
    // The thread's own: the request being served and the next frame to publish.
    uint64_t m_Seen = 0;
    uint32_t m_Id = 0;
    int m_Dir = 1;
    int m_Next = 0;
    std::thread m_Thread;
};
