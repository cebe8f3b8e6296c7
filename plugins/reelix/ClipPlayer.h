#pragma once
// The clip as the host sees it: one output frame per call, the ring's decoded picture converted
// straight into the host's frame on the call.
// - Time: a call shows frame floor(position) and then moves the position by the speed, in clip
//   frames per call; so at speed 1 every host frame is the next clip frame, whatever the clip's
//   own frame rate (its time stamps only order the frames). Negative speeds play backwards,
//   speed 0 holds the frame.
// - Ends: loop mode wraps to the other end; one-shot stops on the last frame reached and holds it.
// - Steady play never waits: the reader runs ahead. A jump (a new position, a change of
//   direction, a skip too far to decode through) restarts the reader there and waits for that
//   frame at most kWait, showing the previous frame meanwhile.
// - A clip that ends early or breaks holds its last good frame; no clip gives black.
// Called from one thread at a time (the host's rule for an instance).

#include "ClipReader.h"
#include "FrameConverter.h"

#include <chrono>
#include <memory>
#include <string>

class CClipPlayer {
public:
    CClipPlayer(int width, int height, AVPixelFormat format, size_t frameBytes);
    ~CClipPlayer();

    // Replaces the clip; false, with no clip left and Error() saying why, when it cannot play.
    bool Open(const char* path);
    const char* Path() const { return m_Reader ? m_Path.c_str() : nullptr; }
    const std::string& Error() const { return m_Error; }

    void Render(uint8_t* pixels);

    // Position as a fraction of the clip (0 first frame, 1 last); speed in clip frames per call.
    void SetPosition(double fraction);
    double Position() const;
    void SetSpeed(double speed) { m_Speed = speed; }
    void SetLoop(bool loop);

private:
    static constexpr auto kWait = std::chrono::milliseconds(1000);
    // Frames skipped by decoding through; further, the reader seeks. Backwards every run of
    // frames costs a seek anyway, so only skips within a run are read through.
    static constexpr int kJump = 48;
    static constexpr int kJumpBack = CFrameRing::kSlots;

    void Close();
    int Current() const;
    const AVFrame* Fetch(int frame);
    bool Reachable(int frame) const;
    int Distance(int from, int to) const;
    void Restart(int frame);
    void Accept(CFrameSlot* slot);
    void Drop();
    void OnEnd(int count);
    void Advance();

    const size_t m_FrameBytes;
    std::string m_Path, m_Error;
    std::unique_ptr<CFrameRing> m_Ring;
    std::unique_ptr<CClipReader> m_Reader;  // null: no clip

    int m_Count = 0;       // frames in the clip as far as known
    double m_Pos = 0;      // in frames
    double m_Speed = 1;
    bool m_Loop = true;
    int m_Dir = 1;         // direction of the reader's current request

    uint32_t m_RequestId = 0;
    int m_Expect = 0;        // the frame the ring delivers next, -1 when none follows
    CFrameSlot* m_Front = nullptr;  // the frame shown, still in the ring
    int m_Unreturned = 0;    // slots read and not yet returned (the front and any after it)
    AVFrame* m_Held;               // the picture shown before the last restart, when it holds one
    bool m_HeldValid = false;
    CFrameConverter m_Converter;
};
