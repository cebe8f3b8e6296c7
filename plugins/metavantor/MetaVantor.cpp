// MetaVantor: the base library of every metaplugin. Exported, it is a
// FreeFrame 1.0 plugin that runs the project its file carries (see
// MetaplugImage.h and MetaInstance.h). The core is linked in statically and
// kept out of the dynamic symbol table, so that several metaplugins in one
// host never share or interpose each other's code, nor the host's rand.
#include <cstdio>
#include <memory>
#include <new>

#include "MetaInstance.h"
#include "MetaplugImage.h"
#include "../common/PluginKit.h"
#include "freeframe/FreeFrame.h"

namespace {

using PluginKit::FloatResult;
using PluginKit::kBlankText;
using PluginKit::PointerResult;
using PluginKit::WordResult;

plugMainUnion Instantiate(const CMetaplugImage& image, const VideoInfoStruct* video)
{
    if (!image.IsValid() || !video || video->BitDepth > FF_DEPTH_32 || !image.GetCaps(video->BitDepth) ||
        video->FrameWidth == 0 || video->FrameHeight == 0 || video->FrameWidth > 0xFFFF || video->FrameHeight > 0xFFFF)
        return WordResult(0);
    try {
        return PointerResult(CMetaInstance::Create(image.GetProject(), *video).release());
    } catch (const std::bad_alloc&) {
        return WordResult(0);
    }
}

// The display text of a parameter, per instance would need storage of its
// own; one buffer per thread serves hosts that read it before the next call.
const char* ParamDisplay(float value)
{
    static thread_local char text[17];
    std::snprintf(text, sizeof text, "%-16g", value);
    return text;
}

}  // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    const CMetaplugImage& image = CMetaplugImage::Get();
    const int index = static_cast<int>(static_cast<uint32_t>(argument));
    const bool known = index >= 0 && index < image.GetParamCount();
    auto* instance = reinterpret_cast<CMetaInstance*>(instanceID);
    switch (functionCode) {
    case FF_GETINFO: return PointerResult(&image.GetInfo());
    case FF_INITIALISE: return WordResult(image.IsValid() ? FF_SUCCESS : FF_FAIL);
    case FF_DEINITIALISE: return WordResult(FF_SUCCESS);
    case FF_GETNUMPARAMETERS: return WordResult(static_cast<uint32_t>(image.GetParamCount()));
    case FF_GETPARAMETERNAME: return PointerResult(known ? image.GetParamName(index) : kBlankText);
    case FF_GETPARAMETERDEFAULT: return FloatResult(known ? image.GetParamDefault(index) : 0.0f);
    case FF_GETPLUGINCAPS: return WordResult(image.GetCaps(static_cast<uint32_t>(argument)));
    case FF_GETEXTENDEDINFO: return PointerResult(&image.GetExtInfo());
    case FF_INSTANTIATE: return Instantiate(image, reinterpret_cast<const VideoInfoStruct*>(argument));
    case FF_DEINSTANTIATE: delete instance; return WordResult(FF_SUCCESS);
    default: break;
    }
    if (!instance) return WordResult(FF_FAIL);
    switch (functionCode) {
    case FF_PROCESSFRAME: return WordResult(argument ? instance->ProcessFrame(reinterpret_cast<uint8_t*>(argument)) : FF_FAIL);
    case FF_GETPARAMETERDISPLAY: return PointerResult(known ? ParamDisplay(instance->GetParam(index)) : kBlankText);
    case FF_SETPARAMETER: {
        auto* set = reinterpret_cast<const SetParameterStruct*>(argument);
        if (!set || set->ParameterNumber >= static_cast<uint32_t>(image.GetParamCount())) return WordResult(FF_FAIL);
        instance->SetParam(static_cast<int>(set->ParameterNumber), set->NewParameterValue);
        return WordResult(FF_SUCCESS);
    }
    case FF_GETPARAMETER: return FloatResult(known ? instance->GetParam(index) : 0.0f);
    default: return WordResult(FF_FAIL);
    }
}
