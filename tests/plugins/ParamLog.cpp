// An in-place effect that shows the parameter values it was given, for tests of parameter
// automation. Parameters: 0 "Value" (default 0.5) and 1 "Other" (default 0.25).
// - processFrame writes the current values of parameters 0 and 1 as little-endian floats
//   into the first 8 bytes of the frame (a smaller frame gets what fits), so every frame
//   shows the values it was made with;
// - every setParameter of parameter 0 is logged, up to 8192 calls: getParameter(1000) is the
//   number of logged calls, getParameter(1001 + k) the value of call k.

#include "TestPluginKit.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kLogCount = 1000;
constexpr uint32_t kLogSize = 8192;

class CParamLog : public PluginKit::CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrame(void* pixels) override
    {
        std::memcpy(pixels, m_Value, std::min<size_t>(2 * sizeof(float), m_FrameBytes));
        return FF_SUCCESS;
    }

    void SetParam(uint32_t index, float value) override
    {
        CInstance::SetParam(index, value);
        if (index == 0 && m_Log.size() < kLogSize) m_Log.push_back(value);
    }

    float Logged(uint32_t index) const
    {
        if (index == kLogCount) return float(m_Log.size());
        const uint32_t k = index - kLogCount - 1;
        return k < m_Log.size() ? m_Log[k] : 0.0f;
    }

private:
    std::vector<float> m_Log;
};

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Value", 0.5f), PluginKit::Param("Other", 0.25f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TPLG", "ParamLog", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<CParamLog>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    if (functionCode == FF_GETPARAMETER && instanceID && argument >= kLogCount)
        return PluginKit::FloatResult(reinterpret_cast<CParamLog*>(instanceID)->Logged(uint32_t(argument)));
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
