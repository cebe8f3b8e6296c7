#pragma once
// The handle of one loaded FreeFrame library: every library-level call into a
// plugin goes through it. Destroying the handle frees the library.
#include <cstdint>
#include <string>

#include "freeframe/FreeFrame.h"

class CFFPlugin {
public:
    // The most parameters and inputs a plugin may report. Real plugins stay
    // far below; an absurd count would exhaust memory or the graph walk.
    static constexpr int MAX_PARAMETERS = 1024;
    static constexpr int MAX_INPUTS = 64;

    CFFPlugin() = default;
    ~CFFPlugin() { Free(); }
    CFFPlugin(const CFFPlugin&) = delete;
    CFFPlugin& operator=(const CFFPlugin&) = delete;

    // Loads and initialises the library. A library that loads but has no
    // plugMain or fails to initialise stays loaded until Free, without an
    // entry point, so it is never called again. On failure GetLoadError says
    // why in one line: the system loader's words (wrong architecture, a
    // missing dependency or symbol) or the plugin's refusal.
    bool Load(const std::string& path);
    const std::string& GetLoadError() const { return m_LoadError; }
    // The path the library was loaded from; it names the plugin while its
    // code runs (CPluginCallScope).
    const char* GetName() const { return m_Name.c_str(); }
    // Deinitialises and unloads; false when nothing was loaded.
    bool Free();
    // Forgets the library without unloading it: for a thread that is stuck
    // inside its code and could not be ended.
    void Abandon()
    {
        m_hModule = nullptr;
        m_pMain = nullptr;
        m_IsAdapted = false;
    }

    bool GetInfo(PlugInfoStruct& info) const;
    bool GetPluginName(std::string& name) const;
    bool GetUniqueID(std::string& id) const;
    int GetNumParameters() const;
    bool GetParamName(int index, std::string& name) const;
    float GetParamDefault(int index) const;
    uint32_t GetPluginCaps(int number) const;
    // Records and texts the plugin hands over are read through SafeRead: a
    // pointer into nothing gives false (an empty text) instead of a fault.
    bool GetExtendedInfo(PlugExtendedInfoStruct& info) const;
    bool GetPath(std::string& path) const;

    bool IsLoaded() const { return m_hModule != nullptr; }
    // A frei0r library, adapted by the host: it takes the host's frame info.
    bool IsAdapted() const { return m_IsAdapted; }
    // Whether the plugin works in R, G, B, A (only adapted libraries can).
    bool IsRGBA() const { return m_IsAdapted && GetPluginCaps(static_cast<int>(FF_CAP_RGBA)) == FF_SUPPORTED; }
    FF_Main_FuncPtr GetMain() const { return m_pMain; }

    // The properties text of the library at path, and the caption to show it
    // under. A library that does not load shows "Error loading plugin" through
    // the message hook and gives false.
    static bool GetProperties(const std::string& path, std::string& text, std::string& caption);

    // Exactly size bytes of a plugin's text field, cut at a zero and without
    // trailing white space.
    static std::string FieldText(const char* field, size_t size);

private:
    plugMainUnion Call(uint32_t code, uintptr_t arg = 0) const;
    bool InfoRecord(PlugInfoStruct& info) const;
    std::string GetPropertiesText() const;

    void* m_hModule = nullptr;
    FF_Main_FuncPtr m_pMain = nullptr;
    bool m_IsAdapted = false;
    std::string m_LoadError;
    std::string m_Name;
};
