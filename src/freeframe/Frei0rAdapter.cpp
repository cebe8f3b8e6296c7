#include "freeframe/Frei0rAdapter.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/Frame.h"
#include "freeframe/FFPlugin.h"
#include "platform/SafeRead.h"
#include "platform/StringTable.h"
#include "platform/WatchedCall.h"
#include "platform/ZeroAlloc.h"

namespace {

// Width and height of the instance that reads the parameter defaults, which
// frei0r only gives through an instance.
constexpr unsigned kProbeSize = 64;
// frei0r's frame-size rule.
constexpr uint32_t kSizeStep = 8;
constexpr uint32_t kMaxSize = 2048;
// frei0r's frame alignment. Sizes are multiples of 8 pixels, so every frame of
// a buffer with whole frames and guard room stays on the boundary.
constexpr uintptr_t kFrameAlign = 16;
constexpr size_t kGuardPixels = 256;
// No name or explanation is longer.
constexpr size_t kMaxText = 65536;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kFrameAlign, "buffers start on frei0r's boundary");

std::mutex g_SlotLock;  // binding and unbinding only; calls read their slot without it
std::array<std::atomic<CFrei0rAdapter*>, CFrei0rAdapter::kMaxLibraries> g_Slot{};

template <size_t N>
plugMainUnion SlotMain(uint32_t code, uintptr_t arg, uintptr_t instance)
{
    return g_Slot[N].load(std::memory_order_acquire)->Main(code, arg, instance);
}

template <size_t... N>
constexpr std::array<FF_Main_FuncPtr, sizeof...(N)> MakeEntries(std::index_sequence<N...>)
{
    return {&SlotMain<N>...};
}
constexpr auto kEntries = MakeEntries(std::make_index_sequence<CFrei0rAdapter::kMaxLibraries>());

plugMainUnion Word(uint32_t value)
{
    plugMainUnion r;
    r.uvalue = value;
    return r;
}
plugMainUnion Pointer(const void* p)
{
    plugMainUnion r;
    r.uvalue = reinterpret_cast<uintptr_t>(p);
    return r;
}
plugMainUnion Float(float value)
{
    plugMainUnion r;
    r.uvalue = 0;
    r.fvalue = value;
    return r;
}
const plugMainUnion kFail = Word(FF_FAIL);
const plugMainUnion kSuccess = Word(FF_SUCCESS);

void CopyName(char (&field)[16], const std::string& name)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), std::min(name.size(), sizeof field));
}

// frei0r names plugins by text only; a stable hash of the name stands in for
// the FreeFrame unique ID. Lower-case letters and digits cannot meet the
// upper-case IDs that the host treats specially.
void MakeUniqueID(char (&id)[4], const char* name)
{
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; p++) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (char& c : id) {
        c = kDigits[h % 36];
        h /= 36;
    }
}

bool IsMixer(int type) { return type == F0R_PLUGIN_TYPE_MIXER2 || type == F0R_PLUGIN_TYPE_MIXER3; }

// A text the plugin hands over; false when it cannot be read. Null is an
// empty text where one is not required.
bool ReadText(const char* p, bool required, std::string& text)
{
    text.clear();
    return (!p && !required) || SafeReadText(p, kMaxText, text);
}

}  // namespace

// One plugin instance with the FreeFrame values of its parameters and frames
// of its own where ours will not do as they are: frei0r wants its frames on a
// 16-byte boundary, and an RGBA8888 plugin wants red and blue swapped.
class CFrei0rAdapter::CInstance {
public:
    CInstance(const CFrei0rAdapter& library, f0r_instance_t instance, const VideoInfoStruct& video)
        : m_Lib(library), m_Instance(instance), m_Pixels(size_t(video.FrameWidth) * video.FrameHeight),
          m_Inputs(static_cast<int>(library.GetCaps(FF_CAP_MAXIMUMINPUTFRAMES))),
          m_RedBlue(library.m_Frei0rInfo.color_model == F0R_COLOR_MODEL_RGBA8888), m_Value(library.m_Param.size()),
          m_Buf(new uint32_t[(m_Inputs + 1) * Stride()])
    {
        // Some plugins work out their state only when a value is set (curves
        // loops for ever in its first update otherwise), so every instance
        // gets its values set once, as other frei0r hosts do.
        library.ReadValues(instance, m_Value.data());
        MarkWatchedStep("f0r_set_param_value");
        for (const CParam& p : library.m_Param) library.SetValue(instance, m_Value.data(), p);
    }
    ~CInstance() { m_Lib.m_F.Destruct(m_Instance); }
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    bool SetParam(const SetParameterStruct& set)
    {
        if (set.ParameterNumber >= m_Value.size()) return false;
        m_Value[set.ParameterNumber] = set.NewParameterValue;
        m_Lib.SetValue(m_Instance, m_Value.data(), m_Lib.m_Param[set.ParameterNumber]);
        return true;
    }

