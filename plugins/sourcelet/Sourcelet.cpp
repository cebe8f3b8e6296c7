// Sourcelet: a demo FreeFrame source, a red ball bouncing on black.
//
// The picture is drawn straight into the host's frame (rows top down; B,G,R for 24 bit,
// B,G,R,A with A = 0 for 32 bit, RGB 565 for 16 bit):
// - everything black;
// - the ball's bounding square has its top-left corner at the ball position (x, y) and is
//   50 x 50 pixels. Pixel (x + i, y + j) with 0 <= i, j < 50 is inside the ball when its centre
//   lies inside the inscribed circle: (2i - 49)^2 + (2j - 49)^2 < 2500. An inside pixel whose
//   four direct neighbours are inside as well is pure red; the other inside pixels form the
//   one-pixel black outline (the default pen). The frame edge clips the ball; it never
//   changes which pixels are red.
//
// Frames whose row length is not a multiple of four bytes are refused: the Windows build drew
// into a device-independent bitmap, whose rows are 4-byte aligned, and the plugin keeps
// accepting exactly the formats it always did.

#include "../common/PluginKit.h"

#include <algorithm>

namespace {

constexpr int kDiameter = 50;
constexpr double kMaxStep = 1 << 20; // keeps absurd speeds from overflowing the position

bool InBall(int i, int j)
{
    if (i < 0 || j < 0 || i >= kDiameter || j >= kDiameter) return false;
    int u = 2 * i - (kDiameter - 1), v = 2 * j - (kDiameter - 1);
    return u * u + v * v < kDiameter * kDiameter;
}

bool IsRed(int i, int j)
{
    return InBall(i, j) && InBall(i - 1, j) && InBall(i + 1, j) && InBall(i, j - 1) && InBall(i, j + 1);
}

class CSourcelet : public PluginKit::CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrame(void* pixels) override
    {
        auto* frame = static_cast<uint8_t*>(pixels);
        std::memset(frame, 0, m_FrameBytes);
        DrawBall(frame);
        Move();
        return FF_SUCCESS;
    }

private:
    void DrawBall(uint8_t* frame) const
    {
        const int top = std::max(m_Y, 0), bottom = std::min(m_Y + kDiameter, m_Height);
        const int left = std::max(m_X, 0), right = std::min(m_X + kDiameter, m_Width);
        for (int py = top; py < bottom; py++) {
            uint8_t* row = frame + size_t(py) * m_Width * m_BytesPerPixel;
            for (int px = left; px < right; px++)
                if (IsRed(px - m_X, py - m_Y)) PutRed(row + size_t(px) * m_BytesPerPixel);
        }
    }

    void PutRed(uint8_t* p) const
    {
        if (m_Depth == FF_DEPTH_16) {
            p[0] = 0x00; // 0xF800, little endian
            p[1] = 0xF8;
        } else {
            p[2] = 0xFF;
        }
    }

    void Move()
    {
        double s = std::pow(10.0, double(m_Value[0]));
        if (!(s < kMaxStep)) s = kMaxStep;
        const int step = int(std::lround(s));
        if (m_X + m_DX * step < 0 || m_X + m_DX * step >= m_Width - kDiameter) m_DX = -m_DX;
        if (m_Y + m_DY * step < 0 || m_Y + m_DY * step >= m_Height - kDiameter) m_DY = -m_DY;
        m_X += m_DX * step;
        m_Y += m_DY * step;
    }

    int m_X = 0, m_Y = 0;
    int m_DX = 1, m_DY = 1;
};

PluginKit::CInstance* CreateSourcelet(const PluginKit::CPluginDesc& desc, const VideoInfoStruct& video)
{
    if (video.FrameWidth * PluginKit::BytesPerPixel(video.BitDepth) % 4) return nullptr;
    return new CSourcelet(desc, video);
}

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Ball Speed", 0.5f)};
constexpr PluginKit::CCapDef kCaps[] = {
    {FF_CAP_24BITVIDEO, 1}, {FF_CAP_32BITVIDEO, 1}, {FF_CAP_MINIMUMINPUTFRAMES, 1}, {FF_CAP_MAXIMUMINPUTFRAMES, 1}};
constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("DSRC", "Globedemo", FF_SOURCE, kParams, kCaps, CreateSourcelet, nullptr, PluginKit::kCopyleft);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
