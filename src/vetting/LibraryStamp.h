#pragma once
// What identifies one build of a library file without reading all of it:
// path, size, modification time and a hash of its first and last bytes.
#include <cstdint>
#include <string>

struct CLibraryStamp {
    std::string Path;
    uint64_t Size = 0;
    int64_t ModTimeNs = 0;
    uint64_t Hash = 0;

    bool operator==(const CLibraryStamp&) const = default;

    // False when the file cannot be read.
    bool Take(const std::string& path);
};
