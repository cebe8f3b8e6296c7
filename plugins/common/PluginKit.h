/*
 * Turns one constant description per plugin into a complete plugMain. Dispatch answers the codes
 * about the plugin itself straight from that description; the others go to the instance whose
 * address the host passes back as its ID. That address comes from Instantiate, which checks the
 * video format before desc.create builds the object, so the frame sizes computed in the CInstance
 * constructor rely on those checks. Parameter indices are checked in Dispatch too, and the
 * instance methods take them as given.
 */
#pragma once
// What every bundled plugin answers the same way: information records, the parameter table
// with per-instance values and display texts, the capability table, instance life and the
// dispatch of function codes. A plugin describes itself in a CPluginDesc, derives its
// instance from PluginKit::CInstance and forwards plugMain to PluginKit::Dispatch. A plugin
// with unusual answers handles those codes in its own plugMain before forwarding.

#include "freeframe/FreeFrame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace PluginKit {

inline plugMainUnion WordResult(uint32_t value)
{
    plugMainUnion r;
    r.uvalue = value;
    return r;
}

inline plugMainUnion FloatResult(float value)
{
    plugMainUnion r;
    // Clears the whole word first, so that any bits the float does not cover are zero in what the
    // host receives.
    r.uvalue = 0;
    r.fvalue = value;
    return r;
}

inline plugMainUnion PointerResult(const void* p)
{
    plugMainUnion r;
    r.uvalue = reinterpret_cast<uintptr_t>(p);
    return r;
}

// Copies text into a fixed field, padding with blanks; no terminator inside the field.
constexpr void PadCopy(char* field, size_t size, const char* text)
{
    size_t i = 0;
    for (; i < size && text[i]; i++) field[i] = text[i];
    // "Mix" in a field of 16 becomes 3 letters and 13 blanks; a text of 16 or more is cut.
    for (; i < size; i++) field[i] = ' ';
}

constexpr PlugInfoStruct MakeInfo(const char* id, const char* name, uint32_t type)
{
    PlugInfoStruct info{};
    info.APIMajorVersion = 1;
    info.APIMinorVersion = 0;
    PadCopy(info.PluginUniqueID, 4, id);
    PadCopy(info.PluginName, 16, name);
    info.PluginType = type;
    return info;
}

// The name has no terminator, so it must be read by its length of 16.
struct CParamDef {
    char name[16];
    float def;
};

constexpr CParamDef Param(const char* name, float def)
{
    CParamDef p{};
    PadCopy(p.name, 16, name);
    p.def = def;
    return p;
}

struct CCapDef {
    uint32_t number;
    uint32_t value;
};

constexpr uint32_t kMaxParams = 8;

// 16 blanks, terminated after the field for hosts that read it as a C string.
inline constexpr char kBlankText[17] = "                ";

// Takes the depth code, not a bit count, and counts any other code as 4 bytes; Instantiate turns
// unknown codes away before asking.
inline uint32_t BytesPerPixel(uint32_t depth) { return depth == FF_DEPTH_16 ? 2 : depth == FF_DEPTH_24 ? 3 : 4; }

struct CPluginDesc;

class CInstance {
public:
    CInstance(const CPluginDesc& desc, const VideoInfoStruct& video);
    virtual ~CInstance() = default;
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    virtual uint32_t ProcessFrame(void*) { return FF_FAIL; }
    virtual uint32_t ProcessFrameCopy(const ProcessFrameCopyStruct&) { return FF_FAIL; }
    // Stores the value unclamped, so an override or the code that uses it has to limit it, as
    // MixWeight does.
    virtual void SetParam(uint32_t index, float value) { m_Value[index] = value; }
    virtual float GetParam(uint32_t index) { return m_Value[index]; }

