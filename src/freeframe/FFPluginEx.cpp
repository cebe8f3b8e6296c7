#include "freeframe/FFPluginEx.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <utility>

#include "engine/Renderer.h"
#include "freeframe/FFEngine.h"
#include "platform/MessageHook.h"
#include "platform/PluginCall.h"
#include "platform/Random.h"
#include "platform/SafeRead.h"
#include "platform/StringTable.h"
#include "vetting/PluginVetting.h"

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

// Command words: floats travel as their bits.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}
float Float(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}
tagFF_COMMAND Command(int opcode, int index = 0, uint32_t value = 0, uint32_t extra = 0)
{
    return {opcode, static_cast<uintptr_t>(index), value, extra};
}

// The commands one stored parameter takes.
constexpr int kParmInfoCommands = 6;

VideoInfoStruct VideoInfo(int width, int height, int depthCode)
{
    return {static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(depthCode),
            FF_ORIENTATION_TL};
}

}  // namespace

CFFPluginEx::~CFFPluginEx()
{
    // The threads go first: nothing may call the plugin once it is released.
    const bool ended = DestroyHelpers() && Destroy();
    m_Parm.RemoveAll();
    // A crashed library may be left in any state: it is never called or
    // unloaded again.
    if (!ended || IsCrashed()) {
        // A thread is stuck inside the plugin: unloading its code from under
        // it would crash the program, so the instance and library are leaked.
        m_Instance.Clear();
        m_Library.Abandon();
        return;
    }
    // A library stuck in an earlier call lets both go without calling it.
    m_Instance.Deinstantiate();
    m_Library.Free();
}

CFFEngine& CFFPluginEx::FFEngine() const
{
    return *static_cast<CFFEngine*>(m_Engine);
}

// A call that did not return in time is the cause, whatever failed after it.
bool CFFPluginEx::Fail(int code) const
{
    if (m_Library.IsStuck())
        m_Engine->OnError(CEngine::FFERR_LOAD, m_Path.c_str(), m_Library.GetLoadError());
    else
        m_Engine->OnError(code, m_Path.c_str());
    return false;
}

// Calls that make the stage are watched like frames are: each gets the
// frame time-out as it stands when the stage is made or re-made.
void CFFPluginEx::WatchLibrary()
{
    m_Library.SetTimeLimit(static_cast<uint32_t>(m_Engine->GetFrameTimeout()));
}

// A capability answered with FF_FAIL is not supported.
bool CFFPluginEx::HasCap(int number) const
{
    const uint32_t value = m_Library.GetPluginCaps(number);
    return value != 0 && value != FF_FAIL;
}

// Before the library's code runs in this process at all: a plugin that
// crashes, hangs or exits there is refused.
bool CFFPluginEx::Vet(int width, int height, int depthCode) const
{
    if (!FFEngine().GetPluginVetting()) return true;
    const CVetVerdict verdict = CPluginVetting().Vet(m_Path, {width, height, depthCode});
    if (verdict.Passed) return true;
    m_Engine->OnError(CEngine::FFERR_LOAD, m_Path.c_str(), verdict.Reason);
    return false;
}

// Counts beyond the host's bounds would exhaust memory or time.
bool CFFPluginEx::CheckCounts() const
{
    const int params = m_Library.GetNumParameters();
    const auto inputs = static_cast<int32_t>(m_Library.GetPluginCaps(FF_CAP_MAXIMUMINPUTFRAMES));
    std::string reason;
    if (params > CFFPlugin::MAX_PARAMETERS)
        reason = FormatStr(IDS_FF_LOAD_TOO_MANY_PARAMS, std::to_string(params), std::to_string(CFFPlugin::MAX_PARAMETERS));
    else if (inputs > CFFPlugin::MAX_INPUTS)
        reason = FormatStr(IDS_FF_LOAD_TOO_MANY_INPUTS, std::to_string(inputs), std::to_string(CFFPlugin::MAX_INPUTS));
    if (reason.empty()) return true;
    m_Engine->OnError(CEngine::FFERR_LOAD, m_Path.c_str(), reason);
    return false;
}

