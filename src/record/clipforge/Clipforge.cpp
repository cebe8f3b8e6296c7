// The Clipforge module: every call of the program into FFmpeg. Loaded on
// first use (see record/ClipforgeModule.h); only ClipforgeModuleInit leaves it.
#include "record/ClipforgeModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/SafeFile.h"

namespace {

// Set by ClipforgeModuleInit before the log callback is installed, because LogToMessages uses it
// without a check. Only the address is kept, so the host structure has to outlive every use of the
// module.
const tagCLIPFORGE_HOST* g_Host = nullptr;

// One encoder on offer: the part handed out to the program, plus what OpenEncoder needs to pick a
// pixel format and a quality scale. A name that has no row here is refused even if FFmpeg has that
// encoder.
struct tagENCODER_INFO {
    tagCLIPFORGE_ENCODER Public;
    // Encoder pixel formats. 16-bit frames use Format24: widening 5 and 6
    // bits to 8 loses nothing, and AVI readers take 16-bit raw frames as 555.
    AVPixelFormat Format24;
    // Used for 32-bit frames only; OpenEncoder takes Format24 for both other depths.
    AVPixelFormat Format32;
    // Replaces either format above when the width or the height is odd. AV_PIX_FMT_NONE means that
    // odd sizes need no replacement.
    AVPixelFormat FormatOdd;  // for odd frame sizes, where the encoder needs even ones
    bool QualityAsCrf;        // quality maps to a constant rate factor, not a quantiser
};

// The lossless encoders get formats that hold every bit of the frame,
// alpha included; the lossy ones the 4:2:0 formats that players expect.
const tagENCODER_INFO g_Encoders[] = {
    {{"rawvideo", "Uncompressed", true, false, false},
        AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE, false},
    {{"ffv1", "FFV1", true, false, true},
        AV_PIX_FMT_BGR0, AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE, false},
    {{"huffyuv", "HuffYUV", true, false, false},
        AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE, false},
    {{"ffvhuff", "HuffYUV (FFmpeg variant)", true, false, false},
        AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE, false},
    {{"utvideo", "Ut Video", true, false, false},
        AV_PIX_FMT_GBRP, AV_PIX_FMT_GBRAP, AV_PIX_FMT_NONE, false},
    {{"mjpeg", "Motion JPEG", false, true, false},
        AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NONE, false},
    {{"mpeg4", "MPEG-4 Part 2", false, true, true},
        AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE, false},
    {{"libx264", "H.264 (x264)", false, true, true},
        AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, true},
};

const int FRAME_ALIGN = 64;    // row alignment of the encoder's frames, for SIMD
const int MAX_NAME_LEN = 255;  // so that a name always fits the caller's 256-character buffer

// Holds the one dialog callback of the module. It is returned by reference so that the module
// table can assign it and Open can test and call it; an empty hook makes Open go on without a
// dialog.
ClipforgeDialogHook& DialogHook()
{
    // A local static is constructed on first use, so it does not depend on the initialization
    // order of other globals.
    static ClipforgeDialogHook Hook;
    return Hook;
}

// The comparison is exact and case-sensitive. The result points into the static table, so it stays
// valid and must not be freed; null means the encoder is not offered.
const tagENCODER_INFO* FindEncoder(const std::string& Name)
{
    for (const tagENCODER_INFO& Info : g_Encoders)
        if (Name == Info.Public.Name) return &Info;
    return nullptr;
}

// Gives the memory layout of program frames, lowest byte first. AV_PIX_FMT_NONE doubles as the
// test for an unsupported depth in Open and CreateScaler.
AVPixelFormat SourceFormat(int BitCount)
{
    switch (BitCount) {
    case 16: return AV_PIX_FMT_RGB565LE;
    case 24: return AV_PIX_FMT_BGR24;
    case 32: return AV_PIX_FMT_BGRA;
    default: return AV_PIX_FMT_NONE;
    }
}

// The float rate as an exact rational: the NTSC rates become n * 1000 / 1001,
// every other rate is taken to a thousandth of a frame per second. Zero for
// a rate that can't be recorded.
AVRational FrameRateToRational(float Rate)
{
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. Open
    // recognizes the refusal by the zero numerator.
    if (!(Rate >= 0.001f && Rate <= 100000.0f)) return {0, 1};
    // A rate given as 29.97 lies about 0.00003 from 30000/1001 and becomes exactly that. A plain
    // 30 is about 0.03 away, beyond the tolerance, and falls through to the rounding below.
    for (int Base : {24, 30, 48, 60, 120})
        if (std::fabs(Rate - Base * 1000.0 / 1001.0) < 0.005) return {Base * 1000, 1001};
    AVRational R;
    // For example 12.5 gives 12500/1000, which reduces to 25/2. The largest accepted rate gives a
    // numerator of 100,000,000, below the 1 << 30 limit, so the reduction loses nothing; the
    // smallest rounds to 1/1000 and not to zero.
    av_reduce(&R.num, &R.den, std::llround(Rate * 1000.0), 1000, 1 << 30);
    return R;
}

// Formats in two passes: the first only measures the text, the second writes it into a string of
// that size.
std::string Printf(const char* Format, ...)
{
    va_list Args, Again;
    va_start(Args, Format);
    // The measuring pass uses up Args, so the writing pass needs its own copy.
    va_copy(Again, Args);
    // vsnprintf returns a negative number on a formatting error; it is raised to 0 so that the
    // result is an empty string and not a huge size.
    std::string Text(std::max(vsnprintf(nullptr, 0, Format, Args), 0), '\0');
    vsnprintf(Text.data(), Text.size() + 1, Format, Again);
    va_end(Again);
    va_end(Args);
    return Text;
}

std::string AvErrorText(int AvError)
{
    char Buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(AvError, Buf, sizeof(Buf));
    return Buf;
}

// Packed B, G, R (, A) rows to the planes of GBRP or GBRAP. A plain byte
// shuffle, done here because swscale rounds alpha on the way to GBRAP.
void SplitPlanes(const uint8_t* Src, int SrcStride, int PixelBytes, AVFrame* Dst)
{
    // FFmpeg orders these planes G, B, R, A, while the source bytes come as B, G, R, A; hence the
    // crossed indexes. SrcStride may be negative, in which case Src is the top row and the rows
    // below it lie at lower addresses.
    for (int y = 0; y < Dst->height; y++) {
        const uint8_t* s = Src + static_cast<ptrdiff_t>(y) * SrcStride;
        uint8_t* g = Dst->data[0] + static_cast<ptrdiff_t>(y) * Dst->linesize[0];
        uint8_t* b = Dst->data[1] + static_cast<ptrdiff_t>(y) * Dst->linesize[1];
        uint8_t* r = Dst->data[2] + static_cast<ptrdiff_t>(y) * Dst->linesize[2];
        // GBRP has no fourth plane, so with 3-byte pixels the pointer stays null and the inner
        // loop skips alpha.
        uint8_t* a = PixelBytes == 4 ? Dst->data[3] + static_cast<ptrdiff_t>(y) * Dst->linesize[3] : nullptr;
        for (int x = 0; x < Dst->width; x++, s += PixelBytes) {
            b[x] = s[0];
            g[x] = s[1];
            r[x] = s[2];
            if (a) a[x] = s[3];
        }
    }
}

// FFmpeg's own log joins the program's messages, but only for what would
// otherwise go unreported: every failed call is reported by the writer with
// FFmpeg's error text, so its warnings and errors would only repeat it, a
// line per frame.
void LogToMessages(void* Object, int Level, const char* Format, va_list Args)
{
    // FFmpeg's levels grow as severity falls, so this lets through fatal and panic messages and
    // drops errors, warnings and everything milder.
    if (Level > AV_LOG_FATAL) return;
    char Line[1024];
    // A local, so no state is shared between calls: FFmpeg can log from several threads at once.
    // The value 1 asks for the prefix that names the component on each line.
    int Prefix = 1;
    av_log_format_line2(Object, Level, Format, Args, Line, sizeof Line, &Prefix);
    std::string Text = Line;
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
    g_Host->ShowMessage("FFmpeg: " + Text);
}

// FFmpeg's free functions take the address of a pointer and set it to null. In this and the other
// deleters that pass &p, the one cleared is the parameter, not the member of the unique_ptr.
struct CCodecDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct CFormatDeleter {
    void operator()(AVFormatContext* p) const
    {
        // The format context does not close the file it writes to, so that comes first. After a
        // regular Close the pointer is already null and this does nothing.
        avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CScalerDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct CPoolDeleter {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
struct CFrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct CPacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// Frees a dictionary that FFmpeg calls may replace through its address.
struct CDictGuard {
    // A reference and not a copy: av_dict_parse_string and avcodec_open2 may put another
    // dictionary in the variable, and the one present at scope exit is the one to free.
    AVDictionary*& m_Dict;
    ~CDictGuard() { av_dict_free(&m_Dict); }
};

}  // namespace

// One video writer, used for any number of recordings in turn. SetComprState and the dialog set
// the compressor, Open builds the encoder and then the file, AddFrame converts and encodes, and
// Close drains the encoder and puts the file in place. Failing methods return false and leave
// their reason for GetLastError and GetLastErrorString until the next call that clears it.
class CClipforge {
public:
    ~CClipforge();

    bool SetComprState(const char* Name, const CVideoComprState::tagPARMS& Parms, const CArrayEx<uint8_t>& Data);
    bool GetComprState(char* Name, int NameSize, CVideoComprState::tagPARMS& Parms, CArrayEx<uint8_t>& Data);
    bool Open(const tagCLIPFORGE_PARMS& Parms, const char* Path, bool ShowDialog);
    bool AddFrame(const tagCLIPFORGE_BITMAP& Bitmap);
    bool Close();
    int GetLastError(int* Detail) const;
    void GetLastErrorString(char* Text, char* Detail, int Size) const;

private:
    // The format context marks an open recording: OpenFile creates it after the encoder is ready,
    // and Release drops it.
    bool IsOpen() const { return m_Format != nullptr; }
    // "<What> video file '<path>'.", the text of every failure with the open file.
    std::string FileText(const std::string& What) const { return What + " video file '" + m_Path + "'."; }
    // Names the frame by its zero-based number: m_FrameCount is raised only after a frame
    // succeeded, so the first frame is reported as 0.
    std::string CantEncodeFrame() const
    {
        return FileText(Printf("Can't encode frame %lld of", static_cast<long long>(m_FrameCount)));
    }
    void ClearError();
    bool Fail(int Code, std::string Text, std::string Detail, int AvError = 0);
    bool FailAv(int Code, std::string Text, int AvError);
    bool SetState(const CVideoComprState& State);
    bool OpenEncoder(AVRational Rate);
    bool OpenFile();
    bool Encode(const AVFrame* Frame);
    bool FailFile(std::string Text, int AvError);
    void Release(bool RemoveFile);

    // Survives Close, so the next Open uses the same compressor unless another is set or chosen.
    CVideoComprState m_State;
    int m_Error = CLIPFORGE_ERR_NONE;
    // FFmpeg's error code behind m_Error, or 0 where the writer itself found the problem.
    int m_AvError = 0;
    std::string m_ErrorText;
    std::string m_ErrorDetail;

    // The open recording.
    tagCLIPFORGE_PARMS m_Parms{};
    std::string m_Path;
    CReplacingFile m_File;  // takes the path's place when the recording is finished
    // The first write that failed: the file lacks frames and its index, so
    // later frames are refused with it and the close fails with it.
    bool m_WriteFailed = false;
    int m_WriteAvError = 0;
    std::string m_WriteErrorText;
    // Frames added successfully so far; also the timestamp of the next frame, in units of the
    // encoder's time base.
    int64_t m_FrameCount = 0;
    std::unique_ptr<AVCodecContext, CCodecDeleter> m_Codec;
    std::unique_ptr<AVFormatContext, CFormatDeleter> m_Format;
    AVStream* m_Stream = nullptr;  // owned by m_Format
    // How AddFrame brings a frame into the encoder's format; OpenEncoder decides it once for the
    // whole recording.
    enum { CONVERT_COPY, CONVERT_SPLIT, CONVERT_SCALE } m_Convert = CONVERT_COPY;
    std::unique_ptr<SwsContext, CScalerDeleter> m_Scaler;  // for CONVERT_SCALE
    std::unique_ptr<AVBufferPool, CPoolDeleter> m_Pool;    // encoder frames, reused once the encoder lets go
    std::unique_ptr<AVFrame, CFrameDeleter> m_Frame;
    std::unique_ptr<AVPacket, CPacketDeleter> m_Packet;
};

CClipforge::~CClipforge()
{
    // A recording still open is finished as Close would do it, trailer and commit included, and
    // not discarded. Its result is lost here, so a caller who needs it calls Close first.
    if (IsOpen()) Close();
}

void CClipforge::ClearError()
{
    m_Error = CLIPFORGE_ERR_NONE;
    m_AvError = 0;
    m_ErrorText.clear();
    m_ErrorDetail.clear();
}

// Records the failure and returns false, so that callers can report and leave in one return
// statement.
bool CClipforge::Fail(int Code, std::string Text, std::string Detail, int AvError)
{
    m_Error = Code;
    m_AvError = AvError;
    m_ErrorText = std::move(Text);
    m_ErrorDetail = std::move(Detail);
    return false;
}

bool CClipforge::FailAv(int Code, std::string Text, int AvError)
{
    return Fail(Code, std::move(Text), AvErrorText(AvError), AvError);
}

// Makes a write error permanent for the recording. The first call stores its text and code; later
// calls report those again and ignore their arguments, which is why AddFrame and Close may pass an
// empty text and 0. The copy is needed because ClearError wipes the ordinary error at the start of
// each of those calls.
bool CClipforge::FailFile(std::string Text, int AvError)
{
    if (!m_WriteFailed) {
        m_WriteFailed = true;
        m_WriteAvError = AvError;
        m_WriteErrorText = std::move(Text);
    }
    return FailAv(CLIPFORGE_ERR_FILE, m_WriteErrorText, m_WriteAvError);
}

// Checks everything before it assigns, so a refused state leaves the previous one in use. Whether
// the encoder exists is found out only in OpenEncoder.
bool CClipforge::SetState(const CVideoComprState& State)
{
    if (State.m_Name.size() > MAX_NAME_LEN)
        return Fail(CLIPFORGE_ERR_STATE, "Can't use the compressor state.",
            Printf("The encoder name is longer than %d characters.", MAX_NAME_LEN));
    const std::string Problem = CVideoComprState::CheckParms(State.m_Parms);
    if (!Problem.empty())
        return Fail(CLIPFORGE_ERR_STATE, "Can't use the settings of encoder '" + State.m_Name + "'.", Problem);
    // The options later go to FFmpeg as a zero-terminated string, which would end silently at such
    // a byte and drop the options after it.
    if (State.m_Data.Find(0) >= 0)
        return Fail(CLIPFORGE_ERR_STATE, "Can't use the settings of encoder '" + State.m_Name + "'.",
            "The encoder options contain a zero byte.");
    m_State = State;
    return true;
}

bool CClipforge::SetComprState(const char* Name, const CVideoComprState::tagPARMS& Parms,
    const CArrayEx<uint8_t>& Data)
{
    ClearError();
    if (!Name) return Fail(CLIPFORGE_ERR_STATE, "Can't use the compressor state.", "It has no encoder name.");
    CVideoComprState State;
    State.m_Name = Name;
    State.m_Parms = Parms;
    State.m_Data = Data;
    return SetState(State);
}

bool CClipforge::GetComprState(char* Name, int NameSize, CVideoComprState::tagPARMS& Parms,
    CArrayEx<uint8_t>& Data)
{
    ClearError();
    // The comparison includes equality to leave room for the terminating zero: "libx264" has 7
    // characters and needs a NameSize of at least 8. Nothing is written to the outputs on failure.
    if (!Name || NameSize <= static_cast<int>(m_State.m_Name.size()))
        return Fail(CLIPFORGE_ERR_STATE, "Can't return the compressor state.",
            "The name buffer is too small for '" + m_State.m_Name + "'.");
    memcpy(Name, m_State.m_Name.c_str(), m_State.m_Name.size() + 1);
    Parms = m_State.m_Parms;
    Data = m_State.m_Data;
    return true;
}

// Validates the format, lets the user choose a compressor if asked, then opens the encoder before
// the file, so that an unusable encoder creates no file. An open recording is left untouched by a
// second Open.
bool CClipforge::Open(const tagCLIPFORGE_PARMS& Parms, const char* Path, bool ShowDialog)
{
    ClearError();
    if (IsOpen()) return Fail(CLIPFORGE_ERR_SEQUENCE, "A video file is already open.", m_Path);
    const AVRational Rate = FrameRateToRational(Parms.FrameRate);
    if (Parms.Width <= 0 || Parms.Height <= 0 || av_image_check_size(Parms.Width, Parms.Height, 0, nullptr) < 0
        || SourceFormat(Parms.BitCount) == AV_PIX_FMT_NONE || Rate.num <= 0)
        return Fail(CLIPFORGE_ERR_PARMS, "Can't record video in this format.",
            Printf("%d x %d pixels at %d bits, %g frames per second.", Parms.Width, Parms.Height,
                Parms.BitCount, Parms.FrameRate));
    if (!Path || !*Path) return Fail(CLIPFORGE_ERR_PARMS, "Can't record video.", "No file name was given.");
    if (ShowDialog && DialogHook()) {
        // The dialog works on a copy, so cancelling leaves the current compressor as it was.
        CVideoComprState Chosen = m_State;
        // ClearError ran above, so the error code is still CLIPFORGE_ERR_NONE; CRecorder::Open
        // tells a cancelled dialog from a failure by that.
        if (!DialogHook()(Parms, Chosen)) return false;  // cancelled: no error to show
        if (!SetState(Chosen)) return false;
    }
    // Both must be set before the calls below: OpenEncoder reads the parameters, and OpenFile uses
    // the path for the file and its error texts.
    m_Parms = Parms;
    m_Path = Path;
    m_WriteFailed = false;
    if (OpenEncoder(Rate) && OpenFile()) {
        m_FrameCount = 0;
        return true;
    }
    // Either step may have stopped halfway. Releasing everything also makes IsOpen false again, so
    // that another Open can follow.
    Release(true);
    return false;
}

// Sets up the encoder, the conversion into its pixel format and the frame buffers. It may leave
// some members set when it fails; Open then releases them.
bool CClipforge::OpenEncoder(AVRational Rate)
{
    const std::string& Name = m_State.m_Name;
    const std::string CantOpen = "Can't open video encoder '" + Name + "'.";
    const tagENCODER_INFO* Info = FindEncoder(Name);
    if (!Info) return Fail(CLIPFORGE_ERR_ENCODER, CantOpen, "The video writer doesn't offer this encoder.");
    const AVCodec* Codec = avcodec_find_encoder_by_name(Info->Public.Name);
    if (!Codec) return Fail(CLIPFORGE_ERR_ENCODER, CantOpen, "This FFmpeg build has no such encoder.");
    m_Codec.reset(avcodec_alloc_context3(Codec));
    if (!m_Codec) return FailAv(CLIPFORGE_ERR_ENCODER, CantOpen, AVERROR(ENOMEM));

    AVCodecContext* c = m_Codec.get();
    // The lowest bit of the combined value is set if either size is odd: 641 x 480 counts as odd.
    const bool Odd = (m_Parms.Width | m_Parms.Height) & 1;
    c->width = m_Parms.Width;
    c->height = m_Parms.Height;
    c->pix_fmt = m_Parms.BitCount == 32 ? Info->Format32 : Info->Format24;
    if (Odd && Info->FormatOdd != AV_PIX_FMT_NONE) c->pix_fmt = Info->FormatOdd;
    // One tick is the duration of one frame, for example 1001/30000 of a second, so the frame
    // counter can serve directly as timestamp.
    c->time_base = av_inv_q(Rate);
    c->framerate = Rate;
    c->sample_aspect_ratio = {1, 1};
#if defined(__SANITIZE_THREAD__)
    c->thread_count = 1;  // FFmpeg's own worker threads are invisible to ThreadSanitizer
#else
    c->thread_count = 0;  // as many as the machine has
#endif

    const CVideoComprState::tagPARMS& Parms = m_State.m_Parms;
    AVDictionary* Opts = nullptr;
    const CDictGuard OptsGuard{Opts};
    if (Parms.KeyFrameInterval > 0) c->gop_size = Parms.KeyFrameInterval;
    if (Info->Public.HasQuality) {
        // A bit rate takes precedence, and Quality is then ignored.
        if (Parms.BitRate > 0) {
            // From kbit/s to bit/s. Widened before the multiplication, since 3,000,000 kbit/s
            // times 1000 would overflow 32 bits.
            c->bit_rate = static_cast<int64_t>(Parms.BitRate) * 1000;
        } else if (Info->QualityAsCrf) {
            // Maps quality 100 to 0, the best factor, and quality 0 to 51, the worst; quality 75
            // gives 25 * 51 / 100 = 12.
            av_dict_set_int(&Opts, "crf", (100 - Parms.Quality) * 51 / 100, 0);
        } else {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // Maps quality 100 to quantiser 1 and quality 0 to 31; quality 75 gives 1 + 25 * 30 /
            // 100 = 8. FFmpeg expects the value in lambda units, hence the factor. AddFrame copies
            // it into each frame.
            c->global_quality = FF_QP2LAMBDA * (1 + (100 - Parms.Quality) * 30 / 100);
        }
    }
    const std::string OptionText(m_State.m_Data.begin(), m_State.m_Data.end());
    // Parsed after the quality was set, and with no flags a later entry replaces an earlier one,
    // so a "crf" in the option text wins over the one derived from Quality.
    int r = OptionText.empty() ? 0 : av_dict_parse_string(&Opts, OptionText.c_str(), "=", ":", 0);
    if (r < 0)
        return Fail(CLIPFORGE_ERR_ENCODER, CantOpen, "Can't read the encoder options '" + OptionText + "'.", r);
    r = avcodec_open2(c, Codec, &Opts);
    if (r < 0) return FailAv(CLIPFORGE_ERR_ENCODER, CantOpen, r);
    // avcodec_open2 removes the options it understood. One left over is misspelled or belongs to
    // another encoder, and is reported rather than ignored.
    if (const AVDictionaryEntry* Unused = av_dict_get(Opts, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        return Fail(CLIPFORGE_ERR_ENCODER, CantOpen, std::string("The encoder has no option '") + Unused->key + "'.");

    // Frames reach the encoder through one pass that also turns the rows
    // top-down: a copy where the formats agree, else a conversion.
    const AVPixelFormat Source = SourceFormat(m_Parms.BitCount);
    // The split applies to 24-bit and 32-bit sources only: a 16-bit pixel has its colours packed
    // across bytes, so it needs the real conversion.
    const bool ToPlanes = c->pix_fmt == AV_PIX_FMT_GBRP || c->pix_fmt == AV_PIX_FMT_GBRAP;
    if (Source == c->pix_fmt)
        m_Convert = CONVERT_COPY;
    else if (ToPlanes && Source != AV_PIX_FMT_RGB565LE)
        m_Convert = CONVERT_SPLIT;
    else
        m_Convert = CONVERT_SCALE;
    if (m_Convert == CONVERT_SCALE) {
        // Source and target sizes are equal, so this changes the pixel format only and point
        // sampling is enough.
        m_Scaler.reset(sws_getContext(c->width, c->height, Source, c->width, c->height, c->pix_fmt,
            SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        if (!m_Scaler)
            return Fail(CLIPFORGE_ERR_ENCODER, CantOpen,
                Printf("Can't convert %d-bit frames to %s.", m_Parms.BitCount, av_get_pix_fmt_name(c->pix_fmt)));
    }
    // The size includes row padding for FRAME_ALIGN. AddFrame must lay out the planes with the
    // same alignment, or they would not fit the buffers of this pool. An error comes back negative
    // and leaves the pool null.
    const int FrameSize = av_image_get_buffer_size(c->pix_fmt, c->width, c->height, FRAME_ALIGN);
    m_Pool.reset(FrameSize > 0 ? av_buffer_pool_init(FrameSize, nullptr) : nullptr);
    m_Frame.reset(av_frame_alloc());
    m_Packet.reset(av_packet_alloc());
    if (!m_Pool || !m_Frame || !m_Packet) return FailAv(CLIPFORGE_ERR_ENCODER, CantOpen, AVERROR(ENOMEM));
    return true;
}

// Describes the stream, creates the file and writes the AVI header. The codec must be open
// already, since its parameters are copied into the stream.
bool CClipforge::OpenFile()
{
    const std::string CantCreate = FileText("Can't create");
    AVFormatContext* Format = nullptr;
    int r = avformat_alloc_output_context2(&Format, nullptr, "avi", m_Path.c_str());
    if (r < 0) return FailAv(CLIPFORGE_ERR_FILE, CantCreate, r);
    // From here the member owns the context, and the early returns below leave the cleanup to
    // Release.
    m_Format.reset(Format);
    m_Stream = avformat_new_stream(Format, nullptr);
    if (!m_Stream) return FailAv(CLIPFORGE_ERR_FILE, CantCreate, AVERROR(ENOMEM));
    AVCodecParameters* Par = m_Stream->codecpar;
    r = avcodec_parameters_from_context(Par, m_Codec.get());
    if (r < 0) return FailAv(CLIPFORGE_ERR_FILE, CantCreate, r);
    // Keep the encoder's own tag only where AVI knows it for this codec
    // (Ut Video's "ULRG"); else AVI's own tag, uncompressed RGB for raw frames.
    unsigned Tag = 0;
    if (av_codec_get_id(Format->oformat->codec_tag, Par->codec_tag) != Par->codec_id
        && av_codec_get_tag2(Format->oformat->codec_tag, Par->codec_id, &Tag))
        Par->codec_tag = 0;
    m_Stream->time_base = m_Codec->time_base;  // AVI's frame rate

    std::string Error;
    // Data goes to the path that m_File supplies for writing; the file takes the requested name
    // only with the Commit in Close.
    if (!m_File.Create(m_Path, Error))
        return Fail(CLIPFORGE_ERR_FILE, CantCreate, m_File.GetReason(), AVERROR(m_File.GetOsError()));
    // As a file by name: no part of a path is taken for an FFmpeg protocol.
    r = avio_open(&Format->pb, ("file:" + m_File.GetWritePath()).c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return FailAv(CLIPFORGE_ERR_FILE, CantCreate, r);
    r = avformat_write_header(Format, nullptr);
    if (r < 0) return FailFile(FileText("Can't write"), r);
    return true;
}

// Takes one frame, whose size and depth must match those given to Open exactly; nothing is
// stretched here. The pixels are copied or converted before the encoder sees them, so the caller
// may reuse its buffer after the return.
bool CClipforge::AddFrame(const tagCLIPFORGE_BITMAP& Bitmap)
{
    ClearError();
    if (!IsOpen()) return Fail(CLIPFORGE_ERR_SEQUENCE, "Can't add a frame.", "No video file is open.");
    // Repeats the error of the first failed write.
    if (m_WriteFailed) return FailFile({}, 0);
    const int Width = m_Parms.Width;
    const int Height = m_Parms.Height;
    if (Bitmap.Width != Width || Bitmap.Height != Height || Bitmap.BitCount != m_Parms.BitCount)
        return Fail(CLIPFORGE_ERR_FRAME, FileText("Frame doesn't fit"),
            Printf("The frame is %d x %d at %d bits; the file takes %d x %d at %d bits.", Bitmap.Width,
                Bitmap.Height, Bitmap.BitCount, Width, Height, m_Parms.BitCount));
    const int RowBytes = Width * (m_Parms.BitCount / 8);
    // The stride is negative for frames stored top-down, so its magnitude is compared. Padding is
    // allowed: a row of 5 pixels at 24 bits needs 15 bytes, and a stride of 16 or -16 will do.
    if (!Bitmap.Bits || std::llabs(Bitmap.Stride) < RowBytes)
        return Fail(CLIPFORGE_ERR_FRAME, FileText("Frame doesn't fit"),
            Printf("The frame has no pixels or rows of %d bytes; the file needs %d.", Bitmap.Stride, RowBytes));

    AVFrame* Frame = m_Frame.get();
    // A separate buffer for each frame, since the encoder may keep references to earlier ones
    // while it works on them.
    Frame->buf[0] = av_buffer_pool_get(m_Pool.get());
    if (!Frame->buf[0])
        return FailAv(CLIPFORGE_ERR_FRAME, CantEncodeFrame(), AVERROR(ENOMEM));
    av_image_fill_arrays(Frame->data, Frame->linesize, Frame->buf[0]->data, m_Codec->pix_fmt, Width, Height,
        FRAME_ALIGN);
    Frame->format = m_Codec->pix_fmt;
    Frame->width = Width;
    Frame->height = Height;
    Frame->pts = m_FrameCount;
    Frame->quality = m_Codec->global_quality;  // a fixed quantiser is taken from each frame

    // Bits points to the bottom row. With 4 rows and a stride of 16 the top row is at Bits + 48,
    // and the rows below it follow at -16. CRecordBitmap passes a negative stride, which makes Top
    // the first row in memory and TopDown positive.
    const uint8_t* Top = static_cast<const uint8_t*>(Bitmap.Bits) + static_cast<ptrdiff_t>(Height - 1) * Bitmap.Stride;
    const int TopDown = -Bitmap.Stride;
    switch (m_Convert) {
    case CONVERT_COPY: av_image_copy_plane(Frame->data[0], Frame->linesize[0], Top, TopDown, RowBytes, Height); break;
    case CONVERT_SPLIT: SplitPlanes(Top, TopDown, m_Parms.BitCount / 8, Frame); break;
    case CONVERT_SCALE: sws_scale(m_Scaler.get(), &Top, &TopDown, 0, Height, Frame->data, Frame->linesize); break;
    }
    const bool Ok = Encode(Frame);
    // Drops this side's reference only; the buffer returns to the pool once the encoder has
    // dropped its own. The other fields are reset too, which is why they are filled in for every
    // frame.
    av_frame_unref(Frame);
    if (Ok) m_FrameCount++;
    return Ok;
}

// Sends one frame and writes every packet that is ready, which may be none or several because
// encoders can delay their output. A null Frame starts the draining at the end of the recording:
// the packets held back come out, and no frame can follow.
bool CClipforge::Encode(const AVFrame* Frame)
{
    AVCodecContext* c = m_Codec.get();
    int r = avcodec_send_frame(c, Frame);
    if (r < 0)
        return FailAv(CLIPFORGE_ERR_FRAME, Frame ? CantEncodeFrame() : FileText("Can't finish"), r);
    AVPacket* Packet = m_Packet.get();
    for (;;) {
        r = avcodec_receive_packet(c, Packet);
        // EAGAIN means that the encoder wants another frame first, AVERROR_EOF that it is fully
        // drained. Both end the loop normally.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0)
            return FailAv(CLIPFORGE_ERR_FRAME, FileText("Can't encode"), r);
        // Writing the header may have changed the stream's time base, so the timestamps are
        // converted from the encoder's.
        av_packet_rescale_ts(Packet, c->time_base, m_Stream->time_base);
        Packet->stream_index = m_Stream->index;
        r = av_interleaved_write_frame(m_Format.get(), Packet);  // takes the packet
        // A buffered write that failed shows only in the stream's error.
        if (r >= 0 && m_Format->pb->error < 0) r = m_Format->pb->error;
        if (r < 0) return FailFile(FileText("Can't write"), r);
    }
}

// Ends the recording whether or not it succeeds: IsOpen is false afterwards, so a failed Close
// cannot be repeated.
bool CClipforge::Close()
{
    ClearError();
    if (!IsOpen()) return Fail(CLIPFORGE_ERR_SEQUENCE, "Can't close the video file.", "No video file is open.");
    if (m_WriteFailed) {
        // A file that lost frames never takes the target's place.
        FailFile({}, 0);
        Release(true);
        return false;
    }
    // The trailer is written even after an encoder failure so that the frames written stay readable.
    bool Ok = Encode(nullptr);
    int r = av_write_trailer(m_Format.get());
    // Here and below, the Ok test keeps the first failure as the reported one, while the remaining
    // steps still run.
    if (r < 0 && Ok) Ok = FailAv(CLIPFORGE_ERR_FILE, FileText("Can't finish"), r);
    // Writes out what is still buffered, so a full disk may show only here. It also clears pb, so
    // the deleter of the context does not close the file a second time.
    r = avio_closep(&m_Format->pb);
    if (r < 0 && Ok) Ok = FailAv(CLIPFORGE_ERR_FILE, FileText("Can't finish"), r);
    std::string Error;
    // Only after the file is closed without an error may it take the place of the target.
    if (Ok && !m_File.Commit(Error))
        Ok = Fail(CLIPFORGE_ERR_FILE, FileText("Can't finish"), m_File.GetReason(), AVERROR(m_File.GetOsError()));
    Release(!Ok);
    return Ok;
}

// Returns the writer to its idle state, also from a partly finished Open. The compressor state and
// the error stay.
void CClipforge::Release(bool RemoveFile)
{
    m_Packet.reset();
    m_Frame.reset();
    // The encoder may still hold buffers at this point. FFmpeg frees the pool itself when the last
    // of them comes back, at the latest with the codec below.
    m_Pool.reset();
    m_Scaler.reset();
    m_Stream = nullptr;
    // Closes the file if it is still open, which has to precede the Discard at the end.
    m_Format.reset();
    m_Codec.reset();
    if (RemoveFile) m_File.Discard();
}

int CClipforge::GetLastError(int* Detail) const
{
    if (Detail) *Detail = m_AvError;
    return m_Error;
}

void CClipforge::GetLastErrorString(char* Text, char* Detail, int Size) const
{
    // Size applies to each of the two buffers separately.
    ClipforgeCopyText(Text, m_ErrorText, Size);
    ClipforgeCopyText(Detail, m_ErrorDetail, Size);
}

// The scaler ------------------------------------------------------------------

class CClipforgeScaler {
public:
    std::unique_ptr<SwsContext, CScalerDeleter> Context;
    // Needed for each conversion, because sws_scale takes the number of source rows with the call.
    int SrcHeight = 0;
};

namespace {

// Makes a converter for frames of one fixed size and depth into another. The caller owns the
// result and gives it back to DestroyScaler; null means unsupported sizes or depths, or that
// FFmpeg can't do the conversion.
HCLIPFORGE_SCALER CreateScaler(int SrcWidth, int SrcHeight, int SrcBitCount, int Width, int Height, int BitCount)
{
    const AVPixelFormat Src = SourceFormat(SrcBitCount), Dst = SourceFormat(BitCount);
    if (SrcWidth <= 0 || SrcHeight <= 0 || Src == AV_PIX_FMT_NONE || Width <= 0 || Height <= 0 ||
        Dst == AV_PIX_FMT_NONE)
        return nullptr;
    auto Scaler = std::make_unique<CClipforgeScaler>();
    Scaler->Context.reset(sws_getContext(SrcWidth, SrcHeight, Src, Width, Height, Dst,
                                         SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                         nullptr, nullptr, nullptr));
    if (!Scaler->Context) return nullptr;
    Scaler->SrcHeight = SrcHeight;
    return Scaler.release();
}

// Converts a whole frame in one call. Dst must have room for the target height given to
// CreateScaler, times DstStride.
void Scale(HCLIPFORGE_SCALER h, const uint8_t* Src, int SrcStride, uint8_t* Dst, int DstStride)
{
    sws_scale(h->Context.get(), &Src, &SrcStride, 0, h->SrcHeight, &Dst, &DstStride);
}

void DestroyScaler(HCLIPFORGE_SCALER h)
{
    delete h;
}

// Clip properties ---------------------------------------------------------------

// Through FFmpeg, which reads the clip player's files and pictures alike.
bool ReadClipInfo(const char* Path, tagCLIPFORGE_CLIP_INFO& Info)
{
    AVFormatContext* Format = nullptr;
    if (avformat_open_input(&Format, Path, nullptr, nullptr) < 0) return false;
    bool Ok = avformat_find_stream_info(Format, nullptr) >= 0;
    // Picks the video stream FFmpeg considers the best; a negative index means that there is none.
    // Info is written only after this succeeded, so a false result leaves it unchanged.
    const int s = Ok ? av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    if (s >= 0) {
        const AVStream* St = Format->streams[s];
        const AVCodecParameters* Par = St->codecpar;
        // The average rate is 0/0 where FFmpeg could not determine it; the stream's base rate then
        // stands in.
        const AVRational r = St->avg_frame_rate.num ? St->avg_frame_rate : St->r_frame_rate;
        Info.Width = Par->width;
        Info.Height = Par->height;
        Info.FrameRate = r.den ? av_q2d(r) : 0;
        Info.Frames = St->nb_frames;
        // Many containers store no frame count, so it is estimated from the duration, which is in
        // microseconds: 2,500,000 at 30 frames per second gives 75. An unknown duration is
        // negative and is skipped.
        if (Info.Frames <= 0 && Info.FrameRate > 0 && Format->duration > 0)
            Info.Frames = std::llround(Format->duration / double(AV_TIME_BASE) * Info.FrameRate);
        if (Info.Frames <= 0) Info.Frames = 1;  // a picture
        const AVPixFmtDescriptor* Pix = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(Par->format));
        // An average over the planes, so that 4:2:0 video with 8-bit samples reports 12; 0 stands
        // for an unknown format.
        Info.BitCount = Pix ? av_get_bits_per_pixel(Pix) : 0;
        char FourCC[5] = {};
        for (int i = 0; i < 4; i++) {
            // The first character of the tag is in its lowest byte. Unprintable bytes become
            // spaces, and trailing ones are trimmed below; a tag without any printable character
            // leaves an empty name.
            const char c = static_cast<char>(Par->codec_tag >> (8 * i) & 0xFF);
            FourCC[i] = c >= ' ' && c < 127 ? c : ' ';
        }
        std::string Handler = Par->codec_tag ? FourCC : avcodec_get_name(Par->codec_id);
        Handler.erase(Handler.find_last_not_of(' ') + 1);
        ClipforgeCopyText(Info.Handler, Handler, sizeof Info.Handler);
    } else {
        Ok = false;
    }
    avformat_close_input(&Format);
    return Ok;
}

// The table -----------------------------------------------------------------------

const tagCLIPFORGE_MODULE g_Module = {
    [] { return new CClipforge; },
    [](CClipforge* w) { delete w; },
    [](CClipforge* w, const char* Name, const CVideoComprState::tagPARMS& Parms, const CArrayEx<uint8_t>& Data) {
        return w->SetComprState(Name, Parms, Data);
    },
    [](CClipforge* w, char* Name, int NameSize, CVideoComprState::tagPARMS& Parms, CArrayEx<uint8_t>& Data) {
        return w->GetComprState(Name, NameSize, Parms, Data);
    },
    [](CClipforge* w, const tagCLIPFORGE_PARMS& Parms, const char* Path, bool ShowDialog) {
        return w->Open(Parms, Path, ShowDialog);
    },
    [](CClipforge* w, const tagCLIPFORGE_BITMAP& Bitmap) { return w->AddFrame(Bitmap); },
    [](CClipforge* w) { return w->Close(); },
    [](CClipforge* w, int* Detail) { return w->GetLastError(Detail); },
    [](CClipforge* w, char* Text, char* Detail, int Size) { w->GetLastErrorString(Text, Detail, Size); },
    [](ClipforgeDialogHook Hook) { DialogHook() = std::move(Hook); },
    [] {
        CArrayEx<tagCLIPFORGE_ENCODER> List;
        // The list holds what this FFmpeg build can really open, in table order, so it may be
        // shorter than g_Encoders.
        for (const tagENCODER_INFO& Info : g_Encoders)
            if (avcodec_find_encoder_by_name(Info.Public.Name)) List.Add(Info.Public);
        return List;
    },
    CreateScaler,
    Scale,
    DestroyScaler,
    ReadClipInfo,
};

}  // namespace

// Entry point of the module, to be called before anything else in it is used. The returned table
// is static and its entries are matched by position, so their order must follow the declaration of
// tagCLIPFORGE_MODULE.
extern "C" __attribute__((visibility("default"))) const tagCLIPFORGE_MODULE* ClipforgeModuleInit(
    const tagCLIPFORGE_HOST& Host)
{
    g_Host = &Host;
    // Applies to the whole process, not just to this module's calls. It comes after g_Host is set,
    // since a message may arrive at once.
    av_log_set_callback(LogToMessages);
    return &g_Module;
}
