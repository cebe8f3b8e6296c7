// The metaplugin reader on any file: it imports or refuses, and an unpack
// writes only plain files directly inside its folder, whose names the
// project lists, and no temporary file is left behind.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/FFProject.h"
#include "metaplugin/MetaplugImport.h"
#include "platform/Archive.h"
#include "platform/MessageHook.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root()
{
    static const fs::path root = [] {
        const fs::path p = fs::temp_directory_path() / ("vantor-fuzz-mp-" + std::to_string(getpid()));
        fs::create_directories(p);
        SetMessageHook([](const std::string&) {});
        return p;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path file = Root() / "input.so";
    const fs::path folder = Root() / "out";
    WriteFileBytes(file.string(), data, size);
    fs::remove_all(folder);
    CFFProject project;
    const bool ok = ImportMetaplugin(project, file.string(), true, folder.string());
    if (fs::exists(folder)) {
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            bool listed = false;
            for (const CEmbDllInfo& lib : project.m_MetaplugInfo.m_EmbDll) listed |= lib.m_FileName == name;
            if (!e.is_regular_file() || name[0] == '.' || (ok && !listed)) __builtin_trap();
        }
    }
    for (const fs::directory_entry& e : fs::directory_iterator(Root()))
        if (e.path() != file && e.path() != folder) __builtin_trap();  // nothing beside the folder
    return 0;
}
