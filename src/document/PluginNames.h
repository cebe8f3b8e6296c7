#pragma once
// How a project file named its plugins. The engine loads the file found for
// each name; saving names each file again the way the project did, so that a
// project naming its plugins by file name keeps working on other machines and
// in other checkouts once saved.
#include <string>

#include "platform/ArrayEx.h"

class CPluginNames {
public:
    // file was loaded for name, which stood in a project file in folder;
    // searched tells that it was found by its file name in a search folder.
    void Add(const std::string& file, const std::string& name, const std::string& folder, bool searched);

    // The name to store for file in a project file in folder (empty: none).
    // A plugin found by its file name keeps the name it was given; a file
    // inside the folder is named relative to it; any other keeps the name it
    // was given while that still names it, else its own path.
    std::string GetName(const std::string& file, const std::string& folder) const;

    // The folder of a project file, absolute, for Add and GetName.
    static std::string GetFolder(const std::string& projectPath);

    bool operator==(const CPluginNames&) const = default;

private:
    struct tagNAME {
        std::string File, Name, Folder;
        bool Searched;

        bool operator==(const tagNAME&) const = default;
    };
    CArrayEx<tagNAME> m_Name;
};
