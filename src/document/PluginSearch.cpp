/*
 * Turns the plugin paths of a project into files that exist on this machine. The constructor fixes
 * the project folder and the search order, Find looks up one path, and Resolve applies Find to
 * every slot, replacing the path and recording the old name in the project. Two static helpers
 * work out the bundled and frei0r folders from the running program.
 */
#include "document/PluginSearch.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

#include "document/FFProject.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

CPluginSearch::CPluginSearch(const std::string& projectPath, const CArrayEx<std::string>& folders)
    : m_ProjectFolder(CPluginNames::GetFolder(projectPath)), m_Folders(folders)
{
    // Appended after the caller's folders, so a plugin there is found before a frei0r one of the
    // same file name.
    for (const std::string& folder : GetFrei0rFolders()) m_Folders.Add(folder);
}

std::string CPluginSearch::Find(const std::string& path, bool& searched) const
{
    searched = false;
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path stored(path);
    const fs::path given = stored.is_absolute() ? stored : fs::path(m_ProjectFolder) / stored;
    if (IsFile(given)) return fs::absolute(given, ec).lexically_normal().string();
    // Set before the search, so it is also true when nothing is found.
    searched = true;
    for (const std::string& folder : m_Folders) {
        const fs::path candidate = fs::path(folder) / stored.filename();
        if (IsFile(candidate)) return fs::absolute(candidate, ec).lexically_normal().string();
    }
    return {};
}

CArrayEx<CPluginSearch::tagFOUND> CPluginSearch::Resolve(CFFProject& project) const
{
    CArrayEx<tagFOUND> found;
    for (CFFPlugInfo& info : project.m_PlugInfo) {
        if (info.m_Path.empty()) continue;
        bool searched;
        const std::string file = Find(info.m_Path, searched);
        found.Add({info.m_Path, file, searched && info.m_Path.find('/') != std::string::npos});
        if (file.empty()) continue;
        // Must come before the path is replaced, since it records the name the project gave.
        project.m_PluginNames.Add(file, info.m_Path, m_ProjectFolder, searched);
        info.m_Path = file;
    }
    return found;
}

std::string CPluginSearch::GetBundledFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (exe.parent_path().parent_path() / "plugins").string();
}

CArrayEx<std::string> CPluginSearch::GetFrei0rFolders()
{
    // The C library's folder names the multiarch triplet (lib/x86_64-linux-gnu),
    // so a foreign architecture's frei0r libraries are never picked.
    std::string multiarch;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&std::fclose), &info) && info.dli_fname) {
        const std::string name = fs::path(info.dli_fname).parent_path().filename().string();
        // /lib/x86_64-linux-gnu/libc.so.6 gives the triplet; /usr/lib64/libc.so.6 gives lib64,
        // which leaves multiarch empty.
        if (name != "lib" && name != "lib64") multiarch = name;
    }
    CArrayEx<std::string> folders;
    std::error_code ec;
    for (const char* root : {"/usr/local/lib", "/usr/lib", "/usr/lib64"}) {
        // With multiarch empty both paths are the same, and the Find check keeps the second from
        // being added again.
        for (const fs::path& dir : {fs::path(root) / multiarch / "frei0r-1", fs::path(root) / "frei0r-1"})
            if (fs::is_directory(dir, ec) && folders.Find(dir.string()) < 0) folders.Add(dir.string());
    }
    return folders;
}
