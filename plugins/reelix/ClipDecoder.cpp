#include "ClipDecoder.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// FFmpeg's own ceiling for automatic decoder threads.
constexpr unsigned kMaxDecoderThreads = 16;

} // namespace

CClipDecoder::CClipDecoder() = default;

CClipDecoder::~CClipDecoder()
{
    av_packet_free(&m_Packet);
    av_frame_free(&m_Frame);
    avcodec_free_context(&m_Codec);
    avformat_close_input(&m_Format);
}

bool CClipDecoder::Fail(const char* what, int err)
{
    m_Error = what;
    if (err < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, text, sizeof text);
        m_Error += std::string(": ") + text;
    }
    return false;
}

bool CClipDecoder::Open(const char* path)
{
    m_Frame = av_frame_alloc();
    m_Packet = av_packet_alloc();
    if (!m_Frame || !m_Packet) return Fail("out of memory");
    int err = avformat_open_input(&m_Format, path, nullptr, nullptr);
    if (err < 0) return Fail("cannot open the file", err);
    if ((err = avformat_find_stream_info(m_Format, nullptr)) < 0) return Fail("cannot read the file's streams", err);
    const AVCodec* codec = nullptr;
    m_Stream = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_Stream < 0) return Fail("the file has no video FFmpeg can decode", m_Stream);
    AVStream* stream = m_Format->streams[m_Stream];
    m_Codec = avcodec_alloc_context3(codec);
    if (!m_Codec) return Fail("out of memory");
    if ((err = avcodec_parameters_to_context(m_Codec, stream->codecpar)) < 0) return Fail("bad stream parameters", err);
    m_Codec->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecoderThreads));
    m_Codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if ((err = avcodec_open2(m_Codec, codec, nullptr)) < 0) return Fail("cannot open the decoder", err);
    if (!BuildIndex()) return Fail("the file holds no video frames");
    Seek(0);
    // Kept for the first Decode: seeking back would flush the decoder's threads and decode it again.
    if (Decode(nullptr) != 0) return Fail("the first frame cannot be decoded");
    m_Pending = true;
    return true;
}

// One pass over the packets (no decoding) numbers the frames; seeking then aims at a frame's
// own time stamp. Files with frames lacking time stamps are read from the start to seek.
bool CClipDecoder::BuildIndex()
{
    bool stamped = true;
    while (av_read_frame(m_Format, m_Packet) >= 0) {
        if (m_Packet->stream_index == m_Stream && m_Packet->size > 0) {
            const int64_t ts = m_Packet->pts != AV_NOPTS_VALUE ? m_Packet->pts : m_Packet->dts;
            if (ts == AV_NOPTS_VALUE) stamped = false;
            m_Stamps.push_back(ts);
        }
        av_packet_unref(m_Packet);
    }
    m_Count = int(std::min<size_t>(m_Stamps.size(), INT32_MAX / 2));
    if (stamped) std::sort(m_Stamps.begin(), m_Stamps.end());
    else m_Stamps.clear();
    return m_Count > 0;
}

void CClipDecoder::Seek(int frame)
{
    frame = std::clamp(frame, 0, std::max(m_Count - 1, 0));
    if (m_Pending && frame == 0) return;
    m_Pending = false;
    if (m_Sought && frame == m_Target) return;  // already there: a flush would only refill the decoder
    m_Backoff = 0;
    m_StartTries = 0;
    SeekTo(frame);
    m_Sought = true;
}

// Demuxers land on the key frame at or before the aimed time stamp, some of them later; when
// one lands after the target, the next attempt aims further back, down to the start of the
// file, which is sought by time stamp and then, where the format allows, by byte.
void CClipDecoder::SeekTo(int frame)
{
    m_Target = frame;
    m_Flushed = false;
    m_Next = -1;
    avcodec_flush_buffers(m_Codec);
    const int aim = frame - m_Backoff;
    if (!m_Stamps.empty() && aim > 0 && av_seek_frame(m_Format, m_Stream, m_Stamps[size_t(aim)], AVSEEK_FLAG_BACKWARD) >= 0)
        return;
    m_Backoff = frame;
    const bool byByte = (m_StartTries++ > 0 || m_Stamps.empty()) && ByteSeekable();
    const int64_t start = m_Stamps.empty() ? 0 : m_Stamps.front();
    if (byByte || av_seek_frame(m_Format, m_Stream, start, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_Format, -1, 0, AVSEEK_FLAG_BYTE);
    if (m_Stamps.empty()) m_Next = 0;
}

bool CClipDecoder::ByteSeekable() const { return !(m_Format->iformat->flags & AVFMT_NO_BYTE_SEEK); }

bool CClipDecoder::CanAimEarlier() const
{
    return m_Backoff < m_Target || (m_StartTries == 1 && !m_Stamps.empty() && ByteSeekable());
}

int CClipDecoder::Decode(AVFrame* picture)
{
    if (m_Pending) {
        m_Pending = false;
        Deliver(picture);
        return 0;
    }
    m_Sought = false;
    bool first = true;  // the first frame after a seek tells where it landed
    int last = -1;
    for (;;) {
        if (!Receive()) {
            // The clip ends here: the frames after the last one decoded do not exist.
            m_Count = std::min(m_Count, last >= 0 ? last + 1 : m_Target);
            return -1;
        }
        const int index = Identify();
        last = index;
        if (first && index > m_Target && CanAimEarlier()) {
            if (m_Backoff < m_Target) m_Backoff = std::max(4, m_Backoff * 4);
            SeekTo(m_Target);
            continue;
        }
        first = false;
        if (index >= m_Count) {
            // More frames than packets, or time stamps past the index: the clip ends here.
            m_Count = std::min(m_Count, m_Target);
            return -1;
        }
        if (index < m_Target) continue;
        m_Target = index + 1;
        Deliver(picture);
        return index;
    }
}

void CClipDecoder::Deliver(AVFrame* picture)
{
    if (!picture) return;
    av_frame_unref(picture);
    av_frame_move_ref(picture, m_Frame);
}

bool CClipDecoder::Receive()
{
    for (;;) {
        const int got = avcodec_receive_frame(m_Codec, m_Frame);
        if (got == 0) return true;
        if (got == AVERROR_EOF || m_Flushed) return false;
        // Anything else than "needs input" is damaged data: the decoder goes on with the next packet.
        if (av_read_frame(m_Format, m_Packet) < 0) {
            avcodec_send_packet(m_Codec, nullptr);
            m_Flushed = true;
            continue;
        }
        if (m_Packet->stream_index == m_Stream) avcodec_send_packet(m_Codec, m_Packet);
        av_packet_unref(m_Packet);
    }
}

int CClipDecoder::Identify()
{
    if (m_Next < 0) {
        const int64_t ts = m_Frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) m_Next = m_Target;
        else m_Next = int(std::lower_bound(m_Stamps.begin(), m_Stamps.end(), ts) - m_Stamps.begin());
    }
    return m_Next++;
}
