#include "freeframe/FFPlugin.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "freeframe/Frei0rAdapter.h"
#include "freeframe/IsolatedLibrary.h"
#include "platform/FaultGuard.h"
#include "platform/MessageHook.h"
#include "platform/PluginCall.h"
#include "platform/SafeRead.h"
#include "platform/StringTable.h"
#include "platform/WatchedCall.h"
#include "platform/ZeroAlloc.h"

namespace {

// No description or about text is longer.
constexpr size_t kMaxRecordText = 65536;

// Pointers inside plugin records follow the rule for pointer results: 0, or
// low 32 bits of all ones, mean none. An unreadable text is none either.
std::optional<std::string> RecordText(const char* p)
{
    std::string text;
    if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) == FF_FAIL || !SafeReadText(p, kMaxRecordText, text))
        return std::nullopt;
    return text;
}

// Formats in two passes: the first only measures, the second writes into a string of that size. A
// formatting error gives an empty string.
std::string Printf(const char* format, ...)
{
    va_list args, copy;
    va_start(args, format);
    // The measuring pass uses up args, so the second pass needs its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own closing zero.
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, copy);
    va_end(copy);
    return s;
}

// One line of the properties text: the capability to ask for, its label and how to show the
// answer.
struct CCapRow {
    uint32_t Cap;
    int Label;
    const int* Names;  // value names by value, or null for a number
    int NameCount;
};

const int kNoYes[] = {IDS_FF_PROP_NO, IDS_FF_PROP_YES};
const int kCopyPref[] = {IDS_FF_PROP_PREF_NONE, IDS_FF_PROP_PREF_IN_PLACE, IDS_FF_PROP_PREF_COPY,
                         IDS_FF_PROP_PREF_BOTH};

const CCapRow kCapRows[] = {
    {FF_CAP_16BITVIDEO, IDS_FF_PROP_16BIT, kNoYes, 2},
    {FF_CAP_24BITVIDEO, IDS_FF_PROP_24BIT, kNoYes, 2},
    {FF_CAP_32BITVIDEO, IDS_FF_PROP_32BIT, kNoYes, 2},
    {FF_CAP_PROCESSFRAMECOPY, IDS_FF_PROP_PROCESS_COPY, kNoYes, 2},
    {FF_CAP_MINIMUMINPUTFRAMES, IDS_FF_PROP_MIN_FRAMES, nullptr, 0},
    {FF_CAP_MAXIMUMINPUTFRAMES, IDS_FF_PROP_MAX_FRAMES, nullptr, 0},
    {FF_CAP_COPYORINPLACE, IDS_FF_PROP_COPY_OR_IN_PLACE, kCopyPref, 4},
};

