/*
 * Turns a fractional position into one output picture per call. Render floors the position, has
 * Fetch read slots from the ring until the wanted frame arrives or time runs out, converts the
 * result and then advances. Slots go back in the order they were read, so the shown slot holds up
 * those read after it; m_Unreturned counts them all. Each restart carries a new request id, by
 * which slots of an abandoned request are recognised and dropped.
 */
#include "ClipPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

CClipPlayer::CClipPlayer(int width, int height, AVPixelFormat format, size_t frameBytes)
    : m_FrameBytes(frameBytes), m_Held(av_frame_alloc()), m_Converter(width, height, format)
{
    if (!m_Held) throw std::bad_alloc();
}

CClipPlayer::~CClipPlayer()
{
    Close();
    av_frame_free(&m_Held);
}

void CClipPlayer::Close()
{
    // The reader's thread writes into the ring, so it has to be joined before the ring goes.
    m_Reader.reset();
    m_Ring.reset();
    m_Front = nullptr;
    m_Unreturned = 0;
    av_frame_unref(m_Held);
    m_HeldValid = false;
}

bool CClipPlayer::Open(const char* path)
{
    Close();
    auto decoder = std::make_unique<CClipDecoder>();
    if (!decoder->Open(path)) {
        m_Error = decoder->Error();
        return false;
    }
    // First() has to be read here: once moved below, the decoder belongs to the reader's thread.
    if (!m_Converter.Prepare(decoder->First())) {
        m_Error = "cannot convert the clip's pixel format";
        return false;
    }
    m_Error.clear();
    m_Path = path;
    m_Count = decoder->Count();
    m_Pos = 0;
    m_Ring = std::make_unique<CFrameRing>();
    m_Reader = std::make_unique<CClipReader>(std::move(decoder), *m_Ring, m_Loop);
    m_Dir = m_Speed < 0 ? -1 : 1;
    Restart(0);
    return true;
}

// A picture the converter cannot take (its format changed mid-clip) gives the held frame.
void CClipPlayer::Render(uint8_t* pixels)
{
    const AVFrame* shown = m_Reader && m_Count > 0 ? Fetch(Current()) : nullptr;
    bool done = shown && m_Converter.Convert(*shown, pixels);
    if (!done && m_HeldValid && shown != m_Held) done = m_Converter.Convert(*m_Held, pixels);
    if (!done) std::memset(pixels, 0, m_FrameBytes);
    if (m_Reader) Advance();
}

void CClipPlayer::SetPosition(double fraction)
{
    // Current floors, so the product is rounded first: with 101 frames, 0.29 * 100 comes out just
    // under 29 and would otherwise show frame 28.
    if (m_Count > 0) m_Pos = std::round(std::clamp(fraction, 0.0, 1.0) * (m_Count - 1));
}

double CClipPlayer::Position() const { return m_Count > 1 ? Current() / double(m_Count - 1) : 0.0; }

void CClipPlayer::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Reader) m_Reader->SetLoop(loop);
}

int CClipPlayer::Current() const { return std::clamp(int(std::floor(m_Pos)), 0, std::max(m_Count - 1, 0)); }

// The slot of `frame`, or what to show while it is not there (null: the held frame).
const AVFrame* CClipPlayer::Fetch(int frame)
{
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        // At speed 0.5 a frame is shown on two calls, the second time from the front without
        // reading the ring.
        if (m_Front && m_Front->Frame == frame) return m_Front->Picture;
        if (!Reachable(frame)) Restart(frame);
        CFrameSlot* slot = m_Ring->Read(deadline);
        if (!slot) return m_Front ? m_Front->Picture : nullptr;
        m_Unreturned++;
        if (slot->Request != m_RequestId) {
            Drop();
        } else if (slot->End) {
            Drop();
            OnEnd(slot->Frame);
            if (m_Count == 0) return m_Front ? m_Front->Picture : nullptr;
            // The end mark may have shortened the clip and so moved the position.
            frame = Current();
        } else {
            Accept(slot);
            // In loop mode a slot just past the wanted frame measures almost a full turn: in a
            // 100-frame clip played forwards, from 11 to 10 is 99, above kJump, so the slot is
            // shown instead of reading on around the clip.
            const int ahead = Distance(slot->Frame, frame);
            if (ahead <= 0 || ahead > kJump) return slot->Picture;  // there, or the file skipped it
        }
    }
}

// Frames from `from` to `to` in the direction of play; negative when behind (without loop).
int CClipPlayer::Distance(int from, int to) const
{
    const int d = m_Dir > 0 ? to - from : from - to;
    return m_Loop && m_Count > 0 ? (d % m_Count + m_Count) % m_Count : d;
}

bool CClipPlayer::Reachable(int frame) const
{
    const int dir = m_Speed > 0 ? 1 : m_Speed < 0 ? -1 : m_Dir;
    if (dir != m_Dir || m_Expect < 0) return false;
    const int d = Distance(m_Expect, frame);
    return d >= 0 && d <= (dir > 0 ? kJump : kJumpBack);
}

void CClipPlayer::Restart(int frame)
{
    // A second reference keeps the picture alive once its slot is reused, so it is taken before
    // the slots go back.
    if (m_Front) {
        av_frame_unref(m_Held);
        m_HeldValid = av_frame_ref(m_Held, m_Front->Picture) == 0;
        m_Front = nullptr;
    }
    m_Ring->Return(m_Unreturned);
    m_Unreturned = 0;
    m_Dir = m_Speed > 0 ? 1 : m_Speed < 0 ? -1 : m_Dir;
    m_Reader->Request(++m_RequestId, frame, m_Dir);
    m_Expect = frame;
}

// The slot becomes the one shown; everything read before it goes back to the reader.
void CClipPlayer::Accept(CFrameSlot* slot)
{
    // With the old front, an end mark and this slot outstanding, the count is 3 and 2 go back.
    m_Ring->Return(m_Unreturned - 1);
    m_Unreturned = 1;
    m_Front = slot;
    const int next = slot->Frame + m_Dir;
    m_Expect = m_Loop ? (next + m_Count) % m_Count : next < 0 || next >= m_Count ? -1 : next;
}

// A slot not to show. Behind the front it waits to go back with it, since slots return in order.
void CClipPlayer::Drop()
{
    if (m_Front) return;
    m_Ring->Return(m_Unreturned);
    m_Unreturned = 0;
}

void CClipPlayer::OnEnd(int count)
{
    m_Count = count;
    if (count == 0) return;
    m_Expect = m_Loop ? (m_Dir > 0 ? 0 : count - 1) : -1;
    if (m_Pos >= count) m_Pos = m_Loop ? std::fmod(m_Pos, count) : count - 1;
}

void CClipPlayer::Advance()
{
    if (m_Count == 0) return;
    m_Pos += m_Speed;
    if (m_Loop) {
        m_Pos = std::fmod(m_Pos, double(m_Count));
        // fmod keeps the sign: -0.5 in a 100-frame clip becomes 99.5.
        if (m_Pos < 0) m_Pos += m_Count;
    } else {
        m_Pos = std::clamp(m_Pos, 0.0, double(m_Count - 1));
    }
}
