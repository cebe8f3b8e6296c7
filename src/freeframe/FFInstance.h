#pragma once
// The handle of one plugin instance: the entry point of the library that made
// it and its identifier. An owning handle deinstantiates on destruction; one
// filled by Attach only borrows the instance. Every call is marked with the
// library's name (CPluginCallScope), and every call into an instance runs
// guarded (RunGuarded): a fault inside it is caught, the handle is marked
// faulted and never calls the plugin again, not even to end the instance.
// The instance is made and ended through its library, under the library's
// time limit (CFFPlugin::SetTimeLimit); the instance of a stuck library is
// let go, never ended. The library must outlive the handle.
#include <cstdint>

#include "freeframe/FreeFrame.h"
#include "platform/FaultGuard.h"

class CFFPlugin;

class CFFInstance {
public:
    CFFInstance() = default;
    ~CFFInstance() { Deinstantiate(); }
    CFFInstance(const CFFInstance&) = delete;
    CFFInstance& operator=(const CFFInstance&) = delete;

    bool Instantiate(const CFFPlugin* library, const VideoInfoStruct& video);
    // Ends an owned instance; a borrowed one is only let go. False when there
    // was none or the plugin failed.
    bool Deinstantiate();
    bool SetParam(int index, float value) const;
    bool Attach(const CFFInstance& other);
    void Clear();

    // setParameter with any record, on any entry point and identifier (the
    // stage thread keeps a copy of both); true unless the plugin failed. A
    // fault is caught: false, and *faulted set.
    static bool SetParam(const char* library, FF_Main_FuncPtr main, uintptr_t instance, const void* record,
                         bool* faulted);

    plugMainUnion GetParam(int index) const;
    // Only for instances of adapted libraries (CFFPlugin::IsAdapted).
    void SetFrameInfo(const FrameInfoStruct& info) const;
    // False when the plugin faulted in this call or an earlier one.
    bool ProcessFrame(void* pixels) const;
    bool ProcessFrameCopy(ProcessFrameCopyStruct& copy) const;

    bool IsValid() const { return m_Instance != 0; }
    bool IsFaulted() const { return m_Faulted; }
    const CPluginFault& GetFault() const { return m_Fault; }
    FF_Main_FuncPtr GetMain() const { return m_pMain; }
    uintptr_t GetInstance() const { return m_Instance; }

private:
    plugMainUnion Call(uint32_t code, uintptr_t arg) const;

    const CFFPlugin* m_Library = nullptr;  // the library that made it
    FF_Main_FuncPtr m_pMain = nullptr;
    uintptr_t m_Instance = 0;
    bool m_Borrowed = false;
    // Written by the one thread that calls the instance at a time.
    mutable bool m_Faulted = false;
    mutable CPluginFault m_Fault;
};
