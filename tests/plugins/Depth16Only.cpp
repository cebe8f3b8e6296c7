// An effect that supports only 16-bit video and leaves the frame as it is.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("TD16", "Depth16Only", FF_EFFECT, TestPluginKit::kEffectCaps<1, 0, 0>,
                        PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
