// Never returns from its 10th processFrame call.

#include "TestPluginKit.h"

#include <unistd.h>

namespace {

void Hang(int call, uint8_t*, size_t)
{
    // Calls 1 to 9 return with the pixels untouched. pause returns once a signal handler has run,
    // so the loop is needed to go back to sleep.
    if (call == 10)
        for (;;) pause();
}

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TH10", "HangAtFrame10", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CFaultyEffect<Hang>>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
