// Counts the initialise and deInitialise calls its library receives while it stays loaded and
// tells them through private capability numbers: getPluginCaps(9001) is the number of
// initialise calls, getPluginCaps(9002) the number of deInitialise calls. An in-place effect
// that leaves the frame as it is.

#include "TestPluginKit.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_Initialised{0};
std::atomic<uint32_t> g_Deinitialised{0};

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TINC", "InitCounter", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INITIALISE) g_Initialised++;
    if (functionCode == FF_DEINITIALISE) g_Deinitialised++;
    if (functionCode == FF_GETPLUGINCAPS && argument == 9001) return PluginKit::WordResult(g_Initialised);
    if (functionCode == FF_GETPLUGINCAPS && argument == 9002) return PluginKit::WordResult(g_Deinitialised);
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
