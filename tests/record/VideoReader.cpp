/*
 * Demuxes a one-stream file, decodes it and collects every picture as tightly packed BGR24 or BGRA
 * rows. DecodeVideo feeds packets one at a time and calls Drain after each, so the decoder's
 * output is emptied before it gets more input. CReader holds the FFmpeg objects both share and
 * frees them on every return. A failure is reported through Error, and frames converted before it
 * stay in the result.
 */
#include "VideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

struct CReader {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVFrame* Frame = av_frame_alloc();
    AVPacket* Packet = av_packet_alloc();
    SwsContext* Scaler = nullptr;
    // Early returns leave some pointers null, which these calls accept.
    ~CReader()
    {
        sws_freeContext(Scaler);
        av_packet_free(&Packet);
        av_frame_free(&Frame);
        avcodec_free_context(&Codec);
        avformat_close_input(&Format);
    }
};

// Converts every frame the decoder has ready; false on a decoder error.
bool Drain(CReader& r, tagDECODED_VIDEO& Video, AVPixelFormat Out)
{
    for (;;) {
        const int Err = avcodec_receive_frame(r.Codec, r.Frame);
        // EAGAIN means the decoder wants another packet, EOF that it is fully flushed; neither is
        // an error.
        if (Err == AVERROR(EAGAIN) || Err == AVERROR_EOF) return true;
        if (Err < 0) return false;
        const int W = r.Frame->width, H = r.Frame->height;
        // Reuses the scaler while size and formats stay the same, otherwise frees it and makes a
        // new one.
        r.Scaler = sws_getCachedContext(r.Scaler, W, H, static_cast<AVPixelFormat>(r.Frame->format), W, H, Out,
            SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (!r.Scaler) return false;
        // No row padding: 5 pixels take 15 bytes in BGR24, 20 in BGRA.
        const int RowBytes = W * (Out == AV_PIX_FMT_BGRA ? 4 : 3);
        std::vector<uint8_t> Pixels(static_cast<size_t>(RowBytes) * H);
        uint8_t* Dst[4] = {Pixels.data()};
        int DstStride[4] = {RowBytes};
        sws_scale(r.Scaler, r.Frame->data, r.Frame->linesize, 0, H, Dst, DstStride);
        Video.Frames.push_back(std::move(Pixels));
        av_frame_unref(r.Frame);
    }
}

}  // namespace

tagDECODED_VIDEO DecodeVideo(const std::string& Path, int BitCount)
{
    tagDECODED_VIDEO Video;
    CReader r;
    if (avformat_open_input(&r.Format, Path.c_str(), nullptr, nullptr) < 0) {
        Video.Error = "can't open " + Path;
        return Video;
    }
    // With exactly one stream, index 0 is valid and packets need no filtering by stream.
    if (avformat_find_stream_info(r.Format, nullptr) < 0 || r.Format->nb_streams != 1) {
        Video.Error = "no single stream in " + Path;
        return Video;
    }
    const AVStream* Stream = r.Format->streams[0];
    const AVCodec* Decoder = avcodec_find_decoder(Stream->codecpar->codec_id);
    r.Codec = Decoder ? avcodec_alloc_context3(Decoder) : nullptr;
    if (!r.Codec || avcodec_parameters_to_context(r.Codec, Stream->codecpar) < 0
        || avcodec_open2(r.Codec, Decoder, nullptr) < 0) {
        Video.Error = "no decoder for " + Path;
        return Video;
    }
    Video.Codec = Decoder->name;
    Video.Width = Stream->codecpar->width;
    Video.Height = Stream->codecpar->height;
    Video.RateNum = Stream->avg_frame_rate.num;
    Video.RateDen = Stream->avg_frame_rate.den;

    const AVPixelFormat Out = BitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    while (av_read_frame(r.Format, r.Packet) >= 0) {
        // Recorded in packet order, which can differ from the order of Frames when the codec
        // reorders pictures.
        Video.KeyFrames.push_back((r.Packet->flags & AV_PKT_FLAG_KEY) != 0);
        const int Err = avcodec_send_packet(r.Codec, r.Packet);
        av_packet_unref(r.Packet);
        if (Err < 0 || !Drain(r, Video, Out)) {
            Video.Error = "decoding failed in " + Path;
            return Video;
        }
    }
    // A null packet starts flushing, so the frames the decoder still holds back come out in the
    // last Drain.
    avcodec_send_packet(r.Codec, nullptr);
    if (!Drain(r, Video, Out)) Video.Error = "decoding failed at the end of " + Path;
    return Video;
}