    // The host's time and pixel orders for the next frames.
    void SetFrameInfo(const FrameInfoStruct& info)
    {
        m_Time = info.Time;
        m_Orders = info.PixelOrders;
    }

    // inputs holds as many frames as the plugin takes. Each frame is copied
    // at most once, and the red-blue swap rides on that copy where there is one.
    void Process(void* const* inputs, void* output)
    {
        const uint32_t* in[3] = {};
        for (int i = 0; i < m_Inputs; i++) {
            in[i] = static_cast<const uint32_t*>(inputs[i]);
            const bool swap = m_RedBlue != ((m_Orders & FF_ORDER_INPUT(i)) != 0);
            if (swap || !IsAligned(in[i])) {
                uint32_t* buf = Buffer(i);
                if (swap)
                    SwapRedBlue(in[i], buf, m_Pixels);
                else
                    std::memcpy(buf, in[i], m_Pixels * 4);
                in[i] = buf;
            }
        }
        auto* out = static_cast<uint32_t*>(output);
        uint32_t* target = IsAligned(out) ? out : Buffer(m_Inputs);
        // A host that sends no time gets kFrameRate frames a second.
        const double time = m_Time;
        m_Time += 1 / kFrameRate;
        const CFuncs& f = m_Lib.m_F;
        if (f.Update && m_Inputs <= 1)
            f.Update(m_Instance, time, in[0], target);
        else
            f.Update2(m_Instance, time, in[0], in[1], in[2], target);
        if (m_RedBlue != ((m_Orders & FF_ORDER_OUTPUT) != 0))
            SwapRedBlue(target, out, m_Pixels);
        else if (target != out)
            std::memcpy(out, target, m_Pixels * 4);
    }

private:
    static bool IsAligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % kFrameAlign == 0; }
    // Our frames have guard room after the pixels; so have these.
    size_t Stride() const { return m_Pixels + kGuardPixels; }
    uint32_t* Buffer(int i) { return m_Buf.get() + size_t(i) * Stride(); }

    const CFrei0rAdapter& m_Lib;
    f0r_instance_t m_Instance;
    size_t m_Pixels;
    int m_Inputs;
    bool m_RedBlue;
    double m_Time = 0;
    uint32_t m_Orders = 0;  // FF_ORDER_* of the next frames
    CArrayEx<float> m_Value;
    // One frame per input, then the output. Left uninitialised, so that the
    // memory of buffers a stage never needs (frames already aligned and in
    // the plugin's order) is never touched.
    std::unique_ptr<uint32_t[]> m_Buf;
};

FF_Main_FuncPtr CFrei0rAdapter::Bind(void* module)
{
    auto sym = [module](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(module, name));
        return fn != nullptr;
    };
    CFuncs f{};
    const bool required = sym(f.Init, "f0r_init") & sym(f.Deinit, "f0r_deinit") &
                          sym(f.GetPluginInfo, "f0r_get_plugin_info") & sym(f.GetParamInfo, "f0r_get_param_info") &
                          sym(f.Construct, "f0r_construct") & sym(f.Destruct, "f0r_destruct") &
                          sym(f.SetParamValue, "f0r_set_param_value") & sym(f.GetParamValue, "f0r_get_param_value");
    const bool update = sym(f.Update, "f0r_update") | sym(f.Update2, "f0r_update2");
    if (!required || !update) return nullptr;
    std::lock_guard<std::mutex> lock(g_SlotLock);
    for (size_t i = 0; i < g_Slot.size(); i++) {
        if (g_Slot[i].load(std::memory_order_relaxed)) continue;
        g_Slot[i].store(new CFrei0rAdapter(f), std::memory_order_release);
        return kEntries[i];
    }
    return nullptr;
}