bool CFFPluginEx::Create(CFFEngine* engine, const std::string& path)
{
    m_Engine = engine;
    m_Path = path;
    if (!Vet(engine->GetFrameWidth(), engine->GetFrameHeight(), engine->GetFFBitDepth())) return false;
    WatchLibrary();
    if (!m_Library.Load(path)) {
        m_Engine->OnError(CEngine::FFERR_LOAD, m_Path.c_str(), m_Library.GetLoadError());
        return false;
    }
    if (!m_Library.GetPluginName(m_PluginName)) return Fail(CEngine::FFERR_PLUGIN_NAME);
    SetName(m_PluginName);
    PlugInfoStruct info;
    if (!m_Library.GetInfo(info)) return Fail(CEngine::FFERR_PLUGIN_INFO);
    const auto* id = reinterpret_cast<const uint8_t*>(info.PluginUniqueID);
    m_UniqueID = uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24;
    if (!CheckSpecialLibrary(info) || !CheckCounts()) return false;
    if (!Instantiate(engine->GetFrameWidth(), engine->GetFrameHeight(), engine->GetFFBitDepth())) return false;
    m_FrameRate = engine->GetFrameRate();
    const int n = m_Library.GetNumParameters();
    for (int i = 0; i < n; i++) {
        CFFParm parm;
        if (!m_Library.GetParamName(i, parm.m_Name)) return Fail(CEngine::FFERR_PARAM_NAME);
        parm.m_Value = m_Library.GetParamDefault(i);
        parm.m_Osc.m_Rate = m_FrameRate;
        m_Parm.Add(std::move(parm));
    }
    m_Ring = std::make_unique<CCommandRing>();
    m_IsSource = info.PluginType != FF_EFFECT;
    m_CanCopy = HasCap(FF_CAP_PROCESSFRAMECOPY);
    m_CopyPref = static_cast<int>(m_Library.GetPluginCaps(FF_CAP_COPYORINPLACE));
    m_NumInputs = std::max(static_cast<int>(m_Library.GetPluginCaps(FF_CAP_MAXIMUMINPUTFRAMES)), 1);
    if (m_Library.IsStuck()) return Fail(CEngine::FFERR_LOAD);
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
    if (IsCrashed()) m_Instance.Clear();
    m_Instance.Deinstantiate();
    m_ThreadEntry = nullptr;
    m_ThreadInstance = 0;
}

bool CFFPluginEx::Instantiate(int width, int height, int depthCode)
{
    ReleaseInstance();
    if (IsCrashed()) return true;  // turned off: passes its input on at any format
    if (!HasCap(depthCode)) return Fail(CEngine::FFERR_BIT_DEPTH);
    if (!m_Instance.Instantiate(&m_Library, VideoInfo(width, height, depthCode))) return Fail(CEngine::FFERR_INSTANTIATE);
    m_ThreadEntry = m_Instance.GetMain();
    m_ThreadInstance = m_Instance.GetInstance();
    return true;
}

bool CFFPluginEx::Reinstantiate(int width, int height, int depthCode)
{
    // The helpers' instances are for the old format, and helper 0 holds the
    // stage's: they go first, and come back for the new instance.
    if (!SetHelperCount(0)) return false;
    WatchLibrary();
    const char* path = m_IsClipPlayer ? GetClipPath() : nullptr;
    const std::string clip = path ? path : "";
    if (!Vet(width, height, depthCode)) {
        ReleaseInstance();  // the stage passes its input on
        return false;
    }
    if (!Instantiate(width, height, depthCode)) return false;
    for (int i = 0; i < m_Parm.GetSize(); i++) m_Instance.SetParam(i, m_Parm[static_cast<size_t>(i)].m_Value);
    if (!clip.empty()) SetClipPath(clip.c_str());
    return RebuildHelpers();
}

bool CFFPluginEx::RebuildHelpers()
{
    if (m_ThreadCount < 2 || SetHelperCount(m_ThreadCount)) return true;
    m_ThreadCount = 1;  // as after a failed thread count change; the error is reported
    return false;
}

// Commands ---------------------------------------------------------------------

// A command left in the ring by a thread that was parked before it got to it
// is done first, so the changes keep the order in which they were made.
bool CFFPluginEx::Send(const tagFF_COMMAND& cmd)
{
    if (IsRunning()) return m_Ring->Post(cmd);
    PerformPending();
    Perform(cmd);
    return true;
}

