// Calls exit(3) in its first processFrame call.

#include "TestPluginKit.h"

#include <cstdlib>

namespace {

void Fault(int call, uint8_t*, size_t)
{
    // exit runs the process's atexit handlers and static destructors while the host's processFrame
    // call is still on the stack, and that call never returns to it.
    if (call == 1) std::exit(3);
}

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TEXI", "ExitInFrame", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CFaultyEffect<Fault>>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
