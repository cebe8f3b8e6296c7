#pragma once
// The layout of a metaplugin library: the base library's bytes without its
// 16-byte marker, the zlib stream of the embedded plugin libraries (absent
// without embedding), the project archive at version 5, and a 16-byte trailer
// that tells where the archive starts. The stream ends where the archive
// begins; its length is the project's compressed size.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Metaplug {

inline constexpr char TRAILER_MAGIC[10] = {'M', 'e', 't', 'a', 'V', 'a', 'n', 't', 'o', 'r'};
inline constexpr char BASE_MARKER[16] = {'B', 'A', 'S', 'E', 'M', 'E', 'T', 'A',
                                         'V', 'A', 'N', 'T', 'O', 'R', '0', '1'};
inline constexpr uint16_t TRAILER_VERSION = 1;
inline constexpr int ARCHIVE_VERSION = 5;
inline constexpr size_t ZLIB_BUFFER = 16384;
inline constexpr char BASE_FILE_NAME[] = "MetaVantor.so";
inline constexpr char PLUGIN_EXT[] = ".so";

struct tagTRAILER {
    char Magic[10];
    uint16_t Version;
    uint32_t ArchiveOffset;  // from the start of the file
};
static_assert(sizeof(tagTRAILER) == 16);

// A library file name that can only name a file directly inside a folder:
// no folder part, no hidden or special name, no control characters.
inline bool IsSafeFileName(std::string_view name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

}  // namespace Metaplug
