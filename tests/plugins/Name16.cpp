// Text fields that a host must read by their fixed sizes and trim:
// - plugin name "ExactlySixteen16": all 16 bytes used, no terminator. The plugin is a source
//   (type 1), so the byte right after the name in the information record is 0x01, and a host
//   that reads the name as a C string gets a stray character;
// - unique ID "AB  ": two trailing blanks, followed directly by the name's letters;
// - parameter 0 name "SixteenCharParam", followed in memory by "Garbage" and no terminator
//   within the 16 bytes; parameter 1 name "Level" padded with blanks.
// As a source it fills the frame with 0x40.

#include "TestPluginKit.h"

namespace {

class CFill : public PluginKit::CInstance {
public:
    using CInstance::CInstance;
    uint32_t ProcessFrame(void* pixels) override
    {
        std::memset(pixels, 0x40, m_FrameBytes);
        return FF_SUCCESS;
    }
};

constexpr char kParam0Name[] = "SixteenCharParamGarbage";
constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("SixteenCharParam", 0.5f),
                                            PluginKit::Param("Level", 1.0f)};
constexpr PluginKit::CCapDef kCaps[] = {
    {FF_CAP_16BITVIDEO, 1}, {FF_CAP_24BITVIDEO, 1}, {FF_CAP_32BITVIDEO, 1}, {FF_CAP_MINIMUMINPUTFRAMES, 1},
    {FF_CAP_MAXIMUMINPUTFRAMES, 1}};
constexpr PluginKit::CPluginDesc kPlugin =
    PluginKit::MakeDesc("AB  ", "ExactlySixteen16", FF_SOURCE, kParams, kCaps, PluginKit::Create<CFill>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETPARAMETERNAME && argument == 0) return PluginKit::PointerResult(kParam0Name);
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
