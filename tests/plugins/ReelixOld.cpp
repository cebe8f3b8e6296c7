// The clip player stand-in of ReelixFake.h. Not a clip player: a source named "Reelix...", but of
// major version 1.

#include "ReelixFake.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin = ReelixFake::MakeDesc("Reelix Old", FF_SOURCE, 1);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return ReelixFake::Main(kPlugin, functionCode, argument, instanceID);
}
