// Never returns from its library constructor, which the system loader runs while it holds
// its lock: no library can be loaded or unloaded in the process after it. Only ever loaded
// in a process of its own.

#include "TestPluginKit.h"

#include <unistd.h>

namespace {

__attribute__((constructor)) void HangWhenLoaded()
{
    for (;;) pause();
}

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "THIL", "HangInLoad", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

}  // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
