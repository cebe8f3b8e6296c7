#include "freeframe/FFPlugin.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "freeframe/Frei0rAdapter.h"
#include "platform/FaultGuard.h"
#include "platform/MessageHook.h"
#include "platform/PluginCall.h"
#include "platform/SafeRead.h"
#include "platform/StringTable.h"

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

std::string Printf(const char* format, ...)
{
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, copy);
    va_end(copy);
    return s;
}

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

}  // namespace

std::string CFFPlugin::FieldText(const char* field, size_t size)
{
    std::string s(field, strnlen(field, size));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

bool CFFPlugin::Load(const std::string& path)
{
    Free();
    m_LoadError.clear();
    m_Name = path;
    // A name without a slash would be searched for on the system's library path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    {
        const CPluginCallScope call(GetName());  // the library's constructors run now
        m_hModule = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    CPluginCallScope::WatchExit();
    InstallFaultGuard();
    if (!m_hModule) {
        m_LoadError = LoaderError(file);
        // The loader says "No such file" for a library of another processor.
        const uint16_t machine = ElfMachine(file);
        if (machine && machine != ElfMachine("/proc/self/exe")) m_LoadError = LoadStr(IDS_FF_LOAD_OTHER_MACHINE);
        return false;
    }
    dlerror();
    auto main = reinterpret_cast<FF_Main_FuncPtr>(dlsym(m_hModule, "plugMain"));
    const std::string noMain = main ? "" : LoaderError(file);
    // A frei0r library gets an entry point of the host's own.
    const bool adapted = !main;
    if (adapted) main = CFrei0rAdapter::Bind(m_hModule);
    if (!main) {
        m_LoadError = dlsym(m_hModule, "f0r_init") ? LoadStr(IDS_FF_LOAD_FREI0R_INCOMPLETE) : noMain;
        return false;
    }
    // Only an initialised library keeps its entry point, so a failed one is
    // never deinitialised.
    plugMainUnion init;
    {
        const CPluginCallScope call(GetName());
        init = main(FF_INITIALISE, 0, 0);
    }
    if (!FF_ResultIsSuccess(init)) {
        CFrei0rAdapter::Unbind(main);
        m_LoadError = LoadStr(IDS_FF_LOAD_INIT_FAILED);
        return false;
    }
    m_pMain = main;
    m_IsAdapted = adapted;
    return true;
}

bool CFFPlugin::Free()
{
    const CPluginCallScope call(GetName());  // deinitialise and the library's destructors
    if (m_pMain) {
        m_pMain(FF_DEINITIALISE, 0, 0);
        CFrei0rAdapter::Unbind(m_pMain);
        m_pMain = nullptr;
        m_IsAdapted = false;
    }
    if (!m_hModule) return false;
    dlclose(m_hModule);
    m_hModule = nullptr;
    return true;
}

plugMainUnion CFFPlugin::Call(uint32_t code, uintptr_t arg) const
{
    if (!m_pMain) {
        plugMainUnion fail;
        fail.uvalue = FF_FAIL;
        return fail;
    }
    const CPluginCallScope call(GetName());
    return m_pMain(code, arg, 0);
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

bool CFFPlugin::GetProperties(const std::string& path, std::string& text, std::string& caption)
{
    CFFPlugin lib;
    if (!lib.Load(path)) {
        ShowMessage(FormatStr(IDS_FF_ERR_LOADING_PLUGIN, path) + " " + lib.GetLoadError());
        return false;
    }
    text = lib.GetPropertiesText();
    std::string name;
    lib.GetPluginName(name);
    caption = name + " " + LoadStr(IDS_PROPERTIES);
    return true;
}
