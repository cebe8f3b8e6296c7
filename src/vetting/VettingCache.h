#pragma once
// The verdicts of earlier vettings, kept in one text file in the data folder,
// so that a library is exercised once per build and frame format. A file that
// is truncated, garbled or of another version is treated as empty and
// rewritten whole at the next Put; a write that fails costs only a new
// vetting next time.
#include <optional>
#include <string>
#include <vector>

#include "vetting/LibraryStamp.h"

struct CVetFormat {
    int Width = 0;
    int Height = 0;
    int DepthCode = 0;

    bool operator==(const CVetFormat&) const = default;
};

struct CVetVerdict {
    bool Passed = true;
    std::string Reason;  // why it was refused, one line
    bool TimedOut = false;  // a call did not return in time; not kept, so the next load tries again

    bool operator==(const CVetVerdict&) const = default;
};

class CVettingCache {
public:
    explicit CVettingCache(std::string file) : m_File(std::move(file)) {}

    // The file in the application data folder; empty when there is none.
    static std::string DefaultFile();

    std::optional<CVetVerdict> Find(const CLibraryStamp& stamp, const CVetFormat& format) const;
    // Replaces any verdict for the same path and format, then writes the file.
    void Put(const CLibraryStamp& stamp, const CVetFormat& format, const CVetVerdict& verdict);

private:
    struct CEntry {
        CLibraryStamp Stamp;
        CVetFormat Format;
        CVetVerdict Verdict;
    };

    std::vector<CEntry> Read() const;
    void Write(const std::vector<CEntry>& entries) const;

    std::string m_File;
};
