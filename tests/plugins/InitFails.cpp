// A plugin whose initialise fails; everything else answers normally.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TIFL", "InitFails", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INITIALISE) return PluginKit::WordResult(FF_FAIL);
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
