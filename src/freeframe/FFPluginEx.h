#pragma once
// The FreeFrame stage: an engine stage that runs one instance of a FreeFrame
// plugin. Each stage loads its own handle of the library, makes the instance
// for the engine's frame format, and talks to the clip player plugin through
// its private parameters.
#include <cstdint>
#include <string>

#include "engine/Plugin.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFParm.h"
#include "freeframe/FFPlugin.h"
#include "platform/ArrayEx.h"

class CFFEngine;

class CFFPluginEx : public CPlugin {
public:
    // The clip player's private parameter indices and capability numbers.
    enum {
        CLIP_PATH_PARAM = 666,
        CLIP_RESTORE_PARAM0 = 667,
        CLIP_RESTORE_PARAM1 = 668,
        CLIP_CAPS_WITH_CLIP = 669,
        CLIP_CAPS_NO_CLIP = 670,
    };

    CFFPluginEx() = default;
    ~CFFPluginEx() override;

    using CPlugin::Create;
    // Loads the library and makes the instance; a failure is reported through
    // the engine's error hook, and the caller then destroys the stage.
    bool Create(CFFEngine* engine, const std::string& path);
    bool Instantiate(int width, int height, int depthCode);
    // A new instance for a new frame format, with the parameters and the clip
    // of the old one.
    bool Reinstantiate(int width, int height, int depthCode);
    bool SetClipPath(const char* path);
    // The clip player's current clip path, or null when it cannot be asked.
    const char* GetClipPath();

    const std::string& GetPath() const { return m_Path; }
    int GetSerial() const { return m_Serial; }
    const std::string& GetPluginName() const { return m_PluginName; }
    uint32_t GetUniqueID() const { return m_UniqueID; }
    bool IsClipPlayer() const { return m_IsClipPlayer; }
    const CArrayEx<CFFParm>& GetParms() const { return m_Parm; }
    const CFFPlugin& GetLibrary() const { return m_Library; }
    const CFFInstance& GetInstance() const { return m_Instance; }

protected:
    void ProcessFrame(uint8_t* pixels) override;
    void ProcessFrameCopy(uint8_t** inputs, uint8_t* output) override;

    // The clip path calls themselves, made by whichever thread may call the
    // instance: the results land in m_ClipResult and m_ClipPathText.
    void DoSetClipPath(const char* path);
    void DoGetClipPath();

    // Stands in for the plugin while load-balancing helpers have borrowed the
    // instance: ignores its arguments and succeeds.
    static plugMainUnion NullMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID);

    std::string m_Path;
    int m_Serial = 0;
    std::string m_PluginName;
    uint32_t m_UniqueID = 0;
    CFFPlugin m_Library;
    CFFInstance m_Instance;
    FF_Main_FuncPtr m_ThreadEntry = nullptr;
    uintptr_t m_ThreadInstance = 0;
    CArrayEx<CFFParm> m_Parm;
    bool m_IsClipPlayer = false;
    bool m_ClipResult = false;
    std::string m_ClipPathText;

private:
    CFFEngine& FFEngine() const;
    bool Fail(int code) const;
    bool HasCap(int number) const;
    bool CheckSpecialLibrary(const PlugInfoStruct& info);
    bool CheckKnownBug(const char* fileName);
    void ReleaseInstance();
    template <class F>
    bool CallParked(F call);
};