void CFrei0rAdapter::Unbind(FF_Main_FuncPtr main)
{
    std::lock_guard<std::mutex> lock(g_SlotLock);
    for (size_t i = 0; i < kEntries.size(); i++)
        if (kEntries[i] == main) delete g_Slot[i].exchange(nullptr, std::memory_order_acq_rel);
}

std::string CFrei0rAdapter::GetInitError(FF_Main_FuncPtr main)
{
    std::lock_guard<std::mutex> lock(g_SlotLock);
    for (size_t i = 0; i < kEntries.size(); i++)
        if (kEntries[i] == main)
            if (const CFrei0rAdapter* adapter = g_Slot[i].load(std::memory_order_relaxed)) return adapter->m_InitError;
    return {};
}

bool CFrei0rAdapter::Initialise()
{
    m_InitError.clear();
    MarkWatchedStep("f0r_init");
    if (m_Initialised || !m_F.Init()) return false;
    m_Initialised = true;
    if (ReadInfo()) return true;
    MarkWatchedStep("f0r_deinit");
    m_F.Deinit();
    m_Initialised = false;
    return false;
}

bool CFrei0rAdapter::RefuseText(const std::string& what)
{
    m_InitError = FormatStr(IDS_FF_LOAD_FREI0R_BAD_TEXT, what);
    return false;
}

// Plugins of a kind this adapter does not know are refused, as frei0r asks
// of hosts.
bool CFrei0rAdapter::ReadInfo()
{
    f0r_plugin_info_t& fi = m_Frei0rInfo;
    MarkWatchedStep("f0r_get_plugin_info");
    m_F.GetPluginInfo(&fi);
    if (fi.frei0r_version != FREI0R_MAJOR_VERSION || fi.plugin_type < F0R_PLUGIN_TYPE_FILTER ||
        fi.plugin_type > F0R_PLUGIN_TYPE_MIXER3 || fi.color_model < F0R_COLOR_MODEL_BGRA8888 ||
        fi.color_model > F0R_COLOR_MODEL_PACKED32 || fi.num_params < 0 || (IsMixer(fi.plugin_type) && !m_F.Update2))
        return false;
    std::string name;
    if (!ReadText(fi.name, true, name)) return RefuseText(LoadStr(IDS_FREI0R_TEXT_NAME));
    if (!ReadText(fi.explanation, false, m_Description)) return RefuseText(LoadStr(IDS_FREI0R_TEXT_EXPLANATION));
    if (!ReadText(fi.author, false, m_About)) return RefuseText(LoadStr(IDS_FREI0R_TEXT_AUTHOR));
    m_Info.APIMajorVersion = 1;
    m_Info.APIMinorVersion = 0;
    MakeUniqueID(m_Info.PluginUniqueID, name.c_str());
    CopyName(m_Info.PluginName, name);
    m_Info.PluginType = fi.plugin_type == F0R_PLUGIN_TYPE_SOURCE ? FF_SOURCE : FF_EFFECT;

    std::string strings;
    if (!ReadParams(strings)) return false;
    ReadDefaults();

    if (!strings.empty())
        m_Description +=
            (m_Description.empty() ? "" : " ") + ("(String parameters left at their defaults: " + strings + ".)");
    m_ExtInfo.PluginMajorVersion = static_cast<uint32_t>(fi.major_version);
    m_ExtInfo.PluginMinorVersion = static_cast<uint32_t>(fi.minor_version);
    m_ExtInfo.Description = m_Description.empty() ? nullptr : m_Description.data();
    m_ExtInfo.About = m_About.empty() ? nullptr : m_About.data();
    return true;
}

// The names of string parameters, which keep their defaults, go to strings.
bool CFrei0rAdapter::ReadParams(std::string& strings)
{
    for (int i = 0; i < m_Frei0rInfo.num_params; i++) {
        f0r_param_info_t pi{};
        MarkWatchedStep("f0r_get_param_info");
        m_F.GetParamInfo(&pi, i);
        std::string name;
        if (!ReadText(pi.name, false, name))
            return RefuseText(FormatStr(IDS_FREI0R_TEXT_PARAM_NAME, std::to_string(i + 1)));
        switch (pi.type) {
        case F0R_PARAM_BOOL:
        case F0R_PARAM_DOUBLE:
            AddParam(i, pi.type, name);
            break;
        case F0R_PARAM_COLOR:
            for (const char* c : {" R", " G", " B"}) AddParam(i, pi.type, name.substr(0, 14) + c);
            break;
        case F0R_PARAM_POSITION:
            for (const char* c : {" X", " Y"}) AddParam(i, pi.type, name.substr(0, 14) + c);
            break;
        case F0R_PARAM_STRING:
            strings += (strings.empty() ? "" : ", ") + name;
            break;
        default:
            return false;
        }
    }
    return true;
}

