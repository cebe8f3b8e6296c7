// The clip player stand-in of ReelixFake.h, slow on demand: a clip path that begins with "slow/"
// makes every call that sets it or reads it back take 0.3 s, as a clip player opening
// files on a slow disk does. Other paths are as quick as ReelixClip's.

#include "ReelixFake.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr PluginKit::CPluginDesc kPlugin = ReelixFake::MakeDesc("Reelix Slow", FF_SOURCE, 2);

void TakeLongFor(const char* path)
{
    if (path && std::strncmp(path, "slow/", 5) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_SETPARAMETER && argument) {
        auto* set = reinterpret_cast<const SetParameterPathStruct*>(argument);
        if (set->ParameterNumber == 666) TakeLongFor(set->Path);
    }
    const plugMainUnion result = ReelixFake::Main(kPlugin, functionCode, argument, instanceID);
    if (functionCode == FF_GETPARAMETER && argument == 666)
        TakeLongFor(static_cast<const char*>(FF_ResultPointer(result)));
    return result;
}
