// Reports a maximum of 0x7FFFFFFF input frames.
// Everything else answers as a plain pass-through effect does.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Amount", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "THIC", "HugeInputCount", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETPLUGINCAPS && argument == FF_CAP_MAXIMUMINPUTFRAMES)
        return PluginKit::WordResult(0x7FFFFFFFu);
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
