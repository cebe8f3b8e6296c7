// Divides an integer by zero in its first processFrame call (SIGFPE on x86).

#include "TestPluginKit.h"

namespace {

void Fault(int call, uint8_t* pixels, size_t)
{
    volatile int zero = 0;
    pixels[0] = static_cast<uint8_t>(call / zero);
}

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TDIV", "DivideByZero", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CFaultyEffect<Fault>>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
