#pragma once
// Shared by the test-only plugins (each tests/plugins/*.cpp is one plugin): the bundled
// plugins' kit plus the few instance types the odd plugins have in common.

#include "../../plugins/common/PluginKit.h"

namespace TestPluginKit {

// An effect that leaves the frame as it is.
class CPassThrough : public PluginKit::CInstance {
public:
    using CInstance::CInstance;
    uint32_t ProcessFrame(void*) override { return FF_SUCCESS; }
};

// Marks which call processed the frame: processFrame fills it with 0x11, processFrameCopy
// fills the output with 0x22.
class CMarkCalls : public PluginKit::CInstance {
public:
    using CInstance::CInstance;
    uint32_t ProcessFrame(void* pixels) override
    {
        std::memset(pixels, 0x11, m_FrameBytes);
        return FF_SUCCESS;
    }
    uint32_t ProcessFrameCopy(const ProcessFrameCopyStruct& copy) override
    {
        std::memset(copy.OutputFrame, 0x22, m_FrameBytes);
        return FF_SUCCESS;
    }
};

// An in-place effect that hands each processFrame call, counted from 1, to Fault: the
// misbehaving plugins' common body.
template <void (*Fault)(int call, uint8_t* pixels, size_t frameBytes)>
class CFaultyEffect : public PluginKit::CInstance {
public:
    using CInstance::CInstance;
    uint32_t ProcessFrame(void* pixels) override
    {
        Fault(++m_Calls, static_cast<uint8_t*>(pixels), m_FrameBytes);
        return FF_SUCCESS;
    }

private:
    int m_Calls = 0;
};

// An in-place effect with one input, for the given bit depth capabilities.
template <uint32_t Depth16, uint32_t Depth24, uint32_t Depth32, uint32_t MaxInputs = 1>
inline constexpr PluginKit::CCapDef kEffectCaps[] = {
    {FF_CAP_16BITVIDEO, Depth16},       {FF_CAP_24BITVIDEO, Depth24},
    {FF_CAP_32BITVIDEO, Depth32},       {FF_CAP_MINIMUMINPUTFRAMES, 1},
    {FF_CAP_MAXIMUMINPUTFRAMES, MaxInputs}, {FF_CAP_COPYORINPLACE, FF_CAP_PREFER_INPLACE}};

inline constexpr const PluginKit::CCapDef (&kAllDepthCaps)[6] = kEffectCaps<1, 1, 1>;

} // namespace TestPluginKit
