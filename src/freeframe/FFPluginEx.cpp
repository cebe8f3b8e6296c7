#include "freeframe/FFPluginEx.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "freeframe/FFEngine.h"

namespace {

// Libraries known to trash memory in versions made before the fix, by unique
// ID and file name.
struct CKnownBug {
    char ID[4];
    const char* FileName;
};
const CKnownBug kKnownBugs[] = {
    {{'T', 'B', 'L', 'R'}, "OrloTimeBlur.so"},
    {{'S', 'P', 'R', 'L'}, "OrloSpiralBlur.so"},
    {{'R', 'B', 'L', 'R'}, "OrloRadialBlur.so"},
    {{'L', 'K', 'E', 'Y'}, "OrloMixer.so"},
};

// The unique IDs the clip player plugin uses.
const char kClipPlayerIDs[][4] = {{'R', 'X', 'C', 'L'}, {'R', 'X', 'C', 'P'}};
const char kClipPlayerName[] = "Reelix";
constexpr uint32_t kClipPlayerMinMajor = 2;

// No path is longer; a clip path read back without its terminator ends here.
constexpr size_t kMaxClipPathLen = 4096;

// The fixed versions of the known-bug libraries date from 24 December 2006,
// 00:00 local time.
time_t KnownBugFixTime()
{
    static const time_t fixed = [] {
        std::tm t{};
        t.tm_year = 2006 - 1900;
        t.tm_mon = 11;
        t.tm_mday = 24;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }();
    return fixed;
}

}  // namespace

CFFPluginEx::~CFFPluginEx()
{
    // The threads go first: nothing may call the plugin once it is released.
    if (DestroyHelpers()) Destroy();
    m_Parm.RemoveAll();
    m_Instance.Deinstantiate();
    m_Library.Free();
}

CFFEngine& CFFPluginEx::FFEngine() const
{
    return *static_cast<CFFEngine*>(m_Engine);
}

bool CFFPluginEx::Fail(int code) const
{
    m_Engine->OnError(code, m_Path.c_str());
    return false;
}

// A capability answered with FF_FAIL is not supported.
bool CFFPluginEx::HasCap(int number) const
{
    const uint32_t value = m_Library.GetPluginCaps(number);
    return value != 0 && value != FF_FAIL;
}

bool CFFPluginEx::Create(CFFEngine* engine, const std::string& path)
{
    m_Engine = engine;
    m_Path = path;
    if (!m_Library.Load(path)) return Fail(CEngine::FFERR_LOAD);
    if (!m_Library.GetPluginName(m_PluginName)) return Fail(CEngine::FFERR_PLUGIN_NAME);
    SetName(m_PluginName);
    PlugInfoStruct info;
    if (!m_Library.GetInfo(info)) return Fail(CEngine::FFERR_PLUGIN_INFO);
    const auto* id = reinterpret_cast<const uint8_t*>(info.PluginUniqueID);
    m_UniqueID = uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24;
    if (!CheckSpecialLibrary(info)) return false;
    if (!Instantiate(engine->GetFrameWidth(), engine->GetFrameHeight(), engine->GetFFBitDepth())) return false;
    // Parameters are added as their names come, so an absurd count fails at
    // its first missing name instead of on the allocation.
    const int n = m_Library.GetNumParameters();
    for (int i = 0; i < n; i++) {
        CFFParm parm;
        if (!m_Library.GetParamName(i, parm.m_Name)) return Fail(CEngine::FFERR_PARAM_NAME);
        parm.m_Value = m_Library.GetParamDefault(i);
        m_Parm.Add(std::move(parm));
    }
    m_IsSource = info.PluginType != FF_EFFECT;
    m_CanCopy = HasCap(FF_CAP_PROCESSFRAMECOPY);
    m_CopyPref = static_cast<int>(m_Library.GetPluginCaps(FF_CAP_COPYORINPLACE));
    m_NumInputs = std::max(static_cast<int>(m_Library.GetPluginCaps(FF_CAP_MAXIMUMINPUTFRAMES)), 1);
    m_Serial = engine->NextSerial();
    return true;
}

