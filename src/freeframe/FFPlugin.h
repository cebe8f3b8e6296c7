#pragma once
// The handle of one loaded FreeFrame library: every library-level call into a
// plugin goes through it, and so do the calls that make and end instances.
// Destroying the handle frees the library.
//
// With a time limit, each of these calls, from loading the library (its
// constructors) to unloading it, is watched (WatchedCall.h): one that does
// not return in time leaves the library stuck. A stuck library is never
// called, deinitialised or unloaded again, its instances are never ended,
// and GetLoadError names the call. One stuck in loading or unloading holds
// the system loader: no library is loaded or unloaded after it, and the
// process's exit skips unloading them.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "freeframe/FreeFrame.h"

class CIsolatedLibrary;

class CFFPlugin {
public:
    // The most parameters and inputs a plugin may report. Real plugins stay
    // far below; an absurd count would exhaust memory or the graph walk.
    static constexpr int MAX_PARAMETERS = 1024;
    static constexpr int MAX_INPUTS = 64;

    CFFPlugin();
    ~CFFPlugin();
    CFFPlugin(const CFFPlugin&) = delete;
    CFFPlugin& operator=(const CFFPlugin&) = delete;

    // Loads and initialises the library. A library that loads but has no
    // plugMain or fails to initialise stays loaded until Free, without an
    // entry point, so it is never called again. On failure GetLoadError says
    // why in one line: the system loader's words (wrong architecture, a
    // missing dependency or symbol), the plugin's refusal, or the call that
    // did not return in time (also after a later call got stuck).
    bool Load(const std::string& path);
    std::string GetLoadError() const;
    // Milliseconds each call may take; 0 (the default): calls are made on
    // the calling thread, unwatched.
    void SetTimeLimit(uint32_t ms) { m_TimeLimit = ms; }
    bool IsStuck() const { return m_StuckIn != nullptr; }
    // Whether the next Load runs the library in a separate process
    // (IsolatedLibrary.h): every call then crosses to it, and a fault there
    // reaches the caller as a caught one. KillIsolated ends that process, for
    // a call that does not return; the call then fails as after a fault.
    void SetIsolated(bool on) { m_Isolate = on; }
    bool IsIsolated() const { return m_Isolated != nullptr; }
    void KillIsolated() const;
    pid_t GetIsolatedPid() const;
    // The path the library was loaded from; it names the plugin while its
    // code runs (CPluginCallScope).
    const char* GetName() const { return m_Name.c_str(); }
    // Deinitialises and unloads; false when nothing was loaded. A stuck
    // library is only forgotten.
    bool Free();
    // Forgets the library without unloading it: for a thread that is stuck
    // inside its code and could not be ended.
    void Abandon();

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

    // instantiate and deInstantiate, for CFFInstance: an instance identifier
    // or 0; true when the instance ended. A fault in deInstantiate is caught
    // (FaultGuard.h) and gives false.
    uintptr_t NewInstance(const VideoInfoStruct& video) const;
    bool EndInstance(uintptr_t instance) const;

    bool IsLoaded() const { return m_hModule != nullptr || m_Isolated; }
    // A frei0r library, adapted by the host: it takes the host's frame info.
    bool IsAdapted() const { return m_IsAdapted; }
    // Whether the plugin works in R, G, B, A (only adapted libraries can).
    bool IsRGBA() const { return m_IsRGBA; }
    FF_Main_FuncPtr GetMain() const { return m_pMain; }

    // The properties text of the library at path, and the caption to show it
    // under. A library that does not load shows "Error loading plugin" through
    // the message hook and gives false.
    // timeLimitMs as for SetTimeLimit.
    static bool GetProperties(const std::string& path, std::string& text, std::string& caption,
                              uint32_t timeLimitMs = 0);

    // Exactly size bytes of a plugin's text field, cut at a zero and without
    // trailing white space.
    static std::string FieldText(const char* field, size_t size);

private:
    plugMainUnion Call(uint32_t code, uintptr_t arg = 0) const;
    // Makes the call named name under the time limit; false when it did not
    // return in time, and the library is stuck from then on.
    template <class T, void (*Fn)(T&)>
    bool Watch(const char* name, T& context) const;
    bool Initialise(FF_Main_FuncPtr main, bool adapted);
    bool LoadIsolated(const std::string& path);
    bool InfoRecord(PlugInfoStruct& info) const;
    std::string GetPropertiesText() const;

    void* m_hModule = nullptr;
    FF_Main_FuncPtr m_pMain = nullptr;
    bool m_IsAdapted = false;
    bool m_IsRGBA = false;  // asked once: an adapted library's answer never changes
    uint32_t m_TimeLimit = 0;
    bool m_Isolate = false;
    std::unique_ptr<CIsolatedLibrary> m_Isolated;
    // The call that did not return in time. Set by the thread that makes the
    // library's calls, which is the one thread that reads it.
    mutable const char* m_StuckIn = nullptr;
    std::string m_LoadError;
    std::string m_Name;
};
