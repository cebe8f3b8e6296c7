// Counts, while its library stays loaded, the calls it receives, and tells the counts through
// private capability numbers:
//   getPluginCaps(9001) — initialise calls;
//   getPluginCaps(9002) — deInitialise calls;
//   getPluginCaps(9003) — instances alive (instantiated and not yet deinstantiated).
// An in-place effect that leaves the frame as it is.

#include "TestPluginKit.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_Initialised{0};
std::atomic<uint32_t> g_Deinitialised{0};
std::atomic<uint32_t> g_Alive{0};

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TINC", "InitCounter", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INITIALISE) g_Initialised++;
    if (functionCode == FF_DEINITIALISE) g_Deinitialised++;
    if (functionCode == FF_GETPLUGINCAPS && argument == 9001) return PluginKit::WordResult(g_Initialised);
    if (functionCode == FF_GETPLUGINCAPS && argument == 9002) return PluginKit::WordResult(g_Deinitialised);
    if (functionCode == FF_GETPLUGINCAPS && argument == 9003) return PluginKit::WordResult(g_Alive);
    plugMainUnion result = PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
    if (functionCode == FF_INSTANTIATE && FF_ResultInstance(result)) g_Alive++;
    if (functionCode == FF_DEINSTANTIATE && instanceID) g_Alive--;
    return result;
}
