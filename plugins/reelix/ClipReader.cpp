/*
 * Runs the decoder on a thread of its own and fills the ring ahead of the player. Run picks up the
 * newest request, then repeats Forward or Backward until a step returns false, and sleeps until
 * the request word changes. Each step looks for a newer request after waiting for room in the
 * ring, so a jump takes effect between steps.
 */
#include "ClipReader.h"

#include <algorithm>

CClipReader::CClipReader(std::unique_ptr<CClipDecoder> decoder, CFrameRing& ring, bool loop)
    : m_Decoder(std::move(decoder)), m_Ring(ring), m_Loop(loop), m_Thread([this] { Run(); })
{
}

CClipReader::~CClipReader()
{
    // The flag is set before the store that wakes the thread, so the thread finds it on waking.
    // Wake covers the other place it can block, waiting for room in the ring.
    m_Stop = true;
    m_Request.store(~uint64_t(0), std::memory_order_release);
    m_Request.notify_all();
    m_Ring.Wake();
    m_Thread.join();
}

void CClipReader::Request(uint32_t id, int frame, int dir)
{
    // One word carries all three, so the reader never mixes two requests; a newer one simply
    // replaces one not yet seen.
    const uint64_t packed = uint64_t(id) << 33 | uint64_t(dir < 0) << 32 | uint32_t(frame);
    m_Request.store(packed, std::memory_order_release);
    m_Request.notify_one();
}

void CClipReader::Run()
{
    bool busy = false;
    while (!m_Stop) {
        const uint64_t request = m_Request.load(std::memory_order_acquire);
        if (request != m_Seen) {
            m_Seen = request;
            m_Id = uint32_t(request >> 33);
            m_Dir = (request >> 32 & 1) ? -1 : 1;
            m_Next = int(uint32_t(request));
            if (m_Dir > 0) m_Decoder->Seek(m_Next);
            busy = m_Id != 0;
        }
        if (!busy) {
            m_Request.wait(m_Seen, std::memory_order_acquire);
            continue;
        }
        busy = m_Dir > 0 ? Forward() : Backward();
    }
}

// False when the thread has nothing more to do until the next request.
bool CClipReader::Forward()
{
    if (!m_Ring.Reserve(1, m_Stop) || Changed()) return true;
    CFrameSlot& slot = m_Ring.Write(0);
    const int frame = m_Decoder->Decode(slot.Picture);
    if (frame < 0) return PublishEnd(0);
    slot.Request = m_Id;
    slot.Frame = frame;
    slot.End = false;
    m_Ring.Publish(1);
    m_Next = frame + 1;
    return true;
}

bool CClipReader::Backward()
{
    m_Next = std::min(m_Next, m_Decoder->Count() - 1);
    if (m_Next < 0) return PublishEnd(m_Decoder->Count() - 1);
    const int first = std::max(0, m_Next - kBackwardRun + 1);
    const int run = m_Next - first + 1;
    if (!m_Ring.Reserve(run, m_Stop) || Changed()) return true;
    m_Decoder->Seek(first);
    for (int i = 0; i < run; i++) {
        if (Changed()) return true;  // the reserved slots stay ours for the next request
        // Decoding runs upwards but the ring must deliver downwards: in a run of frames 7 to 10,
        // frame 7 goes to slot 3 and frame 10 to slot 0.
        CFrameSlot& slot = m_Ring.Write(run - 1 - i);
        if (m_Decoder->Decode(slot.Picture) < 0) return true;  // shorter than indexed: again from its end
        slot.Request = m_Id;
        slot.Frame = first + i;
        slot.End = false;
    }
    m_Ring.Publish(run);
    m_Next = first - 1;
    return true;
}

// The end mark; in loop mode play goes on from `restart`.
bool CClipReader::PublishEnd(int restart)
{
    if (!m_Ring.Reserve(1, m_Stop) || Changed()) return true;
    CFrameSlot& slot = m_Ring.Write(0);
    const int count = m_Decoder->Count();
    slot.Request = m_Id;
    // An end mark carries the clip's length here, not a frame index.
    slot.Frame = count;
    slot.End = true;
    m_Ring.Publish(1);
    if (!m_Loop || count == 0) return false;
    m_Next = restart;
    if (m_Dir > 0) m_Decoder->Seek(restart);
    return true;
}
