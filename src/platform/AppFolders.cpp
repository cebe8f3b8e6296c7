#include "platform/AppFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string UserFolder(const char* variable, const char* fallback)
{
    const char* dir = std::getenv(variable);
    if (dir && dir[0] == '/') return std::string(dir) + "/Vantor";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + fallback + "/Vantor";
    return {};
}

}  // namespace

std::string GetAppDataFolder()
{
    return UserFolder("XDG_DATA_HOME", "/.local/share");
}

std::string GetAppCacheFolder()
{
    return UserFolder("XDG_CACHE_HOME", "/.cache");
}

std::string GetProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string GetHelperProgram(const char* name, const char* built)
{
    const std::string folder = GetProgramFolder();
    const std::string beside = folder + "/" + name;
    return !folder.empty() && access(beside.c_str(), X_OK) == 0 ? beside : built;
}