    // "%g" of the value over 16 blanks, not terminated within the 16 characters.
    const char* GetParamDisplay(uint32_t index);

protected:
    const int m_Width;
    const int m_Height;
    const uint32_t m_Depth;
    const uint32_t m_BytesPerPixel;
    const size_t m_FrameBytes;
    float m_Value[kMaxParams];

private:
    // One text per parameter, so a returned pointer keeps its text until the same parameter is
    // displayed again or the instance is deleted.
    char m_Display[kMaxParams][17];
};

using CreateFunc = CInstance* (*)(const CPluginDesc& desc, const VideoInfoStruct& video);

// Holds pointers to the tables and texts, not copies, so these must live as long as the
// description does.
struct CPluginDesc {
    PlugInfoStruct info;
    PlugExtendedInfoStruct extInfo;
    const CParamDef* params;
    uint32_t numParams;
    const CCapDef* caps;
    uint32_t numCaps;
    CreateFunc create;

    uint32_t Caps(uint32_t number) const
    {
        // A number that is not in the table gives 0, which reads as unsupported; the first entry
        // wins if a number is listed twice.
        for (uint32_t i = 0; i < numCaps; i++)
            if (caps[i].number == number) return caps[i].value;
        return 0;
    }
};

// The about text of the bundled plugins: a metaplugin may carry a plugin
// only when its about text says "Copyleft".
inline constexpr char kCopyleft[] = "Copyleft: free to use, change and embed in metaplugins";

// The table lengths come from the array types, so they cannot drift from the tables. The
// const_casts only fit the texts to the record's char* fields; the texts are constants and must
// not be written through.
template <size_t NP, size_t NC>
constexpr CPluginDesc MakeDesc(const char* id, const char* name, uint32_t type, const CParamDef (&params)[NP],
                               const CCapDef (&caps)[NC], CreateFunc create, const char* description = nullptr,
                               const char* about = nullptr)
{
    static_assert(NP <= kMaxParams);
    return {MakeInfo(id, name, type),
            {1, 0, const_cast<char*>(description), const_cast<char*>(about), 0, nullptr},
            params, NP, caps, NC, create};
}

// For plugins without parameters, since C++ has no array of length zero to pass.
template <size_t NC>
constexpr CPluginDesc MakeDesc(const char* id, const char* name, uint32_t type, const CCapDef (&caps)[NC],
                               CreateFunc create, const char* description = nullptr, const char* about = nullptr)
{
    return {MakeInfo(id, name, type),
            {1, 0, const_cast<char*>(description), const_cast<char*>(about), 0, nullptr},
            nullptr, 0, caps, NC, create};
}

// The usual creation: the instance type is constructed for every depth the plugin claims.
template <class T>
CInstance* Create(const CPluginDesc& desc, const VideoInfoStruct& video)
{
    // Works because the capability numbers of the three depths equal the depth codes, so BitDepth
    // can be looked up directly.
    return desc.Caps(video.BitDepth) ? new T(desc, video) : nullptr;
}

inline CInstance::CInstance(const CPluginDesc& desc, const VideoInfoStruct& video)
    : m_Width(static_cast<int>(video.FrameWidth)), m_Height(static_cast<int>(video.FrameHeight)),
      m_Depth(video.BitDepth), m_BytesPerPixel(BytesPerPixel(video.BitDepth)),
      m_FrameBytes(size_t(video.FrameWidth) * video.FrameHeight * BytesPerPixel(video.BitDepth))
{
    for (uint32_t i = 0; i < kMaxParams; i++) m_Value[i] = i < desc.numParams ? desc.params[i].def : 0.0f;
}

inline const char* CInstance::GetParamDisplay(uint32_t index)
{
    char* text = m_Display[index];
    std::memcpy(text, kBlankText, sizeof kBlankText);
    char number[32];
    // Goes through the virtual GetParam, so an override's value is what is shown; 0.5 gives "0.5"
    // and 13 blanks.
    int n = std::snprintf(number, sizeof number, "%g", GetParam(index));
    std::memcpy(text, number, size_t(n < 16 ? n : 16));
    return text;
}

// Frames larger than this are refused; it keeps every size computation far from overflow.
constexpr uint64_t kMaxFrameBytes = uint64_t(1) << 30;

