// Answers getParameterName with a pointer into unmapped memory; getInfo answers normally.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Amount", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TWPN", "WildParamName", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps,
    PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETPARAMETERNAME) {
        plugMainUnion r;
        r.uvalue = 0x2000;  // the first pages are never mapped
        return r;
    }
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
