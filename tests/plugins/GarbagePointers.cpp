// Pointer results that are not null but count as null because their low 32 bits are all
// ones, as some plugins built for 32 bits return them:
//   getInfo 0x00000000FFFFFFFF, getParameterName 0x00000001FFFFFFFF,
//   getExtendedInfo 0xABCD0000FFFFFFFF, getParameterDisplay 0x00000000FFFFFFFF,
//   instantiate 0x12345678FFFFFFFF (an instance identifier that counts as none).
// initialise succeeds and the rest answers normally (one parameter, all depths).

#include "TestPluginKit.h"

namespace {

plugMainUnion Raw(uintptr_t value)
{
    plugMainUnion r;
    r.uvalue = value;
    return r;
}

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Garbage", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TGBP", "GarbagePointers", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps,
    PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    switch (functionCode) {
    case FF_GETINFO:
    case FF_GETPARAMETERDISPLAY: return Raw(0xFFFFFFFFu);
    case FF_GETPARAMETERNAME: return Raw(0x00000001FFFFFFFFu);
    case FF_GETEXTENDEDINFO: return Raw(0xABCD0000FFFFFFFFu);
    case FF_INSTANTIATE: return Raw(0x12345678FFFFFFFFu);
    default: return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
    }
}
