#pragma once
// What this metaplugin carries, read once from its own file: the project,
// with the embedded plugins unpacked into a private per-user cache, and the
// FreeFrame records that describe the metaplugin to the host. The base
// library itself, not yet exported, carries nothing and is not valid.
#include <array>
#include <cstdint>
#include <string>

#include "document/FFProject.h"
#include "freeframe/FreeFrame.h"
#include "platform/ArrayEx.h"

class CMetaplugImage {
public:
    // The image of the library that holds this code; loaded on first use.
    static const CMetaplugImage& Get();

    bool IsValid() const { return m_Valid; }
    const CFFProject& GetProject() const { return m_Project; }
    const PlugInfoStruct& GetInfo() const { return m_Info; }
    const PlugExtendedInfoStruct& GetExtInfo() const { return m_ExtInfo; }
    bool IsEffect() const { return m_Info.PluginType == FF_EFFECT; }
    int GetParamCount() const { return m_ParamName.GetSize(); }
    const char* GetParamName(int index) const { return m_ParamName[static_cast<size_t>(index)].data(); }
    float GetParamDefault(int index) const;
    uint32_t GetCaps(uint32_t number) const;

    // The cache folder of a plugin stream: named after its content, so that
    // metaplugins carrying different libraries of one name never meet.
    static std::string GetCacheFolder(const uint8_t* stream, size_t size);

private:
    CMetaplugImage();
    bool Load(const std::string& path);
    void Describe();

    bool m_Valid = false;
    CFFProject m_Project;
    PlugInfoStruct m_Info{};
    PlugExtendedInfoStruct m_ExtInfo{};
    CArrayEx<std::array<char, 17>> m_ParamName;  // 16 blank-padded bytes and a zero
};