bool CFFPluginEx::Edit(const tagFF_COMMAND& cmd)
{
    FFEngine().OnModify();
    return Send(cmd);
}

// A parked thread's request is answered at once on this thread.
bool CFFPluginEx::Request(int opcode)
{
    CRequestGate& requests = FFEngine().GetRequests();
    const uint32_t request = requests.Open(1);
    if (Send(Command(opcode, 0, 0, request))) requests.Wait(static_cast<uint32_t>(m_Engine->GetFrameTimeout()));
    return requests.Close();
}

// With the thread parked, the caller is the ring's only consumer.
void CFFPluginEx::PerformPending()
{
    tagFF_COMMAND cmd;
    while (m_Ring->Take(cmd)) Perform(cmd);
}

bool CFFPluginEx::Answer(uint32_t request)
{
    return FFEngine().GetRequests().Give(request, [] {});
}

// Engine settings (master speed, frame rate) travel inside the commands, so
// the stage thread never reads what the user-interface thread writes.
void CFFPluginEx::Perform(const tagFF_COMMAND& cmd)
{
    const int index = static_cast<int>(cmd.Index);
    switch (cmd.Opcode) {
    case CMD_SET_VALUE:
        m_Parm[static_cast<size_t>(index)].SetValue(Float(cmd.Value));
        SendParam(index, Float(cmd.Value));
        break;
    case CMD_SET_MOD_ENABLE: m_Parm[static_cast<size_t>(index)].SetModEnable((cmd.Value & 0xFF) != 0); break;
    case CMD_SET_MOD_WAVE: m_Parm[static_cast<size_t>(index)].m_Osc.m_Waveform = static_cast<int32_t>(cmd.Value); break;
    case CMD_SET_MOD_FREQ: m_Parm[static_cast<size_t>(index)].SetModFreq(Float(cmd.Value), Float(cmd.Extra)); break;
    case CMD_SET_MOD_PULSE_WIDTH: m_Parm[static_cast<size_t>(index)].m_Osc.m_PulseWidth = Float(cmd.Value); break;
    case CMD_SET_MOD_RANGE: m_Parm[static_cast<size_t>(index)].SetModRange(Float(cmd.Value), Float(cmd.Extra)); break;
    case CMD_SET_MOD_PHASE: m_Parm[static_cast<size_t>(index)].SetModPhase(Float(cmd.Value)); break;
    case CMD_APPLY_MASTER_SPEED:
        for (CFFParm& p : m_Parm) p.ApplyMasterSpeed(Float(cmd.Value));
        break;
    case CMD_APPLY_FRAME_RATE:
        m_FrameRate = Float(cmd.Value);
        for (CFFParm& p : m_Parm) p.m_Osc.m_Rate = m_FrameRate;
        break;
    case CMD_SET_CLIP_PATH: AnswerSetClipPath(cmd.Extra); break;
    case CMD_GET_CLIP_PATH: AnswerGetClipPath(cmd.Extra); break;
    // Performed here, the pause finds the thread parked already.
    case CMD_PAUSE_AT_COMMAND:
    case CMD_SYNC_COMMANDS: Answer(cmd.Extra); break;
    case CMD_GET_MOD_VALUES:
        FFEngine().GetRequests().Give(cmd.Extra, [&] {
            GetModValues(cmd.Value, reinterpret_cast<CFFPlugInfo::tagFFPARM_INFO*>(cmd.Index));
        });
        break;
    default: break;
    }
}

void CFFPluginEx::SendParam(int index, float value) const
{
    if (IsCrashed()) return;
    const SetParameterStruct set{static_cast<uint32_t>(index), value};
    bool faulted = false;
    CFFInstance::SetParam(m_Library.GetName(), m_ThreadEntry, m_ThreadInstance, &set, &faulted);
    if (faulted) OnCrash();
}

bool CFFPluginEx::SetValue(int index, float value)
{
    return IsParm(index) && Edit(Command(CMD_SET_VALUE, index, Bits(value)));
}

bool CFFPluginEx::SetModEnable(int index, bool on)
{
    return IsParm(index) && Edit(Command(CMD_SET_MOD_ENABLE, index, on ? 1 : 0));
}

