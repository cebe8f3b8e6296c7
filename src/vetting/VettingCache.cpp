#include "vetting/VettingCache.h"

#include <filesystem>
#include <sstream>

#include "platform/AppFolders.h"
#include "platform/Archive.h"
#include "platform/SafeFile.h"

namespace {

constexpr char kHeader[] = "Vantor plugin vetting 1";
constexpr size_t kMaxFileSize = 4 << 20;

// A text fit for one field: no field or line separator inside.
bool IsField(const std::string& s)
{
    return s.find_first_of("\t\n\r") == std::string::npos;
}

}  // namespace

std::string CVettingCache::DefaultFile()
{
    const std::string folder = GetAppDataFolder();
    return folder.empty() ? std::string() : folder + "/PluginVetting.txt";
}

// Fields: size, modification time, hash (hex), width, height, depth code,
// passed, reason, path; the path last, as it may hold spaces.
std::vector<CVettingCache::CEntry> CVettingCache::Read() const
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (m_File.empty() || !ReadRegularFile(m_File, kMaxFileSize, bytes, error)) return {};
    const std::string text(bytes.begin(), bytes.end());
    // Every line ends with its line feed: a file cut short is no cache.
    if (text.empty() || text.back() != '\n') return {};
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return {};
    std::vector<CEntry> entries;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        CEntry e;
        int passed = -1;
        std::string hash;
        f >> e.Stamp.Size >> e.Stamp.ModTimeNs >> hash >> e.Format.Width >> e.Format.Height >> e.Format.DepthCode >>
            passed;
        if (!f || f.get() != '\t' || !std::getline(f, e.Verdict.Reason, '\t') || !std::getline(f, e.Stamp.Path) ||
            (passed != 0 && passed != 1) || hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos ||
            e.Stamp.Path.empty())
            return {};
        e.Stamp.Hash = std::stoull(hash, nullptr, 16);
        e.Verdict.Passed = passed == 1;
        entries.push_back(std::move(e));
    }
    return entries;
}

void CVettingCache::Write(const std::vector<CEntry>& entries) const
{
    std::ostringstream out;
    out << kHeader << '\n';
    for (const CEntry& e : entries) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(e.Stamp.Hash));
        out << e.Stamp.Size << ' ' << e.Stamp.ModTimeNs << ' ' << hash << ' ' << e.Format.Width << ' '
            << e.Format.Height << ' ' << e.Format.DepthCode << ' ' << (e.Verdict.Passed ? 1 : 0) << '\t'
            << e.Verdict.Reason << '\t' << e.Stamp.Path << '\n';
    }
    const std::string text = out.str();
    std::error_code ignored;  // a folder that can't be made fails the write below
    std::filesystem::create_directories(std::filesystem::path(m_File).parent_path(), ignored);
    try {
        WriteFileBytes(m_File, text.data(), text.size());
    } catch (const CFileException&) {
        // Only the saving is lost: the library is vetted again next time.
    }
}

std::optional<CVetVerdict> CVettingCache::Find(const CLibraryStamp& stamp, const CVetFormat& format) const
{
    for (const CEntry& e : Read())
        if (e.Stamp == stamp && e.Format == format) return e.Verdict;
    return std::nullopt;
}

void CVettingCache::Put(const CLibraryStamp& stamp, const CVetFormat& format, const CVetVerdict& verdict)
{
    if (m_File.empty() || !IsField(stamp.Path) || !IsField(verdict.Reason)) return;
    std::vector<CEntry> entries = Read();
    std::erase_if(entries, [&](const CEntry& e) { return e.Stamp.Path == stamp.Path && e.Format == format; });
    entries.push_back({stamp, format, verdict});
    Write(entries);
}
