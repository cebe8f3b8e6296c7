// Crossfade: mixes two inputs; "Mix" 0 shows input 0, 1 shows input 1.

#include "../common/Mix.h"

namespace {

// The default 0.5 gives w = 128, so 0 and 255 mix to 127.
constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Mix", 0.5f)};
// Takes its depths and two-input limits from kMixCaps, which has to agree with what CMixInstance
// handles.
constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("VXFD", "Crossfade", FF_EFFECT, kParams, PluginKit::kMixCaps,
                        PluginKit::Create<PluginKit::CMixInstance>, "Crossfades between two inputs",
                        PluginKit::kCopyleft);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
