// Stands in for a third-party plugin on the host's known-bug list: unique ID "LKEY", the ID of
// the list's "OrloMixer.so". Tests copy it under that file name and date it. It is an in-place
// effect that leaves the frame as it is, and answers three capabilities oddly, as old plugins
// do: process frame copy (3) and minimum input frames (10) with FF_FAIL, and copy-or-in-place
// (15) with 6, beyond the known preferences.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("LKEY", "FakeOrloMixer", FF_EFFECT, TestPluginKit::kAllDepthCaps,
                        PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETPLUGINCAPS) {
        if (argument == FF_CAP_PROCESSFRAMECOPY || argument == FF_CAP_MINIMUMINPUTFRAMES)
            return PluginKit::WordResult(FF_FAIL);
        if (argument == FF_CAP_COPYORINPLACE) return PluginKit::WordResult(6);
    }
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
