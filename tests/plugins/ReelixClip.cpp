// The clip player stand-in of ReelixFake.h. A clip player: a source named "Reelix..." with major
// version 2.

#include "ReelixFake.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin = ReelixFake::MakeDesc("Reelix Clip", FF_SOURCE, 2);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return ReelixFake::Main(kPlugin, functionCode, argument, instanceID);
}
