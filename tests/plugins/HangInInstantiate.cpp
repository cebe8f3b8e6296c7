// Loads and answers every library call, but never returns from instantiate.

#include "TestPluginKit.h"

#include <unistd.h>

namespace {

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("THIN", "HangInInstantiate", FF_EFFECT, TestPluginKit::kAllDepthCaps,
                        PluginKit::Create<TestPluginKit::CPassThrough>);

}  // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INSTANTIATE)
        for (;;) pause();
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