bool CFFPluginEx::SetModWave(int index, int waveform)
{
    return IsParm(index) && Edit(Command(CMD_SET_MOD_WAVE, index, static_cast<uint32_t>(waveform)));
}

bool CFFPluginEx::SetModFreq(int index, float hertz)
{
    return IsParm(index) &&
           Edit(Command(CMD_SET_MOD_FREQ, index, Bits(hertz), Bits(FFEngine().GetMasterSpeed())));
}

bool CFFPluginEx::SetModPulseWidth(int index, float width)
{
    return IsParm(index) && Edit(Command(CMD_SET_MOD_PULSE_WIDTH, index, Bits(width)));
}

bool CFFPluginEx::SetModRange(int index, float start, float end)
{
    return IsParm(index) && Edit(Command(CMD_SET_MOD_RANGE, index, Bits(start), Bits(end)));
}

bool CFFPluginEx::SetModPhase(int index, float phase)
{
    return IsParm(index) && Send(Command(CMD_SET_MOD_PHASE, index, Bits(phase)));
}

bool CFFPluginEx::ApplyMasterSpeed()
{
    return Send(Command(CMD_APPLY_MASTER_SPEED, 0, Bits(FFEngine().GetMasterSpeed())));
}

bool CFFPluginEx::ApplyFrameRate()
{
    return Send(Command(CMD_APPLY_FRAME_RATE, 0, Bits(FFEngine().GetFrameRate())));
}

// No request is open here, so no stage reads or writes the text meanwhile.
bool CFFPluginEx::SetClipPath(const char* path)
{
    if (!m_IsClipPlayer || !path) return false;
    m_ClipPathText = path;
    return Request(CMD_SET_CLIP_PATH) && m_ClipResult;
}

const char* CFFPluginEx::GetClipPath()
{
    if (!m_IsClipPlayer || !Request(CMD_GET_CLIP_PATH)) return nullptr;
    return m_ClipPathText.c_str();
}

// A request given up on before the stage got to it is not carried out.
void CFFPluginEx::AnswerSetClipPath(uint32_t request)
{
    CRequestGate& requests = FFEngine().GetRequests();
    std::string path;
    if (!requests.Take(request, [&] { path = m_ClipPathText; })) return;
    const bool ok = DoSetClipPath(path.c_str());
    requests.Give(request, [&] { m_ClipResult = ok; });
}

void CFFPluginEx::AnswerGetClipPath(uint32_t request)
{
    CRequestGate& requests = FFEngine().GetRequests();
    if (!requests.IsOpen(request)) return;
    std::string path = DoGetClipPath();
    requests.Give(request, [&] { m_ClipPathText = std::move(path); });
}

// Lent to a helper, the instance is not the stage side's to call: the clip
// path would not reach the plugin.
bool CFFPluginEx::DoSetClipPath(const char* path) const
{
    const SetParameterPathStruct set{CLIP_PATH_PARAM, 0, path};
    bool faulted = false;
    const bool ok = !IsCrashed() && m_ThreadEntry != &NullMain &&
                    CFFInstance::SetParam(m_Library.GetName(), m_ThreadEntry, m_ThreadInstance, &set, &faulted);
    if (faulted) OnCrash();
    return ok;
}

std::string CFFPluginEx::DoGetClipPath() const
{
    plugMainUnion result;
    result.uvalue = 0;
    if (m_ThreadEntry && !IsCrashed()) {
        const CPluginCallScope call(m_Library.GetName());
        result = m_ThreadEntry(FF_GETPARAMETER, CLIP_PATH_PARAM, m_ThreadInstance);
    }
    std::string text;
    SafeReadText(static_cast<const char*>(FF_ResultPointer(result)), kMaxClipPathLen, text);
    return text;
}

bool CFFPluginEx::PauseAtCommand()
{
    const bool wasRunning = IsRunning();
    if (!Request(CMD_PAUSE_AT_COMMAND)) return false;
    if (!wasRunning) return true;
    SetRetry(false);
    if (CWorkerThread::Run(false)) return true;
    ReportRunError(false);
    return false;
}

bool CFFPluginEx::SyncCommands()
{
    return Request(CMD_SYNC_COMMANDS);
}

