// An effect that supports only 32-bit video and leaves the frame as it is.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("TD32", "Depth32Only", FF_EFFECT, TestPluginKit::kEffectCaps<0, 0, 1>,
                        PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
