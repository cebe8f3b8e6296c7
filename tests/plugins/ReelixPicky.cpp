// A clip player stand-in (see ReelixFake.h) that, like a real decoder, refuses a clip it cannot
// read: the file must open and begin with the header of an MP4 ("ftyp" at byte 4) or an AVI
// ("RIFF"). Anything else fails the clip path call, and the player keeps its old clip.

#include "ReelixFake.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr PluginKit::CPluginDesc kPlugin = ReelixFake::MakeDesc("Reelix Picky", FF_SOURCE, 2);

bool IsClip(const char* path)
{
    char head[8] = {};
    FILE* fp = path ? std::fopen(path, "rb") : nullptr;
    if (!fp) return false;
    const size_t n = std::fread(head, 1, sizeof head, fp);
    std::fclose(fp);
    return n == sizeof head && (!std::memcmp(head + 4, "ftyp", 4) || !std::memcmp(head, "RIFF", 4));
}

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_SETPARAMETER && instanceID && argument) {
        const auto* set = reinterpret_cast<const SetParameterPathStruct*>(argument);
        if (set->ParameterNumber == 666 && !IsClip(set->Path)) return PluginKit::WordResult(FF_FAIL);
    }
    return ReelixFake::Main(kPlugin, functionCode, argument, instanceID);
}