// frei0r gives the defaults only through an instance.
void CFrei0rAdapter::ReadDefaults()
{
    f0r_instance_t probe;
    {
        const CZeroAllocScope zeroed;  // defaults it forgets to set read as 0, as in its instances
        MarkWatchedStep("f0r_construct");
        probe = m_F.Construct(kProbeSize, kProbeSize);
    }
    if (!probe) return;
    CArrayEx<float> values(m_Param.size());
    ReadValues(probe, values.data());
    MarkWatchedStep("f0r_destruct");
    m_F.Destruct(probe);
    for (size_t i = 0; i < values.size(); i++) m_Param[i].Default = values[i];
}

// Names are cut to the 16 FreeFrame bytes, then numbered where that made
// them equal to an earlier one as the host reads them, without trailing blanks.
void CFrei0rAdapter::AddParam(int index, int type, const std::string& name)
{
    auto taken = [this](const std::string& s) {
        for (const CParam& p : m_Param)
            if (CFFPlugin::FieldText(p.Name, sizeof p.Name) == s) return true;
        return false;
    };
    std::string unique = CFFPlugin::FieldText(name.c_str(), sizeof(CParam::Name));
    for (int n = 2; taken(unique); n++) {
        const std::string number = std::to_string(n);
        unique = CFFPlugin::FieldText(name.c_str(), sizeof(CParam::Name) - number.size()) + number;
    }
    CParam parm{index, type, 0, {}, 0};
    if (!m_Param.IsEmpty() && m_Param.back().Index == index) parm.Component = m_Param.back().Component + 1;
    CopyName(parm.Name, unique);
    m_Param.Add(parm);
}

void CFrei0rAdapter::ReadValues(f0r_instance_t instance, float* values) const
{
    MarkWatchedStep("f0r_get_param_value");
    for (size_t i = 0; i < m_Param.size(); i++) {
        const CParam& p = m_Param[i];
        switch (p.Type) {
        case F0R_PARAM_COLOR: {
            f0r_param_color_t c{};
            m_F.GetParamValue(instance, &c, p.Index);
            values[i] = p.Component == 0 ? c.r : p.Component == 1 ? c.g : c.b;
            break;
        }
        case F0R_PARAM_POSITION: {
            f0r_param_position_t pos{};
            m_F.GetParamValue(instance, &pos, p.Index);
            values[i] = static_cast<float>(p.Component == 0 ? pos.x : pos.y);
            break;
        }
        default: {
            double d = 0;
            m_F.GetParamValue(instance, &d, p.Index);
            values[i] = static_cast<float>(d);
        }
        }
    }
}

// values holds every FreeFrame parameter, so a component is set together
// with the others of its colour or position.
void CFrei0rAdapter::SetValue(f0r_instance_t instance, const float* values, const CParam& parm) const
{
    const float* first = values + (&parm - m_Param.data()) - parm.Component;
    switch (parm.Type) {
    case F0R_PARAM_COLOR: {
        f0r_param_color_t c{first[0], first[1], first[2]};
        m_F.SetParamValue(instance, &c, parm.Index);
        break;
    }
    case F0R_PARAM_POSITION: {
        f0r_param_position_t pos{first[0], first[1]};
        m_F.SetParamValue(instance, &pos, parm.Index);
        break;
    }
    default: {
        double d = first[0];
        m_F.SetParamValue(instance, &d, parm.Index);
    }
    }
}

CFrei0rAdapter::CInstance* CFrei0rAdapter::Instantiate(const VideoInfoStruct& video)
{
    auto fits = [](uint32_t n) { return n > 0 && n <= kMaxSize && n % kSizeStep == 0; };
    if (video.BitDepth != FF_DEPTH_32 || !fits(video.FrameWidth) || !fits(video.FrameHeight)) return nullptr;
    MarkWatchedStep("f0r_construct");
    f0r_instance_t instance = m_F.Construct(video.FrameWidth, video.FrameHeight);
    return instance ? new CInstance(*this, instance, video) : nullptr;
}