bool CFFPluginEx::CheckSpecialLibrary(const PlugInfoStruct& info)
{
    for (const CKnownBug& bug : kKnownBugs)
        if (std::memcmp(info.PluginUniqueID, bug.ID, 4) == 0) return CheckKnownBug(bug.FileName);
    for (const char* clipID : kClipPlayerIDs) {
        if (std::memcmp(info.PluginUniqueID, clipID, 4) != 0) continue;
        PlugExtendedInfoStruct ext;
        if (info.PluginType != FF_EFFECT && m_PluginName.starts_with(kClipPlayerName) &&
            m_Library.GetExtendedInfo(ext) && ext.PluginMajorVersion >= kClipPlayerMinMajor) {
            m_IsClipPlayer = true;
            m_Library.GetPluginCaps(FFEngine().GetClipFollows() ? CLIP_CAPS_WITH_CLIP : CLIP_CAPS_NO_CLIP);
        }
    }
    return true;
}

bool CFFPluginEx::CheckKnownBug(const char* fileName)
{
    const std::string name = std::filesystem::path(m_Path).filename().string();
    struct stat st;
    if (strcasecmp(name.c_str(), fileName) != 0 || stat(m_Path.c_str(), &st) != 0) return true;
    if (st.st_mtime >= KnownBugFixTime()) return true;
    m_Engine->OnError(CEngine::FFERR_KNOWN_BUG, fileName);
    return false;
}

// An instance is only ever kept for the current format, so a failed attempt
// leaves none, and the stage thread's copy never outlives it.
void CFFPluginEx::ReleaseInstance()
{
    m_Instance.Deinstantiate();
    m_ThreadEntry = nullptr;
    m_ThreadInstance = 0;
}

bool CFFPluginEx::Instantiate(int width, int height, int depthCode)
{
    ReleaseInstance();
    if (!HasCap(depthCode)) return Fail(CEngine::FFERR_BIT_DEPTH);
    const VideoInfoStruct video{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                static_cast<uint32_t>(depthCode), FF_ORIENTATION_TL};
    if (!m_Instance.Instantiate(&m_Library, video)) return Fail(CEngine::FFERR_INSTANTIATE);
    m_ThreadEntry = m_Instance.GetMain();
    m_ThreadInstance = m_Instance.GetInstance();
    return true;
}

bool CFFPluginEx::Reinstantiate(int width, int height, int depthCode)
{
    const char* path = m_IsClipPlayer ? GetClipPath() : nullptr;
    const std::string clip = path ? path : "";
    if (!Instantiate(width, height, depthCode)) return false;
    for (int i = 0; i < m_Parm.GetSize(); i++) m_Instance.SetParam(i, m_Parm[static_cast<size_t>(i)].m_Value);
    if (!clip.empty()) SetClipPath(clip.c_str());
    return true;
}

// Until the stage's command ring carries the clip path commands, a running
// stage is parked, with the whole engine, for the call.
template <class F>
bool CFFPluginEx::CallParked(F call)
{
    if (!IsRunning()) {
        call();
        return true;
    }
    CEngine::CStopScope stop(*m_Engine, false);
    if (!stop.Succeeded()) return false;
    call();
    return true;
}

bool CFFPluginEx::SetClipPath(const char* path)
{
    if (!m_IsClipPlayer || !path) return false;
    return CallParked([&] { DoSetClipPath(path); }) && m_ClipResult;
}

const char* CFFPluginEx::GetClipPath()
{
    if (!m_IsClipPlayer || !CallParked([&] { DoGetClipPath(); })) return nullptr;
    return m_ClipPathText.c_str();
}

void CFFPluginEx::DoSetClipPath(const char* path)
{
    const SetParameterPathStruct set{CLIP_PATH_PARAM, 0, path};
    m_ClipResult = CFFInstance::SetParam(m_ThreadEntry, m_ThreadInstance, &set);
}

void CFFPluginEx::DoGetClipPath()
{
    const auto* text = static_cast<const char*>(FF_ResultPointer(m_Instance.GetParam(CLIP_PATH_PARAM)));
    m_ClipPathText.assign(text ? text : "", text ? strnlen(text, kMaxClipPathLen) : 0);
}

void CFFPluginEx::ProcessFrame(uint8_t* pixels)
{
    m_Instance.ProcessFrame(pixels);
}

void CFFPluginEx::ProcessFrameCopy(uint8_t** inputs, uint8_t* output)
{
    if (!m_Instance.IsValid()) {  // no instance for this format: pass input 0 on
        std::memcpy(output, inputs[0], static_cast<size_t>(m_Engine->GetFrameSize()));
        return;
    }
    ProcessFrameCopyStruct copy{static_cast<uint32_t>(m_NumInputs), reinterpret_cast<void**>(inputs), output};
    m_Instance.ProcessFrameCopy(copy);
}

plugMainUnion CFFPluginEx::NullMain(uint32_t, uintptr_t, uintptr_t)
{
    plugMainUnion r;
    r.uvalue = 0;
    return r;
}
