/*
 * Remembers which name led to each loaded plugin file and picks the name to store when the project
 * is saved.
 */
#include "document/PluginNames.h"

#include <filesystem>

namespace fs = std::filesystem;

void CPluginNames::Add(const std::string& file, const std::string& name, const std::string& folder, bool searched)
{
    for (tagNAME& n : m_Name) {
        if (n.File == file) {
            // A file has one entry, so when two slots name it differently the later name wins.
            n = {file, name, folder, searched};
            return;
        }
    }
    m_Name.Add({file, name, folder, searched});
}

std::string CPluginNames::GetName(const std::string& file, const std::string& folder) const
{
    if (file.empty()) return file;
    const tagNAME* given = nullptr;
    for (const tagNAME& n : m_Name)
        if (n.File == file) given = &n;
    if (given && given->Searched) return given->Name;
    if (!folder.empty()) {
        const fs::path rel = fs::path(file).lexically_normal().lexically_relative(folder);
        // For folder /p, /p/fx/a.so becomes fx/a.so, while /q/a.so would become ../q/a.so and is
        // passed over.
        if (!rel.empty() && *rel.begin() != ".." && rel.is_relative()) return rel.string();
    }
    // A relative name found as given names the file only from its own folder.
    if (given && (fs::path(given->Name).is_absolute() || given->Folder == folder)) return given->Name;
    return file;
}

std::string CPluginNames::GetFolder(const std::string& projectPath)
{
    std::error_code ec;
    return fs::absolute(projectPath, ec).lexically_normal().parent_path().string();
}
