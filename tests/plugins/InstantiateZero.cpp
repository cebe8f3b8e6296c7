// A plugin whose instantiate returns 0 (no instance) for every format.

#include "TestPluginKit.h"

namespace {

PluginKit::CInstance* CreateNothing(const PluginKit::CPluginDesc&, const VideoInfoStruct&) { return nullptr; }

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("TIZ0", "InstantiateZero", FF_EFFECT, TestPluginKit::kAllDepthCaps, CreateNothing);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