bool CFFPluginEx::PostGetModValues(uint32_t frame, CFFPlugInfo::tagFFPARM_INFO* out, uint32_t request)
{
    return Send({CMD_GET_MOD_VALUES, reinterpret_cast<uintptr_t>(out), frame, request});
}

// The frame on screen was made lag oscillator steps ago: the frames made
// since, plus the step taken for the frame in the making, which a paused
// stage holds as well.
void CFFPluginEx::GetModValues(uint32_t frame, CFFPlugInfo::tagFFPARM_INFO* out) const
{
    double lag = 1;
    if (m_Engine->IsRunning())
        lag = static_cast<int32_t>(GetFrameCount() - frame) + 1 + (m_Engine->IsPaused() ? 1 : 0);
    for (int i = 0; i < m_Parm.GetSize(); i++) {
        const CFFParm& p = m_Parm[static_cast<size_t>(i)];
        if (!p.m_Modulating) continue;
        CFFParm shown;
        shown.m_Osc = p.m_Osc;
        shown.m_RangeStart = p.m_RangeStart;
        shown.m_RangeEnd = p.m_RangeEnd;
        shown.m_Osc.m_Time = std::max(0.0, p.m_Osc.m_Time - lag);
        shown.ModulatedValue();
        out[i].Value = shown.m_Value;
    }
}

void CFFPluginEx::RewindOscillators()
{
    if (!m_InGraph) return;  // a stage the graph walk left out made no frames
    const double made = static_cast<int32_t>(GetFrameCount() - m_Engine->GetRenderer()->GetFrameCount()) + 1;
    for (CFFParm& p : m_Parm)
        if (p.m_Modulating) p.m_Osc.m_Time -= made;
}

// Stored forms ---------------------------------------------------------------

bool CFFPluginEx::SetParmInfo(int index, const CFFPlugInfo::tagFFPARM_INFO& info)
{
    if (!IsParm(index)) return false;
    // A running thread that is behind is waited for, so that no part of the
    // record is lost to a full ring.
    if (IsRunning() && CCommandRing::CAPACITY - m_Ring->GetCount() <= kParmInfoCommands && !SyncCommands())
        return false;
    if (!SetModRange(index, info.RangeStart, info.RangeEnd) || !SetValue(index, info.Value) ||
        !SetModEnable(index, info.ModEnable != 0) || !SetModWave(index, info.ModWave) ||
        !SetModFreq(index, info.ModFreq) || !SetModPulseWidth(index, info.ModPulseWidth))
        return false;
    CFFParm& p = m_Parm[static_cast<size_t>(index)];
    std::copy(std::begin(info.Midi), std::end(info.Midi), p.m_Midi);
    return true;
}

bool CFFPluginEx::GetParmInfo(int index, CFFPlugInfo::tagFFPARM_INFO& info) const
{
    if (!IsParm(index)) return false;
    m_Parm[static_cast<size_t>(index)].GetInfo(info);
    return true;
}

bool CFFPluginEx::SetInfo(const CFFPlugInfo& info)
{
    m_Path = info.m_Path;
    SetBypass(info.m_Bypass);
    bool ok = true;
    if (m_IsClipPlayer && !info.m_ClipPath.empty()) {
        ok &= SetClipPath(info.m_ClipPath.c_str());
        // The clip player restores its first two parameters from these.
        if (!IsRunning())
            for (int i = 0; i < std::min(info.m_Parm.GetSize(), 2); i++)
                SendParam(CLIP_RESTORE_PARAM0 + i, info.m_Parm[static_cast<size_t>(i)].Value);
    }
    for (int i = 0; i < std::min(info.m_Parm.GetSize(), m_Parm.GetSize()); i++)
        ok &= SetParmInfo(i, info.m_Parm[static_cast<size_t>(i)]);
    ok &= SetThreadCount(info.m_Threads);
    m_BypassMidi = info.m_BypassMidi;
    return ok;
}

void CFFPluginEx::GetInfo(CFFPlugInfo& info)
{
    info.m_Path = m_Path;
    const char* clip = m_IsClipPlayer ? GetClipPath() : nullptr;
    info.m_ClipPath = clip ? clip : "";
    info.m_Bypass = GetBypass();
    info.m_Threads = m_ThreadCount;
    info.m_Isolate = m_Library.IsIsolated();
    info.m_Parm.SetSize(m_Parm.GetSize());
    for (int i = 0; i < m_Parm.GetSize(); i++) GetParmInfo(i, info.m_Parm[static_cast<size_t>(i)]);
    info.m_BypassMidi = m_BypassMidi;
}

