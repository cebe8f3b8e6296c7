// The clip player stand-in of ReelixFake.h. Not a clip player: named "Reelix..." with major version
// 2, but an effect.

#include "ReelixFake.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin = ReelixFake::MakeDesc("Reelix Effect", FF_EFFECT, 2);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return ReelixFake::Main(kPlugin, functionCode, argument, instanceID);
}
