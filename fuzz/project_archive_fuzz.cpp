// The project archive reader on any input: it loads or throws an archive
// error. A loaded project stores and loads back to the same bytes, and
// whatever the text writer accepts of it, the text reader takes back.

#include <cstdint>
#include <string>
#include <vector>

#include "document/FFProject.h"
#include "platform/Archive.h"

namespace {

std::vector<uint8_t> Store(CFFProject& p)
{
    CArchive ar;
    p.Serialize(ar);
    return ar.GetBuffer();
}

std::string Text(const CFFProject& p)
{
    std::string text;
    if (!p.WriteText(text))
        __builtin_trap();
    return text;
}

CFFProject FromText(const std::string& text)
{
    CFFProject p;
    if (!p.ReadText(text))
        __builtin_trap();
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFFProject p;
    try {
        CArchive ar(data, size);
        p.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    }

    std::vector<uint8_t> first = Store(p);
    CFFProject q;
    CArchive in(first.data(), first.size());
    q.Serialize(in);    // an exception here ends the run as a finding
    if (in.GetRemaining() != 0 || Store(q) != first)
        __builtin_trap();

    // The text form keeps less (names cut to 16, MIDI left out), so only its
    // second round must be stable.
    std::string text;
    if (!p.WriteText(text))
        return 0;
    std::string again = Text(FromText(text));
    if (Text(FromText(again)) != again)
        __builtin_trap();
    return 0;
}
