#pragma once
// The two-input blend shared by Crossfade and Trail: parameter 0 weighs input 1 against
// input 0, channel by channel,
//   out = a + trunc((b - a) * w / 256),  w = round(clamp(value, 0, 1) * 256).
// Value 0 gives input 0 and value 1 input 1 exactly. The difference is truncated toward a,
// so a trail fed back into input 1 fades all the way to input 0 instead of stalling a few
// levels above it. 24 and 32 bit blend every byte (alpha too), 16 bit the 5-6-5 channels.

#include "PluginKit.h"

#include <algorithm>

namespace PluginKit {

inline int MixWeight(float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 256.0f)); }

inline int MixChannel(int a, int b, int w) { return a + (b - a) * w / 256; }

inline uint16_t Mix565(uint16_t a, uint16_t b, int w)
{
    int r = MixChannel(a >> 11, b >> 11, w);
    int g = MixChannel((a >> 5) & 0x3F, (b >> 5) & 0x3F, w);
    int bl = MixChannel(a & 0x1F, b & 0x1F, w);
    return uint16_t(r << 11 | g << 5 | bl);
}

class CMixInstance : public CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrameCopy(const ProcessFrameCopyStruct& copy) override
    {
        const auto* a = static_cast<const uint8_t*>(copy.InputFrames[0]);
        auto* out = static_cast<uint8_t*>(copy.OutputFrame);
        if (copy.numInputFrames < 2 || !copy.InputFrames[1]) { // a blend of one frame is that frame
            std::memcpy(out, a, m_FrameBytes);
            return FF_SUCCESS;
        }
        const auto* b = static_cast<const uint8_t*>(copy.InputFrames[1]);
        const int w = MixWeight(m_Value[0]);
        if (m_Depth == FF_DEPTH_16) {
            for (size_t i = 0; i < m_FrameBytes; i += 2) {
                uint16_t pa, pb;
                std::memcpy(&pa, a + i, 2);
                std::memcpy(&pb, b + i, 2);
                uint16_t po = Mix565(pa, pb, w);
                std::memcpy(out + i, &po, 2);
            }
        } else {
            for (size_t i = 0; i < m_FrameBytes; i++) out[i] = uint8_t(MixChannel(a[i], b[i], w));
        }
        return FF_SUCCESS;
    }
};

inline constexpr CCapDef kMixCaps[] = {
    {FF_CAP_16BITVIDEO, 1},        {FF_CAP_24BITVIDEO, 1},        {FF_CAP_32BITVIDEO, 1},
    {FF_CAP_PROCESSFRAMECOPY, 1},  {FF_CAP_MINIMUMINPUTFRAMES, 2}, {FF_CAP_MAXIMUMINPUTFRAMES, 2},
    {FF_CAP_COPYORINPLACE, FF_CAP_PREFER_COPY}};

} // namespace PluginKit
