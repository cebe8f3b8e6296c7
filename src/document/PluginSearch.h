#pragma once
// Where the plugins of a project are found, so that a project works on other
// machines and in other checkouts: a path that exists is used as it stands
// (a relative one is taken from the project's folder); for one that does not,
// the same file name is looked for in each search folder in turn, and last in
// the system's frei0r folders.
#include <string>

#include "platform/ArrayEx.h"

class CPluginSearch {
public:
    CPluginSearch(const std::string& projectPath, const CArrayEx<std::string>& folders);

    // The file to load for a path stored in the project, or empty when
    // there is none; searched tells whether it came from the search folders.
    std::string Find(const std::string& path, bool& searched) const;

    // The bundled plugins: the "plugins" folder beside the program's own
    // folder (build/bin and build/plugins).
    static std::string GetBundledFolder();
    // The existing <libdir>/frei0r-1 folders of the standard library folders,
    // the multiarch one of the running program's own C library first.
    static CArrayEx<std::string> GetFrei0rFolders();

private:
    std::string m_ProjectFolder;
    CArrayEx<std::string> m_Folders;
};
