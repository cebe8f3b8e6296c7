#pragma once
// Exporting a project as a metaplugin: the libraries it uses, whether they
// may travel inside it, the video depths they all support, and the file
// itself. Every failure is shown through the message hook.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/FFProject.h"
#include "freeframe/FFPlugin.h"
#include "platform/ArrayEx.h"

// What a metaplugin's properties start from where nothing else is set.
inline constexpr char DEF_UNIQUE_ID[] = "MVTR";
inline constexpr char DEF_DESCRIPTION[] = "Metaplugin";
inline constexpr char DEF_ABOUT[] = "Copyleft";

// One library a project uses, by its file name.
struct tagPLUGIN_LIB {
    std::string FileName;
    const CFFPlugin* Plugin;
};

// The embedding rule: a library is free when its about text says "Copyleft"
// (in any case); one without extended information is not. nonFree lists the
// others, each file name once, each after a line feed.
bool IsFreePlugin(const CFFPlugin& plugin);
bool IsFreePluginSet(const CArrayEx<tagPLUGIN_LIB>& libs, std::string& nonFree);
// Bytes 0-2: whether every library supports 16-, 24- and 32-bit video.
std::array<uint8_t, 8> GetPluginSetCaps(const CArrayEx<tagPLUGIN_LIB>& libs);

// The libraries of a project's slots, each loaded once, for the questions the
// export asks of them without an engine.
class CMetaplugLibs {
public:
    // False after showing which library could not be loaded, and why. With
    // a time limit every call into a library is watched (CFFPlugin::SetTimeLimit).
    bool Load(const CFFProject& project, uint32_t timeLimitMs = 0);

    bool IsFreePluginSet(std::string& nonFree) const { return ::IsFreePluginSet(GetLibs(), nonFree); }
    std::array<uint8_t, 8> GetCaps() const { return GetPluginSetCaps(GetLibs()); }
    // Whether the first stage is an effect whose first input no route feeds:
    // the metaplugin is then an effect that takes the host's frames there.
    bool HasFreeInput(const CFFProject& project) const;

private:
    struct CLib {
        std::string FileName;
        std::unique_ptr<CFFPlugin> Plugin;
    };
    const CLib* Find(const std::string& path) const;
    CArrayEx<tagPLUGIN_LIB> GetLibs() const;

    CArrayEx<CLib> m_Lib;
};

// The base library: in baseFolder, or when that is empty beside the program
// and then in the bundled plugins' folder. Empty when there is none.
std::string FindBaseMetaplugin(const std::string& baseFolder);

// Told how many of the slots' libraries are done, out of how many, as the
// embedding goes on (compressing is what takes long).
using MetaplugProgress = std::function<void(int done, int total)>;

// Writes the plugin stream of the project's slot libraries to fd and fills
// the embedded plugin list and the compressed size.
bool CompressEmbeddedPlugins(CMetaplugInfo& info, const CFFProject& project, int fd,
                             const MetaplugProgress& progress = {});

// Writes the metaplugin at path from the base library: plugins embedded when
// the project's embed flag is set, the capability flags as the project holds
// them. The file appears whole or not at all: it is written beside path and
// renamed over it only once complete.
bool ExportMetaplugin(const CFFProject& project, const std::string& path, const std::string& basePath,
                      const MetaplugProgress& progress = {});
