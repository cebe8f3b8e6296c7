#pragma once
// Where the plugins of a project are found, so that a project works on other
// machines and in other checkouts: a path that exists is used as it stands
// (a relative one is taken from the project's folder); for one that does not,
// the same file name is looked for in each search folder in turn.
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

private:
    std::string m_ProjectFolder;
    CArrayEx<std::string> m_Folders;
};
