#pragma once
// The handle of one plugin instance: the entry point of the library that made
// it and its identifier. An owning handle deinstantiates on destruction; one
// filled by Attach only borrows the instance.
#include <cstdint>

#include "freeframe/FreeFrame.h"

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
    // stage thread keeps a copy of both); true unless the plugin failed.
    static bool SetParam(FF_Main_FuncPtr main, uintptr_t instance, const void* record);

    plugMainUnion GetParam(int index) const;
    // Only for instances of adapted libraries (CFFPlugin::IsAdapted).
    void SetFrameInfo(const FrameInfoStruct& info) const;
    void ProcessFrame(void* pixels) const;
    void ProcessFrameCopy(ProcessFrameCopyStruct& copy) const;

    bool IsValid() const { return m_Instance != 0; }
    FF_Main_FuncPtr GetMain() const { return m_pMain; }
    uintptr_t GetInstance() const { return m_Instance; }

private:
    FF_Main_FuncPtr m_pMain = nullptr;
    uintptr_t m_Instance = 0;
    bool m_Borrowed = false;
};
