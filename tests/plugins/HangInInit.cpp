// Never returns from initialise: nothing else is ever called.

#include "TestPluginKit.h"

#include <unistd.h>

namespace {

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "THII", "HangInInit", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INITIALISE)
        for (;;) pause();
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