// The loader's last error in one line, without the library's own path in
// front (the message names it already); a missing dependency keeps its name.
std::string LoaderError(const std::string& file)
{
    const char* e = dlerror();
    std::string text = e ? e : "";
    if (text.starts_with(file + ": ")) text.erase(0, file.size() + 2);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The processor an ELF file of this program's word size is built for (its
// e_machine), or 0 for any other file: the loader names a wrong word size
// itself.
uint16_t ElfMachine(const std::string& file)
{
    unsigned char head[20] = {};
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return 0;
    const bool whole = std::fread(head, 1, sizeof head, f) == sizeof head;
    std::fclose(f);
    const unsigned char wordSize = sizeof(void*) == 8 ? 2 : 1;  // EI_CLASS: ELFCLASS64, ELFCLASS32
    if (!whole || std::memcmp(head, "\x7f" "ELF", 4) != 0 || head[4] != wordSize) return 0;
    // e_machine is in the file's own byte order (EI_DATA 1: little endian).
    return head[5] == 1 ? uint16_t(head[18] | head[19] << 8) : uint16_t(head[18] << 8 | head[19]);
}

// A name without a slash would be searched for on the system's library path.
std::string LibraryFile(const std::string& path)
{
    return path.find('/') == std::string::npos ? "./" + path : path;
}

// The calls as they travel to the loader thread (WatchedCall.h): by copy,
// with everything the plugin reads inside, so that a call given up on
// touches only memory that stays with its thread.
struct COpenCall {
    void* Module;
    char Error[512];  // the loader's words when it failed
};

struct CCloseCall {
    void* Module;
};

struct CMainCall {
    FF_Main_FuncPtr Main;
    uint32_t Code;
    uintptr_t Arg;
    uintptr_t Instance;
    bool PassVideo;  // instantiate: the argument is Video
    bool Guarded;    // a fault is caught and sets Faulted
    VideoInfoStruct Video;
    plugMainUnion Result;
    bool Faulted;
};

CMainCall MainCall(FF_Main_FuncPtr main, uint32_t code, uintptr_t arg = 0, uintptr_t instance = 0)
{
    CMainCall c{main, code, arg, instance, false, false, {}, {}, false};
    c.Result.uvalue = FF_FAIL;
    return c;
}

// The library's constructors run here. The loader's error text is its
// thread's own, so it is taken here too.
void Open(COpenCall& c)
{
    const std::string file = LibraryFile(CPluginCallScope::Current());
    c.Module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!c.Module) std::snprintf(c.Error, sizeof c.Error, "%s", LoaderError(file).c_str());
}

void Close(CCloseCall& c)
{
    dlclose(c.Module);
}

void CallMain(void* context)
{
    auto& c = *static_cast<CMainCall*>(context);
    c.Result = c.Main(c.Code, c.PassVideo ? reinterpret_cast<uintptr_t>(&c.Video) : c.Arg, c.Instance);
}

void MakeMainCall(CMainCall& c)
{
    if (c.PassVideo) {
        // Members a plugin forgets to set read as 0, in every program and run.
        const CZeroAllocScope zeroed;
        return CallMain(&c);
    }
    if (!c.Guarded) return CallMain(&c);
    CPluginFault fault;
    c.Faulted = !RunGuarded(CallMain, &c, fault);
}

// A library whose constructors or destructors hang holds the system loader
// for good, since the loader runs them under its lock: no library can be
// loaded or unloaded after it, and exit, which unloads them all, would wait
// for ever. The name of that library, once it happens; never freed.
std::atomic<const std::string*> g_LoaderHeldBy{nullptr};

// Ends the process with exit's status where exit would start to wait for the
// loader: the loader's own exit handler was registered first, so it runs
// after this one. An exit from plugin code is left to its own watch.
void EndBeforeUnloading(int status, void*)
{
    if (CPluginCallScope::Current()) return;
    std::fflush(nullptr);
    _exit(status);
}

void HoldLoader(const std::string& library)
{
    const std::string* none = nullptr;
    auto* name = new std::string(library);
    if (g_LoaderHeldBy.compare_exchange_strong(none, name, std::memory_order_acq_rel))
        on_exit(EndBeforeUnloading, nullptr);
    else
        delete name;
}

const std::string* LoaderHeldBy()
{
    return g_LoaderHeldBy.load(std::memory_order_acquire);
}

// As the vetting's probe names the calls.
const char* CallName(uint32_t code)
{
    static const char* const kNames[] = {
        "getInfo",          "initialise",       "deInitialise",        "processFrame",
        "getNumParameters", "getParameterName", "getParameterDefault", "getParameterDisplay",
        "setParameter",     "getParameter",     "getPluginCaps",       "instantiate",
        "deInstantiate",    "getExtendedInfo",  "processFrameCopy",    "getParameterType"};
    return code < std::size(kNames) ? kNames[code] : "plugMain";
}

}  // namespace

template <class T, void (*Fn)(T&)>
bool CFFPlugin::Watch(const char* name, T& context) const
{
    const char* step = name;
    if (RunWatched<T, Fn>(GetName(), name, context, m_TimeLimit, step)) return true;
    m_StuckIn = step;
    KillIsolated();
    return false;
}

