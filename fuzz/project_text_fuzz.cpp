// The text project reader on any input: it succeeds or reports an error, and
// what it read writes back to a text that reads back to the same text.

#include <cstdint>
#include <string>
#include <string_view>

#include "document/FFProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFFProject p;
    std::string error;
    if (!p.ReadText(std::string_view(reinterpret_cast<const char*>(data), size), &error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    std::string first, second;
    if (!p.WriteText(first))
        return 0;   // e.g. a CR inside a text line, which the writer refuses
    CFFProject q;
    if (!q.ReadText(first, &error) || !q.WriteText(second) || second != first)
        __builtin_trap();
    return 0;
}
