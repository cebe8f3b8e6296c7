// PassThru: an effect that leaves its frame as it is, so that a chain of them
// costs only what the engine spends moving frames between stages.

#include "../../plugins/common/PluginKit.h"

namespace {

class CPassThru : public PluginKit::CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrame(void*) override { return FF_SUCCESS; }
};

constexpr PluginKit::CCapDef kCaps[] = {
    {FF_CAP_16BITVIDEO, 1}, {FF_CAP_24BITVIDEO, 1}, {FF_CAP_32BITVIDEO, 1}, {FF_CAP_PROCESSFRAMECOPY, 0},
    {FF_CAP_MINIMUMINPUTFRAMES, 1}, {FF_CAP_MAXIMUMINPUTFRAMES, 1}, {FF_CAP_COPYORINPLACE, FF_CAP_PREFER_INPLACE}};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "VPAS", "PassThru", FF_EFFECT, kCaps, PluginKit::Create<CPassThru>, "Passes frames on unchanged");

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
