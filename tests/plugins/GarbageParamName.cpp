// A plugin that loads and instantiates normally, but whose getParameterName returns
// 0xFFFFFFFF (counts as null) for its one parameter.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Hidden", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TGPN", "GarbageParamName", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps,
    PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETPARAMETERNAME) return PluginKit::WordResult(FF_FAIL);
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
