// An effect whose maximum-input capability is 0; it leaves the frame as it is.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("TMI0", "MaxInputZero", FF_EFFECT, TestPluginKit::kEffectCaps<1, 1, 1, 0>,
                        PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
