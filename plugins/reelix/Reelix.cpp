// Reelix: the clip player, a FreeFrame source that plays any video file FFmpeg decodes.
//
// Parameters (host values 0..1):
// - 0 "Position": setting it jumps to that fraction of the clip (0 first frame, 1 last);
//   reading it gives where play is.
// - 1 "Speed": clip frames per host frame, (value - 0.5) x 4: 0.75 plays at normal speed (the
//   default), 0.5 pauses, 0.25 plays backwards, 0 and 1 at double speed.
// - 2 "Loop Mode": below 0.5 the clip loops, from 0.5 it plays once and holds its end frame.
// The host's private protocol: setParameter 666 with a SetParameterPathStruct opens a clip
// (FF_FAIL and black frames when it cannot be played); getParameter 666 gives the open clip's
// path or null; setParameter 667 and 668 restore parameters 0 and 1 of a stored stage;
// getPluginCaps 669 and 670 (asked with and without a clip to follow) are answered supported.

#include "ClipPlayer.h"

#include "../common/PluginKit.h"

#include <cstdio>
#include <exception>

namespace {

enum { kPosition, kSpeed, kLoopMode };
enum { kClipPath = 666, kRestore0 = 667, kRestore1 = 668, kCapsWithClip = 669, kCapsNoClip = 670 };

AVPixelFormat HostFormat(uint32_t depth)
{
    return depth == FF_DEPTH_16 ? AV_PIX_FMT_RGB565LE : depth == FF_DEPTH_24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
}

double SpeedOf(float value) { return (double(value) - 0.5) * 4.0; }

class CReelix : public PluginKit::CInstance {
public:
    CReelix(const PluginKit::CPluginDesc& desc, const VideoInfoStruct& video)
        : CInstance(desc, video), m_Player(m_Width, m_Height, HostFormat(m_Depth), m_FrameBytes)
    {
        m_Player.SetSpeed(SpeedOf(m_Value[kSpeed]));
        m_Player.SetLoop(m_Value[kLoopMode] < 0.5f);
    }

    uint32_t ProcessFrame(void* pixels) override
    {
        m_Player.Render(static_cast<uint8_t*>(pixels));
        return FF_SUCCESS;
    }

    void SetParam(uint32_t index, float value) override
    {
        m_Value[index] = value;
        if (index == kPosition) m_Player.SetPosition(value);
        if (index == kSpeed) m_Player.SetSpeed(SpeedOf(value));
        if (index == kLoopMode) m_Player.SetLoop(value < 0.5f);
    }

    float GetParam(uint32_t index) override
    {
        return index == kPosition && m_Player.Path() ? float(m_Player.Position()) : m_Value[index];
    }

    const char* Display(uint32_t index)
    {
        char text[32];
        if (index == kPosition) std::snprintf(text, sizeof text, "%.1f%%", GetParam(index) * 100.0);
        else if (index == kSpeed) std::snprintf(text, sizeof text, "%.2fx", SpeedOf(m_Value[kSpeed]));
        else std::snprintf(text, sizeof text, "%s", m_Value[kLoopMode] < 0.5f ? "Loop" : "Once");
        std::memcpy(m_Display, PluginKit::kBlankText, sizeof m_Display);
        std::memcpy(m_Display, text, std::min(std::strlen(text), size_t(16)));
        return m_Display;
    }

    CClipPlayer m_Player;

private:
    char m_Display[17];
};

// The instance starts threads of its own; a system out of them gets no instance.
PluginKit::CInstance* CreateReelix(const PluginKit::CPluginDesc& desc, const VideoInfoStruct& video)
{
    try {
        return PluginKit::Create<CReelix>(desc, video);
    } catch (const std::exception&) {
        return nullptr;
    }
}

constexpr PluginKit::CParamDef kParams[] = {
    PluginKit::Param("Position", 0.0f), PluginKit::Param("Speed", 0.75f), PluginKit::Param("Loop Mode", 0.0f)};
constexpr PluginKit::CCapDef kCaps[] = {{FF_CAP_16BITVIDEO, 1},        {FF_CAP_24BITVIDEO, 1},
                                        {FF_CAP_32BITVIDEO, 1},        {FF_CAP_MINIMUMINPUTFRAMES, 0},
                                        {FF_CAP_MAXIMUMINPUTFRAMES, 0}, {kCapsWithClip, 1},
                                        {kCapsNoClip, 1}};

constexpr PluginKit::CPluginDesc MakeReelix()
{
    PluginKit::CPluginDesc desc = PluginKit::MakeDesc("RXCP", "Reelix Player", FF_SOURCE, kParams, kCaps,
                                                      CreateReelix, "Plays video clips through FFmpeg",
                                                      PluginKit::kCopyleft);
    desc.extInfo.PluginMajorVersion = 2;
    return desc;
}

constexpr PluginKit::CPluginDesc kPlugin = MakeReelix();

plugMainUnion SetClip(CReelix& reelix, const SetParameterPathStruct& set)
{
    if (!set.Path) return PluginKit::WordResult(FF_FAIL);
    bool opened = false;
    try {
        opened = reelix.m_Player.Open(set.Path);
    } catch (const std::exception& e) {  // no memory for the frames, no threads: no clip
        std::fprintf(stderr, "Reelix: cannot play '%s': %s\n", set.Path, e.what());
        return PluginKit::WordResult(FF_FAIL);
    }
    if (!opened) std::fprintf(stderr, "Reelix: cannot play '%s': %s\n", set.Path, reelix.m_Player.Error().c_str());
    return PluginKit::WordResult(opened ? FF_SUCCESS : FF_FAIL);
}

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    auto* reelix = static_cast<CReelix*>(reinterpret_cast<PluginKit::CInstance*>(instanceID));
    if (reelix && functionCode == FF_SETPARAMETER && argument) {
        const auto* set = reinterpret_cast<const SetParameterStruct*>(argument);
        if (set->ParameterNumber == kClipPath) return SetClip(*reelix, *reinterpret_cast<const SetParameterPathStruct*>(argument));
        if (set->ParameterNumber == kRestore0 || set->ParameterNumber == kRestore1) {
            reelix->SetParam(set->ParameterNumber - kRestore0, set->NewParameterValue);
            return PluginKit::WordResult(FF_SUCCESS);
        }
    }
    if (reelix && functionCode == FF_GETPARAMETER && argument == kClipPath)
        return PluginKit::PointerResult(reelix->m_Player.Path());
    if (reelix && functionCode == FF_GETPARAMETERDISPLAY && argument < kPlugin.numParams)
        return PluginKit::PointerResult(reelix->Display(uint32_t(argument)));
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
