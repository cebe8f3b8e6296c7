#pragma once
// One clip file opened through FFmpeg: its best video stream, an index of its frames in
// presentation order, frame-accurate seeking and decoding into references to the decoder's
// own pictures (no copy; converting them is the caller's).
// Frames are numbered 0..Count()-1 in presentation order, whatever their time stamps say, so
// variable-frame-rate files number their frames like any other. Count() starts as the number
// of packets the index found and shrinks when decoding ends early (a truncated or damaged file).
// Used by one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CClipDecoder {
public:
    CClipDecoder();
    ~CClipDecoder();
    CClipDecoder(const CClipDecoder&) = delete;
    CClipDecoder& operator=(const CClipDecoder&) = delete;

    // Opens the file and decodes its first frame, which the next Decode delivers unless a Seek
    // goes elsewhere; on failure Error() says why.
    bool Open(const char* path);
    // The first frame, until the first Decode.
    const AVFrame& First() const { return *m_Frame; }
    const std::string& Error() const { return m_Error; }
    int Count() const { return m_Count; }

    // The next Decode delivers frame `frame` (clamped to the clip).
    void Seek(int frame);
    // Decodes the next frame into `picture` (its former picture released); its index, or -1
    // when the clip ends or cannot be decoded further.
    int Decode(AVFrame* picture);

private:
    bool Fail(const char* what, int err = 0);
    bool BuildIndex();
    void SeekTo(int frame);
    bool ByteSeekable() const;
    bool CanAimEarlier() const;
    bool Receive();
    int Identify();
    void Deliver(AVFrame* picture);

    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    int m_Stream = -1;
    std::string m_Error;

    std::vector<int64_t> m_Stamps;  // presentation time of every frame, ascending; empty: none usable
    int m_Count = 0;
    int m_Target = 0;      // first frame Decode may deliver
    int m_Next = -1;       // index of the next decoded frame, -1 until a time stamp tells
    int m_Backoff = 0;     // frames before the target the last seek aimed at
    int m_StartTries = 0;  // seeks to the start of the file since Seek
    int m_LastGood = -1;   // the last frame delivered
    bool m_Flushed = false; // the demuxer is exhausted and the decoder is draining
    bool m_Sought = false;  // nothing decoded since the last Seek
    bool m_Pending = false; // the first frame, decoded by Open, is still to be delivered
};
