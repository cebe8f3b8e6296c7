// An in-place effect that checks it is called from one thread at a time. Every call into an
// instance (processFrame, setParameter, getParameter, getParameterDisplay) marks the instance
// busy with an atomic exchange and stays inside for a while (kHold of busy work), so that an
// overlapping call from a second thread is very likely to find it busy; once that happens
// the instance remembers the violation for good. The frame is left as it is.
// The results are read through getParameter:
//   index 0 "Violation" — 1.0 once two calls have overlapped, else 0.0;
//   index 1 "Frames"    — the number of processFrame calls so far.
// setParameter is accepted for both and changes neither.

#include "TestPluginKit.h"

#include <atomic>
#include <chrono>

namespace {

constexpr auto kHold = std::chrono::microseconds(300);

class CCallCheck : public PluginKit::CInstance {
public:
    using CInstance::CInstance;

    uint32_t ProcessFrame(void*) override
    {
        CCall call(*this);
        m_Frames++;
        return FF_SUCCESS;
    }

    void SetParam(uint32_t, float) override { CCall call(*this); }

    float GetParam(uint32_t index) override
    {
        CCall call(*this);
        return index == 0 ? (m_Violation ? 1.0f : 0.0f) : float(m_Frames.load());
    }

private:
    class CCall {
    public:
        explicit CCall(CCallCheck& owner) : m_Owner(owner), m_Entered(!owner.m_Busy.exchange(true))
        {
            if (!m_Entered) m_Owner.m_Violation = true;
            const auto end = std::chrono::steady_clock::now() + kHold;
            while (std::chrono::steady_clock::now() < end) {
            }
        }
        ~CCall()
        {
            if (m_Entered) m_Owner.m_Busy = false;
        }

    private:
        CCallCheck& m_Owner;
        const bool m_Entered;
    };

    std::atomic<bool> m_Busy{false};
    std::atomic<bool> m_Violation{false};
    std::atomic<uint32_t> m_Frames{0};
};

constexpr PluginKit::CParamDef kParams[] = {PluginKit::Param("Violation", 0.0f), PluginKit::Param("Frames", 0.0f)};
constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "TCCK", "CallCheckPlugin", FF_EFFECT, kParams, TestPluginKit::kAllDepthCaps, PluginKit::Create<CCallCheck>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