std::vector<uint8_t> CFFPluginEx::ExportFlat()
{
    CFFPlugInfo info;
    GetInfo(info);
    return info.WriteFlat();
}

CFFPlugInfo CFFPluginEx::ImportFlat(const void* data, size_t size)
{
    return CFFPlugInfo::ReadFlat(data, size);
}

// Stage thread -------------------------------------------------------------------

void CFFPluginEx::OnThreadStart()
{
    SeedThreadRandom(FFEngine().GetRandUseTime(), FFEngine().GetRandSeed());
}

bool CFFPluginEx::Work()
{
    tagFF_COMMAND cmd;
    while (m_Ring->Take(cmd)) {
        // A pause given up on is not made: nobody would resume the thread.
        if (cmd.Opcode == CMD_PAUSE_AT_COMMAND) {
            if (Answer(cmd.Extra)) return WaitForResume();
            continue;
        }
        Perform(cmd);
    }
    // Once per frame, bypassed or not.
    for (int i = 0; i < m_Parm.GetSize(); i++) {
        CFFParm& p = m_Parm[static_cast<size_t>(i)];
        if (!p.m_Modulating) continue;
        p.ModulatedValue();
        SendParam(i, p.m_Value);
        p.m_Osc.m_Time += 1;
    }
    return FrameStep();
}

void CFFPluginEx::OnCrash() const
{
    if (m_Crashed.exchange(true)) return;
    FFEngine().OnPluginCrash(FormatStr(IDS_PLUGIN_CRASHED, m_PluginName, std::to_string(GetFrameCount() + 1)));
}

void CFFPluginEx::OnGivenUp()
{
    // The stage thread waits for the separate process, which is ended: the
    // thread then gets back, and the stage stays off.
    m_Library.KillIsolated();
    if (m_Crashed.exchange(true)) return;
    FFEngine().OnPluginCrash(FormatStr(IDS_PLUGIN_HUNG, m_PluginName, std::to_string(GetFrameCount() + 1)));
}

void CFFPluginEx::ProcessFrame(uint8_t* pixels, uint32_t order)
{
    ProcessInPlace(m_Instance, GetFrameTime(), pixels, order);
}

// Turned off, an effect leaves the frame as it came; a source, whose frame
// holds whatever it held last, gives black.
void CFFPluginEx::ProcessInPlace(const CFFInstance& instance, double time, uint8_t* pixels, uint32_t order)
{
    if (IsCrashed()) {
        if (m_IsSource) std::memset(pixels, 0, static_cast<size_t>(m_Engine->GetFrameSize()));
        return;
    }
    SendFrameInfo(instance, time, order);
    if (!instance.ProcessFrame(pixels)) OnCrash();
}

void CFFPluginEx::ProcessFrameCopy(uint8_t** inputs, uint8_t* output, uint32_t order)
{
    ProcessCopy(m_Instance, GetFrameTime(), inputs, output, order);
}

// Without an instance the stage passes its input on, and then it works in
// the engine's order.
uint8_t CFFPluginEx::GetPixelOrder() const
{
    return m_Instance.IsValid() && m_Library.IsRGBA() ? PIXEL_RGBA : PIXEL_BGRA;
}

void CFFPluginEx::SendFrameInfo(const CFFInstance& instance, double time, uint32_t order) const
{
    static_assert(ORDER_INPUT(1) == FF_ORDER_INPUT(1) && ORDER_OUTPUT == FF_ORDER_OUTPUT, "one meaning of the bits");
    if (m_Library.IsAdapted()) instance.SetFrameInfo(FrameInfoStruct{time, order, 0});
}

