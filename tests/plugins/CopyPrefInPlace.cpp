// A one-input effect that supports process copy and prefers in place (1). It shows which call
// the host made: processFrame fills the frame with 0x11, processFrameCopy the output with 0x22.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CCapDef kCaps[] = {
    {FF_CAP_16BITVIDEO, 1},       {FF_CAP_24BITVIDEO, 1},        {FF_CAP_32BITVIDEO, 1},
    {FF_CAP_PROCESSFRAMECOPY, 1}, {FF_CAP_MINIMUMINPUTFRAMES, 1}, {FF_CAP_MAXIMUMINPUTFRAMES, 1},
    {FF_CAP_COPYORINPLACE, FF_CAP_PREFER_INPLACE}};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TCPI", "CopyPrefInPlace", FF_EFFECT, kCaps, PluginKit::Create<TestPluginKit::CMarkCalls>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
