/*
 * Setup picks the way for each picture and readies its scaler. Both public calls go through it:
 * Prepare only reports whether a way exists, while Convert goes on to write the pixels. Calling
 * Prepare first thus takes the scaler's set-up out of the first Convert. The single scaler is kept
 * between calls and freed by the destructor.
 */
#include "FrameConverter.h"

#include <algorithm>
#include <thread>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr unsigned kMaxBands = 4;

constexpr std::pair<AVPixelFormat, AVPixelFormat> kFullRangeFormats[] = {
    {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
    {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P}, {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
    {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};

} // namespace

// hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1. At 24
// bits a width of 100 gives rows of 300 bytes.
CFrameConverter::CFrameConverter(int width, int height, AVPixelFormat format)
    : m_Width(width), m_Height(height),
      m_RowBytes(width * av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(format)) / 8), m_Out(format),
      m_Team(int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxBands))), m_Bands(m_Team)
{
}

CFrameConverter::~CFrameConverter() { sws_freeContext(m_Scaler); }

bool CFrameConverter::Prepare(const AVFrame& picture) { return Setup(picture) != EWay::None; }

CFrameConverter::EWay CFrameConverter::Setup(const AVFrame& picture)
{
    AVPixelFormat format = AVPixelFormat(picture.format);
    bool full = picture.color_range == AVCOL_RANGE_JPEG;
    for (auto [old, plain] : kFullRangeFormats)
        if (format == old) format = plain, full = true;
    const int matrix = picture.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(picture.colorspace);
    if (picture.width == m_Width && picture.height == m_Height && CBandScaler::Suits(format))
        return m_Bands.Prepare(m_Width, m_Height, format, m_Out, matrix, full) ? EWay::Bands : EWay::None;
    SwsContext* const before = m_Scaler;
    // The call frees the old context when a size or format differs, so its result must replace
    // m_Scaler even when null.
    m_Scaler = sws_getCachedContext(m_Scaler, picture.width, picture.height, format, m_Width, m_Height, m_Out,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_Scaler) return EWay::None;
    // Packs both settings into one number: matrix 1 gives 3 with full range and 2 without. The
    // initial -1 equals no such number.
    const int colour = matrix << 1 | int(full);
    if (m_Scaler != before || colour != m_Colour) {
        // Rebuilds the scaler's tables: only when the source changes.
        sws_setColorspaceDetails(m_Scaler, sws_getCoefficients(matrix), full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        m_Colour = colour;
    }
    return EWay::Scaler;
}

bool CFrameConverter::Convert(const AVFrame& picture, uint8_t* pixels)
{
    const EWay way = Setup(picture);
    if (way == EWay::Bands) m_Bands.Convert(picture, pixels, m_RowBytes);
    if (way == EWay::Scaler) {
        uint8_t* planes[4] = {pixels};
        const int strides[4] = {m_RowBytes};
        sws_scale(m_Scaler, picture.data, picture.linesize, 0, picture.height, planes, strides);
    }
    return way != EWay::None;
}
