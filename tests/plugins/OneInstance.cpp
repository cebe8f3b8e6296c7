// An in-place effect that refuses to instantiate while another of its instances is alive,
// like a plugin bound to one device. It leaves the frame as it is.

#include "TestPluginKit.h"

#include <atomic>

namespace {

std::atomic<bool> g_Alive{false};

PluginKit::CInstance* CreateOne(const PluginKit::CPluginDesc& desc, const VideoInfoStruct& video)
{
    if (g_Alive.exchange(true)) return nullptr;
    return new TestPluginKit::CPassThrough(desc, video);
}

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Level", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("TONE", "OneInstance", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, CreateOne);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    plugMainUnion result = PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
    if (functionCode == FF_DEINSTANTIATE && instanceID) g_Alive = false;
    return result;
}
