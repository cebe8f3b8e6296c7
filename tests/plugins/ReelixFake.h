#pragma once
// A stand-in for the clip player plugin, shared by the ReelixClip, ReelixOld and ReelixEffect
// test plugins, which differ only in name, type and major version (unique ID "RXCP" for all).
// It speaks the clip player's private protocol as far as a host relies on it:
// - setParameter with index 666 takes a SetParameterPathStruct and keeps a copy of its path
//   (a null path fails); getParameter(666) returns the kept path, or null while none is set;
// - getPluginCaps(669) and (670) answer 1; getPluginCaps(9000) tells which of the two was
//   asked last (0 before either).
// It has two parameters, "Position" and "Speed". As a source it fills the frame with 0x33.

#include "TestPluginKit.h"

#include <atomic>
#include <string>

namespace ReelixFake {

namespace {

std::atomic<uint32_t> g_LastClipCaps{0};

class CClip : public PluginKit::CInstance {
public:
    using CInstance::CInstance;
    uint32_t ProcessFrame(void* pixels) override
    {
        std::memset(pixels, 0x33, m_FrameBytes);
        return FF_SUCCESS;
    }
    std::string m_Path;
};

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Position", 0.0f), PluginKit::Param("Speed", 0.5f)};

constexpr PluginKit::CPluginDesc MakeDesc(const char* name, uint32_t type, uint32_t major)
{
    PluginKit::CPluginDesc desc =
        PluginKit::MakeDesc("RXCP", name, type, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<CClip>);
    desc.extInfo.PluginMajorVersion = major;
    return desc;
}

plugMainUnion Main(const PluginKit::CPluginDesc& desc, uint32_t code, uintptr_t arg, uintptr_t instanceID)
{
    auto* clip = static_cast<CClip*>(reinterpret_cast<PluginKit::CInstance*>(instanceID));
    if (code == FF_GETPLUGINCAPS && (arg == 669 || arg == 670)) {
        g_LastClipCaps = uint32_t(arg);
        return PluginKit::WordResult(1);
    }
    if (code == FF_GETPLUGINCAPS && arg == 9000) return PluginKit::WordResult(g_LastClipCaps);
    if (code == FF_SETPARAMETER && clip && arg) {
        auto* set = reinterpret_cast<const SetParameterPathStruct*>(arg);
        if (set->ParameterNumber == 666) {
            if (!set->Path) return PluginKit::WordResult(FF_FAIL);
            clip->m_Path = set->Path;
            return PluginKit::WordResult(FF_SUCCESS);
        }
    }
    if (code == FF_GETPARAMETER && clip && arg == 666)
        return PluginKit::PointerResult(clip->m_Path.empty() ? nullptr : clip->m_Path.c_str());
    return PluginKit::Dispatch(desc, code, arg, instanceID);
}

} // namespace

} // namespace ReelixFake
