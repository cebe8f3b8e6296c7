/*
 * Passes calls to one plugin instance through a single guarded path, so that a fault turns into a
 * failure result and a lasting mark on the handle. Making and ending the instance go through the
 * library object instead. Instantiate or Attach must come first; without an instance the calls
 * never reach the plugin.
 */
#include "freeframe/FFInstance.h"

#include "freeframe/FFPlugin.h"
#include "platform/PluginCall.h"

bool CFFInstance::Instantiate(const CFFPlugin* library, const VideoInfoStruct& video)
{
    // A null library leaves the current instance in place; past this point the old one is gone
    // even if the new one fails.
    if (!library) return false;
    Deinstantiate();
    m_pMain = library->GetMain();
    m_Library = library;
    if (!m_pMain) return false;
    m_Instance = library->NewInstance(video);
    return m_Instance != 0;
}

bool CFFInstance::Deinstantiate()
{
    if (!m_Instance) {
        m_pMain = nullptr;
        return false;
    }
    // A faulted plugin is not called again: its instance is let go.
    const bool ok = m_Borrowed || (!m_Faulted && m_Library->EndInstance(m_Instance));
    Clear();
    return ok;
}

namespace {
// RunGuarded passes on one context pointer, so arguments and result travel together in this
// record.
struct CCall {
    FF_Main_FuncPtr Main;
    uint32_t Code;
    uintptr_t Arg, Instance;
    plugMainUnion Result;
};
void MakeCall(void* context)
{
    auto& c = *static_cast<CCall*>(context);
    c.Result = c.Main(c.Code, c.Arg, c.Instance);
}
}  // namespace

plugMainUnion CFFInstance::Call(uint32_t code, uintptr_t arg) const
{
    CCall c{m_pMain, code, arg, m_Instance, {}};
    // Preset because a fault leaves MakeCall before it assigns Result: callers then read a
    // failure.
    c.Result.uvalue = FF_FAIL;
    if (m_Faulted) return c.Result;
    const CPluginCallScope call(m_Library->GetName());
    if (!RunGuarded(MakeCall, &c, m_Fault)) m_Faulted = true;
    return c.Result;
}

bool CFFInstance::SetParam(const char* library, FF_Main_FuncPtr main, uintptr_t instance, const void* record,
                           bool* faulted)
{
    if (!main) return false;
    CCall c{main, FF_SETPARAMETER, reinterpret_cast<uintptr_t>(record), instance, {}};
    const CPluginCallScope call(library);
    CPluginFault fault;
    if (!RunGuarded(MakeCall, &c, fault)) {
        *faulted = true;
        return false;
    }
    return !FF_ResultIsFail(c.Result);
}

bool CFFInstance::SetParam(int index, float value) const
{
    const SetParameterStruct set{static_cast<uint32_t>(index), value};
    return m_Instance && !FF_ResultIsFail(Call(FF_SETPARAMETER, reinterpret_cast<uintptr_t>(&set)));
}

bool CFFInstance::Attach(const CFFInstance& other)
{
    if (!other.m_Instance) return false;
    // Ends an owned instance first, since the assignments below would lose its identifier.
    Deinstantiate();
    m_Library = other.m_Library;
    m_pMain = other.m_pMain;
    m_Instance = other.m_Instance;
    m_Borrowed = true;
    // A copy, not a link: a fault found later through one handle does not mark the other.
    m_Faulted = other.m_Faulted;
    return true;
}

// Ends nothing, so an owned instance must be ended before. m_Fault keeps the last fault's record.
void CFFInstance::Clear()
{
    m_Library = nullptr;
    m_pMain = nullptr;
    m_Instance = 0;
    m_Borrowed = false;
    m_Faulted = false;
}

plugMainUnion CFFInstance::GetParam(int index) const
{
    if (!m_Instance) {
        plugMainUnion fail;
        fail.uvalue = FF_FAIL;
        return fail;
    }
    return Call(FF_GETPARAMETER, static_cast<uintptr_t>(index));
}

void CFFInstance::SetFrameInfo(const FrameInfoStruct& info) const
{
    if (m_Instance) Call(FF_SETFRAMEINFO, reinterpret_cast<uintptr_t>(&info));
}

// A stage whose instance could not be made is never passed to the plugin.
bool CFFInstance::ProcessFrame(void* pixels) const
{
    if (m_Instance) Call(FF_PROCESSFRAME, reinterpret_cast<uintptr_t>(pixels));
    // The plugin's own failure code is dropped; without an instance the result is true and the
    // pixels stay untouched.
    return !m_Faulted;
}

bool CFFInstance::ProcessFrameCopy(ProcessFrameCopyStruct& copy) const
{
    if (m_Instance) Call(FF_PROCESSFRAMECOPY, reinterpret_cast<uintptr_t>(&copy));
    return !m_Faulted;
}
