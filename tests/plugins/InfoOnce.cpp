// A plugin whose getInfo answers only the first call after each initialise; later calls return
// 0xFFFFFFFF, which counts as null. Everything else answers normally (an in-place effect that
// leaves the frame as it is).

#include "TestPluginKit.h"

namespace {

bool g_InfoGiven = false;

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TIN1", "InfoOnce", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_INITIALISE) g_InfoGiven = false;
    if (functionCode == FF_GETINFO) {
        if (g_InfoGiven) return PluginKit::WordResult(FF_FAIL);
        g_InfoGiven = true;
    }
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