uint32_t CFrei0rAdapter::GetCaps(uint32_t number) const
{
    const int type = m_Frei0rInfo.plugin_type;
    switch (number) {
    case FF_CAP_32BITVIDEO:
    case FF_CAP_PROCESSFRAMECOPY:
        return FF_SUPPORTED;
    case FF_CAP_MINIMUMINPUTFRAMES:
    case FF_CAP_MAXIMUMINPUTFRAMES:
        return type == F0R_PLUGIN_TYPE_SOURCE ? 0 : type == F0R_PLUGIN_TYPE_MIXER2 ? 2 : type == F0R_PLUGIN_TYPE_MIXER3 ? 3 : 1;
    case FF_CAP_RGBA:
        return m_Frei0rInfo.color_model == F0R_COLOR_MODEL_RGBA8888 ? FF_SUPPORTED : FF_UNSUPPORTED;
    case FF_CAP_COPYORINPLACE:
        // A source has no input to overwrite, so it may draw in place.
        return type == F0R_PLUGIN_TYPE_SOURCE ? FF_CAP_PREFER_INPLACE : FF_CAP_PREFER_COPY;
    default:
        return FF_UNSUPPORTED;
    }
}

plugMainUnion CFrei0rAdapter::Main(uint32_t code, uintptr_t arg, uintptr_t instance)
{
    auto* inst = reinterpret_cast<CInstance*>(instance);
    switch (code) {
    case FF_INITIALISE:
        return Initialise() ? kSuccess : kFail;
    case FF_DEINITIALISE:
        if (!m_Initialised) return kFail;
        MarkWatchedStep("f0r_deinit");
        m_F.Deinit();
        m_Initialised = false;
        return kSuccess;
    case FF_GETINFO:
        return m_Initialised ? Pointer(&m_Info) : kFail;
    case FF_GETEXTENDEDINFO:
        return m_Initialised ? Pointer(&m_ExtInfo) : kFail;
    case FF_GETPLUGINCAPS:
        return Word(GetCaps(static_cast<uint32_t>(arg)));
    case FF_GETNUMPARAMETERS:
        return Word(static_cast<uint32_t>(m_Param.size()));
    case FF_GETPARAMETERNAME:
        return arg < m_Param.size() ? Pointer(m_Param[arg].Name) : kFail;
    case FF_GETPARAMETERDEFAULT:
        return arg < m_Param.size() ? Float(m_Param[arg].Default) : kFail;
    case FF_INSTANTIATE: {
        CInstance* made = m_Initialised && arg ? Instantiate(*reinterpret_cast<const VideoInfoStruct*>(arg)) : nullptr;
        return made ? Pointer(made) : kFail;
    }
    case FF_DEINSTANTIATE:
        if (!inst) return kFail;
        MarkWatchedStep("f0r_destruct");
        delete inst;
        return kSuccess;
    case FF_SETPARAMETER:
        return inst && arg && inst->SetParam(*reinterpret_cast<const SetParameterStruct*>(arg)) ? kSuccess : kFail;
    case FF_SETFRAMEINFO:
        if (!inst || !arg) return kFail;
        inst->SetFrameInfo(*reinterpret_cast<const FrameInfoStruct*>(arg));
        return kSuccess;
    case FF_PROCESSFRAME:
        // Only a source can: frei0r never processes in place.
        if (!inst || !arg || m_Frei0rInfo.plugin_type != F0R_PLUGIN_TYPE_SOURCE) return kFail;
        inst->Process(nullptr, reinterpret_cast<void*>(arg));
        return kSuccess;
    case FF_PROCESSFRAMECOPY: {
        const auto* copy = reinterpret_cast<const ProcessFrameCopyStruct*>(arg);
        const uint32_t n = GetCaps(FF_CAP_MAXIMUMINPUTFRAMES);
        if (!inst || !copy || !copy->OutputFrame || copy->numInputFrames < n || (n && !copy->InputFrames)) return kFail;
        for (uint32_t i = 0; i < n; i++)
            if (!copy->InputFrames[i]) return kFail;
        inst->Process(copy->InputFrames, copy->OutputFrame);
        return kSuccess;
    }
    default:
        return kFail;
    }
}
