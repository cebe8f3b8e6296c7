#pragma once
// A whole project as a value: slots with their parameter states, MIDI
// assignments, routes, metaparameters and metaplugin properties, with its two
// stored forms: the text project file and the archive embedded in job lists
// and metaplugins.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "document/FFPlugInfo.h"
#include "document/MetaparmInfo.h"
#include "document/MidiInfo.h"
#include "document/PluginNames.h"
#include "platform/ArrayEx.h"

class CArchive;

// One plugin library carried inside a metaplugin.
class CEmbDllInfo {
public:
    std::string m_FileName;     // no folder
    int32_t m_Length = 0;       // bytes
    int64_t m_CreateTime = 0;   // seconds since 1970 UTC, 0 when unknown
    int64_t m_ModifyTime = 0;

    bool operator==(const CEmbDllInfo&) const = default;
};

// Metaplugin properties and the project's metaparameters.
class CMetaplugInfo {
public:
    std::string m_Name;             // at most 16 characters
    std::string m_UniqueID;         // at most 4 characters
    std::string m_Description;
    std::string m_About;
    int32_t m_PluginType = 0;       // 0 effect, 1 source
    std::array<uint8_t, 8> m_Caps{};    // 0/1 each: 16-, 24-, 32-bit video; rest zero
    int32_t m_MajorVersion = 1;
    int32_t m_MinorVersion = 0;
    CArrayEx<uint32_t> m_InpList;
    bool m_EmbedPlugins = false;
    int32_t m_CompressedSize = 0;
    CArrayEx<CEmbDllInfo> m_EmbDll;
    CArrayEx<CMetaparm> m_Metaparm;

    bool operator==(const CMetaplugInfo&) const = default;

    // Archive form at a project version; metaparameters before version 5
    // carry only their first 28 fixed bytes.
    void Serialize(CArchive& ar, int version);
};

class CFFProject {
public:
    struct tagROUTE {
        int32_t SrcSlot;    // -1: the default source
        int32_t DstSlot;
        int32_t DstInput;

        bool operator==(const tagROUTE&) const = default;
    };
    static_assert(sizeof(tagROUTE) == 12);

    struct tagLOAD_BALANCE {
        int32_t Slot;
        int32_t Threads;
    };

    static constexpr int FILE_VERSION = 7;

    CArrayEx<CFFPlugInfo> m_PlugInfo;       // one per slot
    CArrayEx<CMidiAssign> m_MidiAssign;
    std::string m_VideoPath;                // opened in a clip player in slot 0
    CArrayEx<tagROUTE> m_Route;
    int32_t m_Version = FILE_VERSION;       // of the form last read, or to be stored
    int32_t m_CurSel = -1;
    float m_MasterSpeed = 1.0f;
    CMetaplugInfo m_MetaplugInfo;
    // How the project file named the plugins whose paths hold the files
    // found for them (CPluginSearch::Resolve); the file form only.
    CPluginNames m_PluginNames;

    bool operator==(const CFFProject&) const = default;

    // The project file. A failure is shown through the message hook; a
    // failed read leaves the project partly filled. Plugin paths are written
    // as m_PluginNames names them for the file's folder.
    bool Write(const std::string& path) const;
    bool Read(const std::string& path);
    // A project is kilobytes; anything far larger is not one.
    static constexpr size_t MAX_FILE_SIZE = 64 << 20;

    // The text form itself, always written at FILE_VERSION; every older
    // version and newer ones are read. The writer refuses values the reader
    // could not give back (paths over 259 bytes, line breaks in texts). On
    // failure error, when given, says what was wrong. Plugin paths are
    // written as m_PluginNames names them for a file in folder (empty: none).
    bool WriteText(std::string& text, std::string* error = nullptr, const std::string& folder = {}) const;
    bool ReadText(std::string_view text, std::string* error = nullptr);

    // The archive form at m_Version. Throws CArchiveException: wrong magic or
    // a version above FILE_VERSION (badIndex), truncated data (endOfFile).
    void Serialize(CArchive& ar);
};
