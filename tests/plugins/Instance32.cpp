// Keeps its instance pointer in 32 bits, as plugins written for 32-bit hosts do: instantiate
// answers the pointer cut to its low half, and every instance call casts that back, so the
// first processFrame reads through a 64-bit heap pointer cut to 32 bits.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TI32", "Instance32", FF_EFFECT, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    const auto cut = static_cast<uintptr_t>(static_cast<uint32_t>(instanceID));
    if (functionCode == FF_INSTANTIATE) {
        plugMainUnion r = PluginKit::Dispatch(kPlugin, functionCode, argument, 0);
        r.uvalue = static_cast<uint32_t>(r.uvalue);
        return r;
    }
    if (functionCode == FF_PROCESSFRAME) {
        // The instance's first member is read through the cut pointer.
        const volatile uint32_t* p = reinterpret_cast<const volatile uint32_t*>(cut);
        if (*p == 0xFFFFFFFFu) return PluginKit::WordResult(FF_FAIL);
        return PluginKit::WordResult(FF_SUCCESS);
    }
    return PluginKit::Dispatch(kPlugin, functionCode, argument, cut);
}
