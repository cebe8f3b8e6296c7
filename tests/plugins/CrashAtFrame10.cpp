// Writes through a null pointer in its 10th processFrame call.

#include "TestPluginKit.h"

namespace {

void Fault(int call, uint8_t*, size_t)
{
    if (call == 10) *static_cast<volatile int*>(nullptr) = 1;
}

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TC10", "CrashAtFrame10", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CFaultyEffect<Fault>>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
