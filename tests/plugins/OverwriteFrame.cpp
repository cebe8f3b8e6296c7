// Writes 4 KB past the end of every frame it processes.

#include "TestPluginKit.h"

namespace {

void Fault(int, uint8_t* pixels, size_t frameBytes)
{
    std::memset(pixels + frameBytes, 0x5A, 4096);
}

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TOVW", "OverwriteFrame", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CFaultyEffect<Fault>>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
