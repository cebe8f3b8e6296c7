#pragma once
// Where the plugins of a project are found, so that a project works on other
// machines and in other checkouts: a path that exists is used as it stands
// (a relative one is taken from the project's folder); for one that does not,
// the same file name is looked for in each search folder in turn, and last in
// the system's frei0r folders.
#include <string>

#include "platform/ArrayEx.h"

class CFFProject;

class CPluginSearch {
public:
    // What became of one plugin path of a project.
    struct tagFOUND {
        std::string Name;   // as the project gave it
        std::string File;   // to load; empty when none was found
        // Given as a path (with a folder) but found elsewhere by file name.
        bool Moved;
    };

    CPluginSearch(const std::string& projectPath, const CArrayEx<std::string>& folders);

    // The file to load for a path stored in the project, or empty when
    // there is none; searched tells whether it came from the search folders.
    std::string Find(const std::string& path, bool& searched) const;
    // Gives every plugin path of the project the file found for it, and
    // remembers in the project how the file was named, so that saving names
    // it the same way. A path that finds no file stays as it is. One entry
    // per slot with a path, in slot order.
    CArrayEx<tagFOUND> Resolve(CFFProject& project) const;

    // The bundled plugins: the "plugins" folder beside the program's own
    // folder (build/bin and build/plugins).
    static std::string GetBundledFolder();
    // The existing <libdir>/frei0r-1 folders of the standard library folders,
    // the multiarch one of the running program's own C library first.
    static CArrayEx<std::string> GetFrei0rFolders();

private:
    std::string m_ProjectFolder;    // absolute
    CArrayEx<std::string> m_Folders;
};
