/*
 * Collects the file paths set in a project and lists those that don't exist.
 */
#include "document/MissingFiles.h"

#include <filesystem>

#include "document/FFProject.h"
#include "platform/StringTable.h"

// The pointers lead into the project itself, so they hold only until its slots are added, removed
// or reallocated.
CArrayEx<std::string*> GetProjectFileFields(CFFProject& project)
{
    CArrayEx<std::string*> fields;
    for (CFFPlugInfo& info : project.m_PlugInfo)
        if (!info.m_Path.empty()) fields.Add(&info.m_Path);
    for (CFFPlugInfo& info : project.m_PlugInfo)
        if (!info.m_ClipPath.empty()) fields.Add(&info.m_ClipPath);
    if (!project.m_VideoPath.empty()) fields.Add(&project.m_VideoPath);
    return fields;
}

CArrayEx<std::string> GetProjectFiles(const CFFProject& project)
{
    CArrayEx<std::string> paths;
    for (const std::string* f : GetProjectFileFields(const_cast<CFFProject&>(project))) paths.Add(*f);
    return paths;
}

bool IsMissingFile(const std::string& path)
{
    // With an error code exists doesn't throw; a path that can't be examined, as in a folder
    // without access, yields false and counts as missing.
    std::error_code ec;
    return !path.empty() && !std::filesystem::exists(path, ec);
}

std::string GetMissingFilesText(const CArrayEx<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths)
        if (IsMissingFile(path)) text += "\n" + path;
    return text.empty() ? text : LoadStr(IDS_MISSING_FILES) + text;
}
