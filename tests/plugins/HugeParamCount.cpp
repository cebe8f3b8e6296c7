// Reports 0x7FFFFFFF parameters and gives a name for every index.
// Everything else answers as a plain pass-through effect does.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Amount", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "THPC", "HugeParamCount", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETNUMPARAMETERS) return PluginKit::WordResult(0x7FFFFFFFu);
    if (functionCode == FF_GETPARAMETERNAME) return PluginKit::PointerResult("Param           ");
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
