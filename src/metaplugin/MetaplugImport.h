#pragma once
// Reading a metaplugin back: whether a file is one, its project, its embedded
// plugin libraries unpacked into a folder, and plugin paths found again on
// this computer. A metaplugin file is outside input: every offset, size and
// file name in it is checked before use, and a failure is shown through the
// message hook. Nothing is ever written outside the target folder, and no
// existing file is overwritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/FFProject.h"
#include "platform/ArrayEx.h"

// The application's plugin folder: the application data folder's "Plugins";
// empty when there is no application data folder.
std::string GetAppPluginFolder();

bool IsMetaplugin(const std::string& path);

// Reads the project of the metaplugin at path, and into stream the bytes of
// its plugin stream (none without embedding).
bool ReadMetaplugin(CFFProject& project, const std::string& path, std::vector<uint8_t>& stream);

// Reads the project of the metaplugin at path. With unpack, embedded plugins
// are unpacked into folder (created when missing; the application plugin
// folder when empty) and the slots point there.
bool ImportMetaplugin(CFFProject& project, const std::string& path, bool unpack, const std::string& folder = {});

// Unpacks the plugin stream (the bytes between its start and the project
// archive) into folder: each library is read through in list order, written
// only where no file of its name exists, and the slots' paths become the
// folder's files. A stream that ends early, fails, or holds more than the
// listed lengths fails the unpack.
bool UnpackEmbeddedPlugins(CFFProject& project, const uint8_t* stream, size_t size, const std::string& folder);

// Every slot whose library does not exist gets the first file of the same
// name in the search folders: first, the program's folder, the bundled
// plugins, the application plugin folder, then each folder in
// METAVANTOR_PATH (separated by ':' or ';').
void ResolvePluginPaths(CFFProject& project, const CArrayEx<std::string>& first = {});

// The listing the plugin properties show for a metaplugin: its slots'
// library names, each once, under "Embedded plugins:" or "Linked plugins:";
// empty for a file that is not a metaplugin or has no plugins.
std::string GetMetaplugContents(const std::string& path);
