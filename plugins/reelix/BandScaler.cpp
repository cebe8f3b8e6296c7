/*
 * Splits one same-size picture conversion into horizontal strips that the team's threads convert
 * side by side. Prepare must succeed before Convert: it fixes each strip's first row and row count
 * and gives each non-empty strip a scaler of its own, since one swscale context cannot serve two
 * threads at once. Convert then leaves the source and target pointers in members, and each strip's
 * job offsets them to its own first row.
 */
#include "BandScaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace {
constexpr int kBandAlign = 16;
}

CBandScaler::CBandScaler(CBandTeam& team) : m_Bands(size_t(team.Size())), m_Team(team) {}

CBandScaler::~CBandScaler() { Free(); }

void CBandScaler::Free()
{
    for (CBand& band : m_Bands) {
        sws_freeContext(band.Scaler);
        band.Scaler = nullptr;
    }
}

bool CBandScaler::Suits(AVPixelFormat source)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    return desc && !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM));
}

bool CBandScaler::Prepare(int width, int height, AVPixelFormat source, AVPixelFormat target, int matrix, bool fullRange)
{
    // The first band has rows whenever the height is positive, so its scaler stands for the whole
    // set; a failed setup frees it, and the next call tries again.
    if (m_Bands.front().Scaler && width == m_Width && height == m_Height && source == m_Source && target == m_Target &&
        matrix == m_Matrix && fullRange == m_Full)
        return true;
    Free();
    m_Width = width;
    m_Height = height;
    m_Source = source;
    m_Target = target;
    m_Matrix = matrix;
    m_Full = fullRange;
    m_ChromaShift = av_pix_fmt_desc_get(source)->log2_chroma_h;
    const int count = int(m_Bands.size());
    // 1080 rows in 8 bands give 135, rounded up to 144, and the last band gets 72. 135 rows give
    // steps of 16 and a last band of 23.
    const int step = (height / count + kBandAlign - 1) / kBandAlign * kBandAlign;
    for (int i = 0; i < count; i++) {
        CBand& band = m_Bands[size_t(i)];
        band.Top = std::min(i * step, height);
        band.Rows = i == count - 1 ? height - band.Top : std::min(step, height - band.Top);
        if (band.Rows == 0) continue;
        band.Scaler = sws_getContext(width, band.Rows, source, width, band.Rows, target, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
        if (!band.Scaler) {
            Free();
            return false;
        }
        sws_setColorspaceDetails(band.Scaler, sws_getCoefficients(matrix), fullRange, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
    }
    return true;
}

void CBandScaler::Convert(const AVFrame& source, uint8_t* target, int targetStride)
{
    m_Picture = &source;
    m_Out = target;
    m_OutStride = targetStride;
    m_Team.Run([](void* self, int band, int) {
        auto* scaler = static_cast<CBandScaler*>(self);
        scaler->ConvertBand(scaler->m_Bands[size_t(band)]);
    }, this);
}

void CBandScaler::ConvertBand(const CBand& band) const
{
    if (!band.Scaler) return;
    const uint8_t* planes[4] = {};
    for (int p = 0; p < 4; p++) {
        if (!m_Picture->data[p]) continue;
        // Chroma planes may hold fewer rows: with a shift of 1, a band at row 144 starts at chroma
        // row 72.
        const int rows = p == 1 || p == 2 ? band.Top >> m_ChromaShift : band.Top;
        planes[p] = m_Picture->data[p] + ptrdiff_t(m_Picture->linesize[p]) * rows;
    }
    uint8_t* out[4] = {m_Out + ptrdiff_t(m_OutStride) * band.Top};
    const int outStride[4] = {m_OutStride};
    sws_scale(band.Scaler, planes, m_Picture->linesize, 0, band.Rows, out, outStride);
}
