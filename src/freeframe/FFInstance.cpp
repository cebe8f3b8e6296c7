/*
 * Pairs a plugin's entry point with an instance identifier and passes the instance-level calls on
 * through them. Instantiate and Attach fill the pair, the first as owner and the second as
 * borrower, and both let go of the former instance beforehand. The other calls test only
 * m_Instance, because a non-zero identifier is stored only together with an entry point.
 */
#include "freeframe/FFInstance.h"

#include "freeframe/FFPlugin.h"

bool CFFInstance::Instantiate(const CFFPlugin* library, const VideoInfoStruct& video)
{
    if (!library) return false;
    // The old instance must end through its own entry point, which the next line overwrites.
    Deinstantiate();
    m_pMain = library->GetMain();
    if (!m_pMain) return false;
    m_Instance = FF_ResultInstance(m_pMain(FF_INSTANTIATE, reinterpret_cast<uintptr_t>(&video), 0));
    return m_Instance != 0;
}

bool CFFInstance::Deinstantiate()
{
    if (!m_Instance) {
        m_pMain = nullptr;
        return false;
    }
    // A borrowed instance skips the plugin call, since its owner will make it.
    const bool ok = m_Borrowed || !FF_ResultIsFail(m_pMain(FF_DEINSTANTIATE, 0, m_Instance));
    // Cleared even when the plugin reports failure, so the same identifier is not deinstantiated
    // twice.
    Clear();
    return ok;
}

bool CFFInstance::SetParam(FF_Main_FuncPtr main, uintptr_t instance, const void* record)
{
    return main && !FF_ResultIsFail(main(FF_SETPARAMETER, reinterpret_cast<uintptr_t>(record), instance));
}

bool CFFInstance::SetParam(int index, float value) const
{
    const SetParameterStruct set{static_cast<uint32_t>(index), value};
    return m_Instance && SetParam(m_pMain, m_Instance, &set);
}

// The owner must keep the instance alive for as long as the borrower may call it.
bool CFFInstance::Attach(const CFFInstance& other)
{
    if (!other.m_Instance) return false;
    Deinstantiate();
    m_pMain = other.m_pMain;
    m_Instance = other.m_Instance;
    // Set last, because Deinstantiate reads the old flag and then resets it.
    m_Borrowed = true;
    return true;
}

void CFFInstance::Clear()
{
    m_pMain = nullptr;
    m_Instance = 0;
    m_Borrowed = false;
}

plugMainUnion CFFInstance::GetParam(int index) const
{
    if (!m_Instance) {
        plugMainUnion fail;
        fail.uvalue = FF_FAIL;
        return fail;
    }
    return m_pMain(FF_GETPARAMETER, static_cast<uintptr_t>(index), m_Instance);
}

void CFFInstance::SetFrameInfo(const FrameInfoStruct& info) const
{
    if (m_Instance) m_pMain(FF_SETFRAMEINFO, reinterpret_cast<uintptr_t>(&info), m_Instance);
}

// A stage whose instance could not be made is never passed to the plugin.
void CFFInstance::ProcessFrame(void* pixels) const
{
    if (m_Instance) m_pMain(FF_PROCESSFRAME, reinterpret_cast<uintptr_t>(pixels), m_Instance);
}

void CFFInstance::ProcessFrameCopy(ProcessFrameCopyStruct& copy) const
{
    if (m_Instance) m_pMain(FF_PROCESSFRAMECOPY, reinterpret_cast<uintptr_t>(&copy), m_Instance);
}