CFFPlugin::CFFPlugin() = default;

CFFPlugin::~CFFPlugin()
{
    Free();
}

void CFFPlugin::KillIsolated() const
{
    if (m_Isolated) m_Isolated->Kill();
}

pid_t CFFPlugin::GetIsolatedPid() const
{
    return m_Isolated ? m_Isolated->GetPid() : 0;
}

void CFFPlugin::Abandon()
{
    KillIsolated();
    m_hModule = nullptr;
    m_pMain = nullptr;
    m_IsAdapted = false;
    m_IsRGBA = false;
}

// The host process loads and initialises the library; its loader, its
// faults and its hangs are its own.
bool CFFPlugin::LoadIsolated(const std::string& path)
{
    m_Isolated = std::make_unique<CIsolatedLibrary>();
    if (!m_Isolated->Start(path, m_TimeLimit, m_LoadError)) {
        m_Isolated.reset();
        return false;
    }
    m_pMain = m_Isolated->GetMain();
    m_IsAdapted = m_Isolated->IsAdapted();
    m_IsRGBA = m_Isolated->IsRGBA();
    return true;
}

std::string CFFPlugin::GetLoadError() const
{
    if (m_StuckIn) return FormatStr(IDS_FF_LOAD_HUNG, m_StuckIn, std::to_string(m_TimeLimit));
    return m_LoadError;
}

