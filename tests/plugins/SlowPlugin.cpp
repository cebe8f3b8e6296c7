// An in-place effect that takes as long per frame as its parameters say, for tests of timing,
// stalls and load balancing. Parameters:
//   0 "Delay ms"  — each frame sleeps value x 100 ms (default 0.1: 10 ms); values below 0 are 0.
//   1 "Alternate" — above 0.5, only frames whose key is even are delayed, odd ones pass at once.
//   2 "Stamp"     — above 0.5, the first 4 bytes of the frame are overwritten with this
//                   instance's frame counter (0, 1, 2, ... little endian); otherwise the frame
//                   is left as it is.
// The key is the counter when stamping, else the little-endian word in the frame's first
// 4 bytes. So a stamping instance upstream numbers the frames, and a load-balanced one
// downstream with "Alternate" gets long and short frames in turn while passing the numbers
// on: its output must still come out in order. Frames smaller than 4 bytes use what there is.

#include "TestPluginKit.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class CSlow : public PluginKit::CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrame(void* pixels) override
    {
        const size_t stampBytes = std::min<size_t>(4, m_FrameBytes);
        uint32_t key = 0;
        if (m_Value[2] > 0.5f) {
            key = m_Count;
            std::memcpy(pixels, &key, stampBytes);
        } else {
            std::memcpy(&key, pixels, stampBytes);
        }
        m_Count++;
        if (m_Value[1] > 0.5f && key % 2) return FF_SUCCESS;
        const double micros = std::max(0.0, double(m_Value[0]) * 100000.0);
        std::this_thread::sleep_for(std::chrono::microseconds(std::lround(micros)));
        return FF_SUCCESS;
    }

private:
    uint32_t m_Count = 0;
};

constexpr PluginKit::CParamDef kParams[] = {
    PluginKit::Param("Delay ms", 0.1f), PluginKit::Param("Alternate", 0.0f), PluginKit::Param("Stamp", 0.0f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TSLW", "SlowPlugin", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<CSlow>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
