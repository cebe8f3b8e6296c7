// A plugin whose initialise fails and which counts the deInitialise calls it receives anyway,
// told by getPluginCaps(9002) while the library stays loaded (a host that deinitialises a
// library it could not initialise is wrong). Otherwise an in-place effect that leaves the frame
// as it is.

#include "TestPluginKit.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_Deinitialised{0};

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("TIFC", "InitFailsCounter", FF_EFFECT, TestPluginKit::kAllDepthCaps,
                        PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INITIALISE) return PluginKit::WordResult(FF_FAIL);
    if (functionCode == FF_DEINITIALISE) g_Deinitialised++;
    if (functionCode == FF_GETPLUGINCAPS && argument == 9002) return PluginKit::WordResult(g_Deinitialised);
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
