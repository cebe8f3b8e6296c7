#include "document/PluginSearch.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

CPluginSearch::CPluginSearch(const std::string& projectPath, const CArrayEx<std::string>& folders)
    : m_ProjectFolder(fs::path(projectPath).parent_path().string()), m_Folders(folders)
{
}

std::string CPluginSearch::Find(const std::string& path, bool& searched) const
{
    searched = false;
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path stored(path);
    const fs::path given = stored.is_absolute() ? stored : fs::path(m_ProjectFolder) / stored;
    if (IsFile(given)) return fs::absolute(given, ec).lexically_normal().string();
    searched = true;
    for (const std::string& folder : m_Folders) {
        const fs::path candidate = fs::path(folder) / stored.filename();
        if (IsFile(candidate)) return fs::absolute(candidate, ec).lexically_normal().string();
    }
    return {};
}

std::string CPluginSearch::GetBundledFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (exe.parent_path().parent_path() / "plugins").string();
}