std::string CFFPlugin::FieldText(const char* field, size_t size)
{
    // The field may be filled to its end without a zero, so the search stops at size: a 16-byte
    // name may use all 16.
    std::string s(field, strnlen(field, size));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

bool CFFPlugin::Load(const std::string& path)
{
    Free();
    m_LoadError.clear();
    m_StuckIn = nullptr;
    m_Name = path;
    if (m_Isolate) return LoadIsolated(path);
    if (const std::string* held = LoaderHeldBy()) {
        m_LoadError = FormatStr(IDS_FF_LOAD_LOADER_HELD, *held);
        return false;
    }
    COpenCall open{};
    const bool opened = Watch<COpenCall, Open>("loading", open);
    CPluginCallScope::WatchExit();
    InstallFaultGuard();
    if (!opened) {
        HoldLoader(path);
        return false;
    }
    m_hModule = open.Module;
    if (!m_hModule) {
        m_LoadError = open.Error;
        // The loader says "No such file" for a library of another processor.
        const std::string file = LibraryFile(path);
        const uint16_t machine = ElfMachine(file);
        if (machine && machine != ElfMachine("/proc/self/exe")) m_LoadError = LoadStr(IDS_FF_LOAD_OTHER_MACHINE);
        return false;
    }
    dlerror();
    auto main = reinterpret_cast<FF_Main_FuncPtr>(dlsym(m_hModule, "plugMain"));
    const std::string noMain = main ? "" : LoaderError(LibraryFile(path));
    // A frei0r library gets an entry point of the host's own.
    const bool adapted = !main;
    if (adapted) main = CFrei0rAdapter::Bind(m_hModule);
    if (!main) {
        m_LoadError = dlsym(m_hModule, "f0r_init") ? LoadStr(IDS_FF_LOAD_FREI0R_INCOMPLETE) : noMain;
        return false;
    }
    return Initialise(main, adapted);
}

// Only an initialised library keeps its entry point, so a failed one is
// never deinitialised. A stuck one keeps its adapter, which its thread is in.
bool CFFPlugin::Initialise(FF_Main_FuncPtr main, bool adapted)
{
    CMainCall init = MainCall(main, FF_INITIALISE);
    if (!Watch<CMainCall, MakeMainCall>("initialise", init)) return false;
    if (!FF_ResultIsSuccess(init.Result)) {
        m_LoadError = adapted ? CFrei0rAdapter::GetInitError(main) : "";
        if (m_LoadError.empty()) m_LoadError = LoadStr(IDS_FF_LOAD_INIT_FAILED);
        CFrei0rAdapter::Unbind(main);
        return false;
    }
    m_pMain = main;
    m_IsAdapted = adapted;
    m_IsRGBA = adapted && FF_ResultWord(Call(FF_GETPLUGINCAPS, FF_CAP_RGBA)) == FF_SUPPORTED;
    return true;
}

bool CFFPlugin::Free()
{
    if (m_Isolated) {  // the host deinitialises and unloads as it ends
        // A thread stuck in a call still uses it: the host is ended and the
        // object let go, as a stuck library is.
        if (m_StuckIn)
            (void)m_Isolated.release();  // already ended by the watch that found it stuck
        else
            m_Isolated.reset();
        Abandon();
        return true;
    }
    if (m_pMain && !m_StuckIn) {
        CMainCall deinit = MainCall(m_pMain, FF_DEINITIALISE);
        if (Watch<CMainCall, MakeMainCall>("deInitialise", deinit)) {
            CFrei0rAdapter::Unbind(m_pMain);
            m_pMain = nullptr;
            m_IsAdapted = false;
            m_IsRGBA = false;
        }
    }
    if (m_StuckIn) {  // a thread is inside its code: the library is only forgotten
        const bool loaded = m_hModule != nullptr;
        Abandon();
        return loaded;
    }
    if (!m_hModule) return false;
    CCloseCall close{m_hModule};
    m_hModule = nullptr;
    // The library's destructors run now, unless the loader is held.
    if (!LoaderHeldBy() && !Watch<CCloseCall, Close>("unloading", close)) HoldLoader(m_Name);
    return true;
}

plugMainUnion CFFPlugin::Call(uint32_t code, uintptr_t arg) const
{
    CMainCall c = MainCall(m_pMain, code, arg);
    if (m_pMain && !m_StuckIn) Watch<CMainCall, MakeMainCall>(CallName(code), c);
    return c.Result;
}

uintptr_t CFFPlugin::NewInstance(const VideoInfoStruct& video) const
{
    CMainCall c = MainCall(m_pMain, FF_INSTANTIATE);
    c.PassVideo = true;
    c.Video = video;
    c.Result.uvalue = 0;
    if (!m_pMain || m_StuckIn || !Watch<CMainCall, MakeMainCall>("instantiate", c)) return 0;
    return FF_ResultInstance(c.Result);
}

// While the loader is held the instance is let go: a guarded call on a
// loader thread that has made none before would wait for the loader too
// (RunGuarded's first call on a thread registers a thread_local destructor).
bool CFFPlugin::EndInstance(uintptr_t instance) const
{
    CMainCall c = MainCall(m_pMain, FF_DEINSTANTIATE, 0, instance);
    c.Guarded = true;
    return m_pMain && !m_StuckIn && !LoaderHeldBy() && Watch<CMainCall, MakeMainCall>("deInstantiate", c) &&
           !c.Faulted && !FF_ResultIsFail(c.Result);
}

bool CFFPlugin::InfoRecord(PlugInfoStruct& info) const
{
    return SafeRead(&info, FF_ResultPointer(Call(FF_GETINFO)), sizeof info);
}

bool CFFPlugin::GetInfo(PlugInfoStruct& info) const
{
    return InfoRecord(info);
}

bool CFFPlugin::GetPluginName(std::string& name) const
{
    PlugInfoStruct info;
    if (!InfoRecord(info)) return false;
    name = FieldText(info.PluginName, sizeof info.PluginName);
    return true;
}

bool CFFPlugin::GetUniqueID(std::string& id) const
{
    PlugInfoStruct info;
    if (!InfoRecord(info)) return false;
    id = FieldText(info.PluginUniqueID, sizeof info.PluginUniqueID);
    return true;
}

// A count of FF_FAIL (or any other negative number) is no parameters.
int CFFPlugin::GetNumParameters() const
{
    return std::max(static_cast<int>(FF_ResultWord(Call(FF_GETNUMPARAMETERS))), 0);
}

bool CFFPlugin::GetParamName(int index, std::string& name) const
{
    char field[16];
    if (!SafeRead(field, FF_ResultPointer(Call(FF_GETPARAMETERNAME, static_cast<uintptr_t>(index))), sizeof field))
        return false;
    name = FieldText(field, sizeof field);
    return true;
}

float CFFPlugin::GetParamDefault(int index) const
{
    return FF_ResultFloat(Call(FF_GETPARAMETERDEFAULT, static_cast<uintptr_t>(index)));
}

// The raw answer, which can be FF_FAIL; callers must tell that apart from a real value.
uint32_t CFFPlugin::GetPluginCaps(int number) const
{
    return FF_ResultWord(Call(FF_GETPLUGINCAPS, static_cast<uintptr_t>(number)));
}

bool CFFPlugin::GetExtendedInfo(PlugExtendedInfoStruct& info) const
{
    return SafeRead(&info, FF_ResultPointer(Call(FF_GETEXTENDEDINFO)), sizeof info);
}

bool CFFPlugin::GetPath(std::string& path) const
{
    path.clear();
    if (!m_pMain) return true;
    if (m_Isolated) {
        path = m_Name;
        return true;
    }
    link_map* map = nullptr;
    if (dlinfo(m_hModule, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    path = map->l_name;
    return !path.empty();
}

std::string CFFPlugin::GetPropertiesText() const
{
    PlugInfoStruct info{};
    GetInfo(info);  // zeros when the plugin gives none
    PlugExtendedInfoStruct ext{};
    GetExtendedInfo(ext);
    const std::string name = FieldText(info.PluginName, sizeof info.PluginName);
    const std::string id = FieldText(info.PluginUniqueID, sizeof info.PluginUniqueID);
    std::string text = Printf(LoadStr(IDS_FF_PROP_INFO), name.c_str(), id.c_str(),
                              info.APIMajorVersion + info.APIMinorVersion / 1000.0,
                              ext.PluginMajorVersion + ext.PluginMinorVersion / 1000.0,
                              LoadStr(info.PluginType & 1 ? IDS_FF_PROP_SOURCE : IDS_FF_PROP_EFFECT));
    if (const auto s = RecordText(ext.Description)) text += Printf(LoadStr(IDS_FF_PROP_DESCRIPTION), s->c_str());
    if (const auto s = RecordText(ext.About)) text += Printf(LoadStr(IDS_FF_PROP_ABOUT), s->c_str());
    for (const CCapRow& row : kCapRows) {
        const auto value = static_cast<int32_t>(GetPluginCaps(static_cast<int>(row.Cap)));
        if (value < 0) continue;
        if (row.Names)
            text += Printf("\n%s:\t%s", LoadStr(row.Label), LoadStr(row.Names[std::min(value, row.NameCount - 1)]));
        else
            text += Printf("\n%s:\t%d", LoadStr(row.Label), value);
    }
    return text;
}

bool CFFPlugin::GetProperties(const std::string& path, std::string& text, std::string& caption, uint32_t timeLimitMs)
{
    CFFPlugin lib;
    lib.SetTimeLimit(timeLimitMs);
    std::string name;
    const bool loaded = lib.Load(path);
    if (loaded) {
        text = lib.GetPropertiesText();
        lib.GetPluginName(name);
    }
    if (!loaded || lib.IsStuck()) {
        ShowMessage(FormatStr(IDS_FF_ERR_LOADING_PLUGIN, path) + " " + lib.GetLoadError());
        return false;
    }
    caption = name + " " + LoadStr(IDS_PROPERTIES);
    return true;
}