void CFFPluginEx::ProcessCopy(const CFFInstance& instance, double time, uint8_t** inputs, uint8_t* output,
                              uint32_t order) const
{
    // No instance for this format, or turned off: pass input 0 on.
    auto passOn = [&] { std::memcpy(output, inputs[0], static_cast<size_t>(m_Engine->GetFrameSize())); };
    if (!instance.IsValid() || IsCrashed()) return passOn();
    SendFrameInfo(instance, time, order);
    ProcessFrameCopyStruct copy{static_cast<uint32_t>(m_NumInputs), reinterpret_cast<void**>(inputs), output};
    if (instance.ProcessFrameCopy(copy)) return;
    OnCrash();
    passOn();
}

// Load balancing -------------------------------------------------------------------

bool CFFPluginEx::CreateHelperInstance(int index)
{
    // A clip player plays one clip on one timeline: helpers with instances
    // of their own would each need the clip and would play it out of step.
    if (m_IsClipPlayer) {
        ShowMessage(FormatStr(IDS_CLIP_PLAYER_ONE_THREAD, m_Name));
        return false;
    }
    auto state = std::make_unique<CHelperState>();
    if (index == 0) {
        // The stage's own parameter calls go nowhere while helper 0 has the
        // instance; every helper gets the values with its frames instead.
        state->m_Instance.Attach(m_Instance);
        m_ThreadEntry = &NullMain;
    } else {
        const CFFEngine& engine = FFEngine();
        WatchLibrary();
        if (!state->m_Instance.Instantiate(
                &m_Library, VideoInfo(engine.GetFrameWidth(), engine.GetFrameHeight(), engine.GetFFBitDepth()))) {
            if (m_Library.IsStuck()) return Fail(CEngine::FFERR_LOAD);
            m_Engine->OnError(CEngine::FFERR_INSTANTIATE, m_Name.c_str());
            return false;
        }
    }
    const int n = m_Parm.GetSize();
    state->m_ParmValue.SetSize(n);
    state->m_ParmSent.SetSize(n);
    for (int i = 0; i < n; i++) {
        const float v = m_Parm[static_cast<size_t>(i)].m_Value;
        state->m_ParmValue[static_cast<size_t>(i)] = state->m_ParmSent[static_cast<size_t>(i)] = v;
        if (index > 0) state->m_Instance.SetParam(i, v);
    }
    m_HelperState.Add(std::move(state));
    return true;
}

// Helpers go from the last to the first.
void CFFPluginEx::DestroyHelperInstance(int index)
{
    if (index == 0) {
        m_ThreadEntry = m_Instance.GetMain();
        m_ThreadInstance = m_Instance.GetInstance();
    }
    if (IsCrashed() && index < m_HelperState.GetSize()) m_HelperState[static_cast<size_t>(index)]->m_Instance.Clear();
    m_HelperState.SetSize(index);
}

void CFFPluginEx::OnHandToHelper(int index)
{
    CHelperState& h = *m_HelperState[static_cast<size_t>(index)];
    for (int i = 0; i < m_Parm.GetSize(); i++) h.m_ParmValue[static_cast<size_t>(i)] = m_Parm[static_cast<size_t>(i)].m_Value;
    h.m_Time = GetFrameTime();  // every helper's instance sees the stage's time
}

void CFFPluginEx::BeforeHelperFrame(int index)
{
    CHelperState& h = *m_HelperState[static_cast<size_t>(index)];
    for (int i = 0; i < h.m_ParmValue.GetSize(); i++) {
        const float v = h.m_ParmValue[static_cast<size_t>(i)];
        float& sent = h.m_ParmSent[static_cast<size_t>(i)];
        if (v == sent) continue;
        h.m_Instance.SetParam(i, v);
        sent = v;
    }
}

void CFFPluginEx::HelperProcessFrame(int index, uint8_t* pixels, uint32_t order)
{
    const CHelperState& h = *m_HelperState[static_cast<size_t>(index)];
    ProcessInPlace(h.m_Instance, h.m_Time, pixels, order);
}

void CFFPluginEx::HelperProcessFrameCopy(int index, uint8_t** inputs, uint8_t* output, uint32_t order)
{
    const CHelperState& h = *m_HelperState[static_cast<size_t>(index)];
    ProcessCopy(h.m_Instance, h.m_Time, inputs, output, order);
}

plugMainUnion CFFPluginEx::NullMain(uint32_t, uintptr_t, uintptr_t)
{
    plugMainUnion r;
    r.uvalue = 0;
    return r;
}
