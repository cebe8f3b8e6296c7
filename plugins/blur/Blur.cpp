// Blur: a box blur over a square of (2r + 1) pixels, r = "Radius" x 32 rounded, done as a
// horizontal then a vertical pass, each rounding to nearest:
//   pass value = (sum of the 2r + 1 neighbours + r) / (2r + 1), edges repeat the border pixel.
// Each pass sums the whole window for every pixel, so the cost grows with the radius; the
// load-balancing benchmark relies on that to make the plugin as heavy as it needs.
// Every byte is blurred, alpha too. Works in place or into a copy.

#include "../common/PluginKit.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kMaxRadius = 32;

class CBlur : public PluginKit::CInstance {
public:
    CBlur(const PluginKit::CPluginDesc& desc, const VideoInfoStruct& video)
        : CInstance(desc, video), m_RowBytes(size_t(m_Width) * m_BytesPerPixel),
          m_Pass(std::make_unique<uint8_t[]>(m_FrameBytes)),
          m_Line(std::make_unique<uint8_t[]>(m_RowBytes + 2 * kMaxRadius * m_BytesPerPixel)),
          m_Sum(std::make_unique<uint32_t[]>(m_RowBytes))
    {
    }

    uint32_t ProcessFrame(void* pixels) override
    {
        Blur(static_cast<const uint8_t*>(pixels), static_cast<uint8_t*>(pixels));
        return FF_SUCCESS;
    }

    uint32_t ProcessFrameCopy(const ProcessFrameCopyStruct& copy) override
    {
        Blur(static_cast<const uint8_t*>(copy.InputFrames[0]), static_cast<uint8_t*>(copy.OutputFrame));
        return FF_SUCCESS;
    }

private:
    int Radius() const { return int(std::lround(std::clamp(m_Value[0], 0.0f, 1.0f) * kMaxRadius)); }

    // src may equal dst: the horizontal pass reads all of src before the vertical one writes.
    void Blur(const uint8_t* src, uint8_t* dst)
    {
        const int r = Radius();
        if (r == 0) {
            if (src != dst) std::memcpy(dst, src, m_FrameBytes);
            return;
        }
        const uint32_t n = 2 * r + 1, bpp = m_BytesPerPixel;
        for (int y = 0; y < m_Height; y++) {
            const uint8_t* row = src + y * m_RowBytes;
            uint8_t* line = m_Line.get(); // the row with r border pixels repeated on each side
            for (int k = 0; k < r; k++) {
                std::memcpy(line + k * bpp, row, bpp);
                std::memcpy(line + (r + m_Width + k) * bpp, row + m_RowBytes - bpp, bpp);
            }
            std::memcpy(line + r * bpp, row, m_RowBytes);
            std::fill_n(m_Sum.get(), m_RowBytes, 0u);
            for (uint32_t k = 0; k < n; k++) Accumulate(line + k * bpp);
            Store(m_Pass.get() + y * m_RowBytes, n);
        }
        for (int y = 0; y < m_Height; y++) {
            std::fill_n(m_Sum.get(), m_RowBytes, 0u);
            for (int k = -r; k <= r; k++) Accumulate(m_Pass.get() + std::clamp(y + k, 0, m_Height - 1) * m_RowBytes);
            Store(dst + y * m_RowBytes, n);
        }
    }

    void Accumulate(const uint8_t* row)
    {
        uint32_t* sum = m_Sum.get();
        for (size_t i = 0; i < m_RowBytes; i++) sum[i] += row[i];
    }

    // (sum + n / 2) / n through a multiplication by ceil(2^32 / n), exact while the dividend
    // stays below 2^16 (at most 255 x 65 + 32 here).
    void Store(uint8_t* row, uint32_t n) const
    {
        const uint64_t reciprocal = ((uint64_t(1) << 32) + n - 1) / n;
        const uint32_t* sum = m_Sum.get();
        for (size_t i = 0; i < m_RowBytes; i++) row[i] = uint8_t(((sum[i] + n / 2) * reciprocal) >> 32);
    }

    const size_t m_RowBytes;
    std::unique_ptr<uint8_t[]> m_Pass; // result of the horizontal pass
    std::unique_ptr<uint8_t[]> m_Line;
    std::unique_ptr<uint32_t[]> m_Sum;
};

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Radius", 0.25f)};
constexpr PluginKit::CCapDef kCaps[] = {
    {FF_CAP_24BITVIDEO, 1},         {FF_CAP_32BITVIDEO, 1},         {FF_CAP_PROCESSFRAMECOPY, 1},
    {FF_CAP_MINIMUMINPUTFRAMES, 1}, {FF_CAP_MAXIMUMINPUTFRAMES, 1}, {FF_CAP_COPYORINPLACE, FF_CAP_PREFER_BOTH}};
constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("VBLR", "Blur", FF_EFFECT, kParams, kCaps, PluginKit::Create<CBlur>, "Box blur",
                        PluginKit::kCopyleft);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