inline plugMainUnion Instantiate(const CPluginDesc& desc, const VideoInfoStruct* video)
{
    if (!video || video->BitDepth > FF_DEPTH_32) return WordResult(FF_FAIL);
    // Computed in 64 bits, as 65535 x 65535 x 4 would not fit in 32. A frame of 16384 x 16384 at
    // 32 bit is exactly the limit and passes.
    uint64_t bytes = uint64_t(video->FrameWidth) * video->FrameHeight * BytesPerPixel(video->BitDepth);
    if (video->FrameWidth == 0 || video->FrameHeight == 0 || video->FrameWidth > 0xFFFF ||
        video->FrameHeight > 0xFFFF || bytes > kMaxFrameBytes)
        return WordResult(0);
    CInstance* instance = nullptr;
    // Running out of memory ends as a null ID, like a depth that Create declines, instead of an
    // exception thrown into the host.
    try {
        instance = desc.create(desc, *video);
    } catch (const std::bad_alloc&) {
        instance = nullptr;
    }
    return PointerResult(instance);
}

inline plugMainUnion Dispatch(const CPluginDesc& desc, uint32_t code, uintptr_t arg, uintptr_t instanceID)
{
    // arg is a number or an address depending on the code; index and known mean something only
    // where it is a number.
    const uint32_t index = static_cast<uint32_t>(arg);
    const bool known = index < desc.numParams;
    CInstance* instance = reinterpret_cast<CInstance*>(instanceID);
    switch (code) {
    case FF_GETINFO: return PointerResult(&desc.info);
    case FF_INITIALISE:
    case FF_DEINITIALISE: return WordResult(FF_SUCCESS);
    case FF_GETNUMPARAMETERS: return WordResult(desc.numParams);
    case FF_GETPARAMETERNAME: return PointerResult(known ? desc.params[index].name : kBlankText);
    case FF_GETPARAMETERDEFAULT: return FloatResult(known ? desc.params[index].def : 0.0f);
    case FF_GETPLUGINCAPS: return WordResult(desc.Caps(index));
    case FF_INSTANTIATE: return Instantiate(desc, reinterpret_cast<const VideoInfoStruct*>(arg));
    case FF_DEINSTANTIATE: delete instance; return WordResult(FF_SUCCESS);
    case FF_GETEXTENDEDINFO: return PointerResult(&desc.extInfo);
    default: break;
    }
    // The codes below use the object; those above are answered first because a host may ask them
    // before it has an instance.
    if (!instance) return WordResult(FF_FAIL);
    switch (code) {
    case FF_PROCESSFRAME: return WordResult(arg ? instance->ProcessFrame(reinterpret_cast<void*>(arg)) : FF_FAIL);
    case FF_PROCESSFRAMECOPY: {
        auto* copy = reinterpret_cast<const ProcessFrameCopyStruct*>(arg);
        // Tested left to right, so nothing is read through a null pointer. Only the first input is
        // checked; a plugin that reads more checks them itself, as CMixInstance does.
        bool valid = copy && copy->OutputFrame && copy->numInputFrames && copy->InputFrames && copy->InputFrames[0];
        return WordResult(valid ? instance->ProcessFrameCopy(*copy) : FF_FAIL);
    }
    case FF_GETPARAMETERDISPLAY: return PointerResult(known ? instance->GetParamDisplay(index) : kBlankText);
    case FF_SETPARAMETER: {
        auto* set = reinterpret_cast<const SetParameterStruct*>(arg);
        if (!set || set->ParameterNumber >= desc.numParams) return WordResult(FF_FAIL);
        instance->SetParam(set->ParameterNumber, set->NewParameterValue);
        return WordResult(FF_SUCCESS);
    }
    case FF_GETPARAMETER: return FloatResult(known ? instance->GetParam(index) : 0.0f);
    default: return WordResult(FF_FAIL);
    }
}

} // namespace PluginKit
