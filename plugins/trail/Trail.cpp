// Trail: input 0 blended with input 1 by "Decay". Routing input 1 from this plugin's own
// output makes each frame keep that share of the previous one, so moving things leave a
// trail that fades by the factor every frame.

#include "../common/Mix.h"

namespace {

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Decay", 0.8f)};
constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("VTRL", "Trail", FF_EFFECT, kParams, PluginKit::kMixCaps,
                        PluginKit::Create<PluginKit::CMixInstance>, "Blends the input with its own past output",
                        PluginKit::kCopyleft);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
