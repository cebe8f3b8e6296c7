#pragma once
// Makes a frei0r library look like a FreeFrame 1.0 plugin. A frei0r library
// has no plugMain, so the host binds one of a fixed table of entry points to
// it; each entry point forwards to the adapter of its own library, and the
// rest of the host (library and instance handles, the stage loop) cannot tell
// the difference.
//
// Mapping: filter = effect with one input, mixer2/mixer3 = effects with two or
// three inputs, all through processFrameCopy only (frei0r never works in
// place); a source draws straight into the frame it is given, by either call.
// 32-bit video only, sizes by frei0r's rule. BGRA8888 and PACKED32 plugins
// take our B, G, R, A frames as they are; RGBA8888 plugins get red and blue
// swapped on the way in (into a per-instance buffer) and on the way out,
// except for frames the host says are in R, G, B, A already or are to stay
// so (FF_SETFRAMEINFO), which is how the engine avoids swapping between
// neighbouring RGBA8888 stages.
// frei0r wants frames on a 16-byte boundary: a frame that is not goes through
// a per-instance buffer too, in the same pass as the swap where there is one.
// Every buffer is allocated at instantiate, never per frame. bool and
// double parameters are one FreeFrame parameter each, colours three (R, G, B),
// positions two (X, Y); string parameters keep their defaults. The time given
// to the plugin is the host's (FF_SETFRAMEINFO); without one it runs on at
// kFrameRate frames a second, since FreeFrame tells a plugin nothing of time.
// The texts a frei0r library hands over are read through SafeRead: one that
// points into no memory refuses the library at initialise, naming the text.
// While a watched call is in the library (WatchedCall.h), each frei0r function
// it calls is marked as its step.
#include <cstdint>
#include <memory>
#include <string>

#include <frei0r.h>

#include "freeframe/FreeFrame.h"
#include "platform/ArrayEx.h"

class CFrei0rAdapter {
public:
    static constexpr int kMaxLibraries = 64;  // frei0r libraries loaded at one time
    static constexpr double kFrameRate = 25;

    // An entry point of its own for the frei0r library in module, or null if
    // the module is not a frei0r library or every entry point is taken.
    static FF_Main_FuncPtr Bind(void* module);
    // Frees the entry point for another library; anything else is ignored.
    static void Unbind(FF_Main_FuncPtr main);
    // Why initialise failed, when the adapter knows: empty otherwise.
    static std::string GetInitError(FF_Main_FuncPtr main);

    plugMainUnion Main(uint32_t code, uintptr_t arg, uintptr_t instance);

private:
    struct CFuncs {
        int (*Init)();
        void (*Deinit)();
        void (*GetPluginInfo)(f0r_plugin_info_t*);
        void (*GetParamInfo)(f0r_param_info_t*, int);
        f0r_instance_t (*Construct)(unsigned, unsigned);
        void (*Destruct)(f0r_instance_t);
        void (*SetParamValue)(f0r_instance_t, f0r_param_t, int);
        void (*GetParamValue)(f0r_instance_t, f0r_param_t, int);
        void (*Update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
        void (*Update2)(f0r_instance_t, double, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*);
    };
    // One FreeFrame parameter: a frei0r parameter, or one component of one.
    struct CParam {
        int Index;      // frei0r parameter
        int Type;       // F0R_PARAM_*
        int Component;  // 0-2 within a colour, 0-1 within a position
        char Name[16];  // FreeFrame name, not terminated when 16 long
        float Default;
    };
    class CInstance;

    explicit CFrei0rAdapter(const CFuncs& funcs) : m_F(funcs) {}
    bool Initialise();
    bool ReadInfo();
    bool ReadParams(std::string& strings);
    void ReadDefaults();
    // Refuses the library at initialise because the text what cannot be read.
    bool RefuseText(const std::string& what);
    void AddParam(int index, int type, const std::string& name);
    // The FreeFrame values of every parameter of a frei0r instance.
    void ReadValues(f0r_instance_t instance, float* values) const;
    void SetValue(f0r_instance_t instance, const float* values, const CParam& parm) const;
    CInstance* Instantiate(const VideoInfoStruct& video);
    uint32_t GetCaps(uint32_t number) const;

    CFuncs m_F;
    bool m_Initialised = false;
    f0r_plugin_info_t m_Frei0rInfo{};
    PlugInfoStruct m_Info{};
    PlugExtendedInfoStruct m_ExtInfo{};
    std::string m_Description;
    std::string m_About;
    std::string m_InitError;
    CArrayEx<CParam> m_Param;
};
