// Answers getInfo and getParameterName with pointers into unmapped memory (low addresses that
// are not the all-ones form which counts as null), and getExtendedInfo with a record whose
// description and about pointers lead nowhere either.

#include "TestPluginKit.h"

namespace {

plugMainUnion Raw(uintptr_t value)
{
    plugMainUnion r;
    r.uvalue = value;
    return r;
}

constexpr uintptr_t kWild = 0x1000;  // the first page is never mapped

const PlugExtendedInfoStruct kExt = {1, 0, reinterpret_cast<char*>(kWild), reinterpret_cast<char*>(kWild + 8), 0,
                                     nullptr};

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Amount", 0.5f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TWIN", "WildInfo", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    switch (functionCode) {
    case FF_GETINFO: return Raw(kWild);
    case FF_GETPARAMETERNAME: return Raw(kWild + 16);
    case FF_GETEXTENDEDINFO: return PluginKit::PointerResult(&kExt);
    default: return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
    }
}
