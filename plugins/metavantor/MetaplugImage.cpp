/*
 * Makes a loaded metaplugin file describe itself: it finds its own path, reads the project stored
 * in that file and answers the host's questions from it. The first Get does all the work, loading
 * and then filling the info records, and later calls share the finished constant image. The
 * records point into the project's strings, so the project must not change after Describe.
 */
#include "MetaplugImage.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "metaplugin/MetaplugImport.h"
#include "platform/AppFolders.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {

void PadCopy(char* field, size_t size, const std::string& text)
{
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// The file this code was loaded from.
std::string OwnPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&plugMain), &info) || !info.dli_fname) return {};
    std::error_code ec;
    // Resolves links and relative names, so that the folder Load derives from the path is the real
    // one; if that fails, the loader's name is used as it is.
    const std::filesystem::path p = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : p.string();
}

}  // namespace

const CMetaplugImage& CMetaplugImage::Get()
{
    static const CMetaplugImage image;
    return image;
}

CMetaplugImage::CMetaplugImage()
{
    const std::string path = OwnPath();
    m_Valid = !path.empty() && Load(path);
    // Runs even after a failed load, so the host still gets an info record, then with the
    // library's own ID and name.
    Describe();
}

std::string CMetaplugImage::GetCacheFolder(const uint8_t* stream, size_t size)
{
    const std::string cache = GetAppCacheFolder();
    if (cache.empty()) return {};
    // The folder is named by content, 64 bit FNV-1a plus CRC-32 as 24 hex digits, so the same
    // stream finds its folder again and a changed one gets another.
    uint64_t fnv = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; i++) fnv = (fnv ^ stream[i]) * 0x100000001B3ull;
    const uLong crc = crc32(0L, stream, static_cast<uInt>(size));
    char name[64];
    std::snprintf(name, sizeof name, "%016llx%08lx", static_cast<unsigned long long>(fnv), crc & 0xFFFFFFFFul);
    return cache + "/metaplugins/" + name;
}

bool CMetaplugImage::Load(const std::string& path)
{
    if (!IsMetaplugin(path)) return false;  // the base library, not exported
    std::vector<uint8_t> stream;
    if (!ReadMetaplugin(m_Project, path, stream)) return false;
    if (m_Project.m_MetaplugInfo.m_EmbedPlugins) {
        const std::string folder = GetCacheFolder(stream.data(), stream.size());
        if (folder.empty()) {
            ShowMessage(IDS_MP_NO_APP_DATA);
            return false;
        }
        if (!UnpackEmbeddedPlugins(m_Project, stream.data(), stream.size(), folder)) {
            ShowMessage(IDS_MP_CANT_UNCOMPRESS);
            return false;
        }
    }
    ResolvePluginPaths(m_Project, {std::filesystem::path(path).parent_path().string()});
    return true;
}

void CMetaplugImage::Describe()
{
    const CMetaplugInfo& mi = m_Project.m_MetaplugInfo;
    m_Info.APIMajorVersion = 1;
    m_Info.APIMinorVersion = 0;
    PadCopy(m_Info.PluginUniqueID, sizeof m_Info.PluginUniqueID, m_Valid ? mi.m_UniqueID : "MVTR");
    PadCopy(m_Info.PluginName, sizeof m_Info.PluginName, m_Valid ? mi.m_Name : "MetaVantor");
    m_Info.PluginType = m_Valid && mi.m_PluginType == 0 ? FF_EFFECT : FF_SOURCE;
    m_ExtInfo.PluginMajorVersion = static_cast<uint32_t>(mi.m_MajorVersion);
    m_ExtInfo.PluginMinorVersion = static_cast<uint32_t>(mi.m_MinorVersion);
    m_ExtInfo.Description = const_cast<char*>(mi.m_Description.c_str());
    m_ExtInfo.About = const_cast<char*>(mi.m_About.c_str());
    for (const CMetaparm& mp : mi.m_Metaparm) {
        // The 17th character stays zero and ends the name, as PadCopy fills only 16.
        std::array<char, 17> name{};
        PadCopy(name.data(), 16, mp.m_Name);
        m_ParamName.Add(name);
    }
}

float CMetaplugImage::GetParamDefault(int index) const
{
    // No range check here; plugMain asks only for known indices.
    return m_Project.m_MetaplugInfo.m_Metaparm[static_cast<size_t>(index)].Value;
}

uint32_t CMetaplugImage::GetCaps(uint32_t number) const
{
    const std::array<uint8_t, 8>& caps = m_Project.m_MetaplugInfo.m_Caps;
    switch (number) {
    // The case labels keep number within the 8 entries of caps.
    case FF_CAP_16BITVIDEO:
    case FF_CAP_24BITVIDEO:
    case FF_CAP_32BITVIDEO: return caps[number] ? FF_SUPPORTED : FF_UNSUPPORTED;
    // Matches plugMain, which has no case for the copy call.
    case FF_CAP_PROCESSFRAMECOPY: return FF_UNSUPPORTED;
    case FF_CAP_MINIMUMINPUTFRAMES:
    case FF_CAP_MAXIMUMINPUTFRAMES: return IsEffect() ? 1 : 0;
    case FF_CAP_COPYORINPLACE: return FF_CAP_PREFER_INPLACE;
    default: return FF_UNSUPPORTED;
    }
}
