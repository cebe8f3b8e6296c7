#pragma once
// The per-user folders the program keeps its files in, as the desktop's base
// directory conventions name them. Each is empty when neither its variable
// nor HOME gives an absolute folder.
#include <string>

// The application data folder: $XDG_DATA_HOME/Vantor, else ~/.local/share/Vantor.
std::string GetAppDataFolder();
// The application's cache folder: $XDG_CACHE_HOME/Vantor, else ~/.cache/Vantor.
std::string GetAppCacheFolder();
// The folder of the running program's executable.
std::string GetProgramFolder();
// A helper program the programs start (the probe, the plugin host): the one
// named name beside the running program, else built, the build's at built.
std::string GetHelperProgram(const char* name, const char* built);
