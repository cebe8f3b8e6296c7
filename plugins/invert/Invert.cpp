// Invert: inverts the colour channels; alpha is kept. Works in place or into a copy.

#include "../common/PluginKit.h"

namespace {

class CInvert : public PluginKit::CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrame(void* pixels) override
    {
        // Input and output are the same buffer; each byte is read before it is written and used
        // for nothing else, so this works in place.
        Invert(static_cast<const uint8_t*>(pixels), static_cast<uint8_t*>(pixels));
        return FF_SUCCESS;
    }

    uint32_t ProcessFrameCopy(const ProcessFrameCopyStruct& copy) override
    {
        Invert(static_cast<const uint8_t*>(copy.InputFrames[0]), static_cast<uint8_t*>(copy.OutputFrame));
        return FF_SUCCESS;
    }

private:
    // Flipping every bit of a 5-6-5 or B,G,R pixel inverts each of its channels.
    void Invert(const uint8_t* in, uint8_t* out) const
    {
        // Only 32 bit has a byte to spare from the flip: the fourth of each pixel, alpha, is
        // copied.
        if (m_Depth == FF_DEPTH_32) {
            for (size_t i = 0; i < m_FrameBytes; i += 4) {
                // ~ works on a promoted int, so the cast keeps the low byte: 0x30 becomes 0xCF.
                out[i] = uint8_t(~in[i]);
                out[i + 1] = uint8_t(~in[i + 1]);
                out[i + 2] = uint8_t(~in[i + 2]);
                out[i + 3] = in[i + 3];
            }
        } else {
            // Every bit flips, so the byte order of a 16 bit pixel does not matter; a 5 bit
            // channel of 3 becomes 28.
            for (size_t i = 0; i < m_FrameBytes; i++) out[i] = uint8_t(~in[i]);
        }
    }
};

// Exactly one input, which is all that ProcessFrameCopy reads.
constexpr PluginKit::CCapDef kCaps[] = {
    {FF_CAP_16BITVIDEO, 1},       {FF_CAP_24BITVIDEO, 1},        {FF_CAP_32BITVIDEO, 1},
    {FF_CAP_PROCESSFRAMECOPY, 1}, {FF_CAP_MINIMUMINPUTFRAMES, 1}, {FF_CAP_MAXIMUMINPUTFRAMES, 1},
    {FF_CAP_COPYORINPLACE, FF_CAP_PREFER_INPLACE}};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "VINV", "Invert", FF_EFFECT, kCaps, PluginKit::Create<CInvert>, "Inverts the colours", PluginKit::kCopyleft);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
