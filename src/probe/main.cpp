// vantor-probe: exercises one plugin library the way the engine will, in a
// process of its own, and says on standard output how far it got (the lines
// are in vetting/VettingProtocol.h). The vetting in the program reads them
// and refuses a plugin that crashes, writes outside its frames, exits or
// hangs here, before the program ever calls it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"
#include "vetting/VettingProtocol.h"

namespace {

namespace VP = VettingProtocol;

// The protocol's own descriptor: standard output goes to /dev/null, so that
// what a plugin prints cannot pass for a line of the protocol.
int g_Out = STDOUT_FILENO;

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(g_Out, text.data(), text.size());
}

void SeparateOutput()
{
    g_Out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (g_Out < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) g_Out = STDOUT_FILENO;
    if (null >= 0) close(null);
}

void SayCall(const char* call)
{
    Say(std::string(VP::CALL) + " " + call);
}

// Fault handler: only async-signal-safe calls from here on.
char g_Maps[1 << 18];

// Whether some mapping holds this address with the high 32 bits of its own
// start put back: the plugin cut a valid 64-bit pointer to 32 bits.
bool IsCutPointer(uintptr_t address)
{
    if (address < 0x10000 || address > 0xFFFFFFFFu) return false;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t size = 0;
    for (ssize_t n; size < sizeof g_Maps - 1 && (n = read(fd, g_Maps + size, sizeof g_Maps - 1 - size)) > 0;)
        size += static_cast<size_t>(n);
    close(fd);
    g_Maps[size] = 0;
    // Lines begin "start-end ", both in hex.
    for (const char* p = g_Maps; *p;) {
        uintptr_t start = 0, end = 0;
        char* q = nullptr;
        start = std::strtoull(p, &q, 16);  // strtoull only reads the buffer
        if (*q == '-') end = std::strtoull(q + 1, &q, 16);
        const uintptr_t high = start >> 32 << 32;
        if (high && (high | address) >= start && (high | address) < end) return true;
        while (*q && *q != '\n') q++;
        p = *q ? q + 1 : q;
    }
    return false;
}

void PutHex(char*& p, uintptr_t v)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    while (n) *p++ = digits[--n];
}

// The fault line, for a fault the handler below takes (outside instance
// calls) and for one the instance wrapper caught.
void SayFault(int signal, uintptr_t address)
{
    char line[80] = "fault ";
    char* p = line + 6;
    if (signal >= 10) *p++ = static_cast<char>('0' + signal / 10);
    *p++ = static_cast<char>('0' + signal % 10);
    *p++ = ' ';
    PutHex(p, address);
    *p++ = ' ';
    *p++ = IsCutPointer(address) ? '1' : '0';
    *p++ = '\n';
    [[maybe_unused]] const ssize_t n = write(g_Out, line, static_cast<size_t>(p - line));
}

void OnFault(int signal, siginfo_t* info, void*)
{
    SayFault(signal, reinterpret_cast<uintptr_t>(info->si_addr));
    _exit(1);
}

// False (after saying so) when the instance faulted in its last call.
bool Survived(const CFFInstance& instance)
{
    if (!instance.IsFaulted()) return true;
    SayFault(instance.GetFault().Signal, instance.GetFault().Address);
    return false;
}

void CatchFaults()
{
    static char stack[1 << 16];
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = sizeof stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &sa, nullptr);
}

// Frame memory with guard bytes on both sides, checked after each call.
class CGuardedFrame {
public:
    explicit CGuardedFrame(size_t size) : m_Size(size), m_Block(size + 2 * VP::GUARD_BYTES, VP::GUARD_FILL)
    {
        std::fill_n(Pixels(), size, uint8_t(0x40));
    }
    uint8_t* Pixels() { return m_Block.data() + VP::GUARD_BYTES; }
    bool Intact() const
    {
        auto ok = [](uint8_t b) { return b == VP::GUARD_FILL; };
        return std::all_of(m_Block.begin(), m_Block.begin() + VP::GUARD_BYTES, ok) &&
               std::all_of(m_Block.end() - VP::GUARD_BYTES, m_Block.end(), ok);
    }

private:
    size_t m_Size;
    std::vector<uint8_t> m_Block;
};

bool AllIntact(const std::vector<CGuardedFrame>& frames)
{
    return std::all_of(frames.begin(), frames.end(), [](const CGuardedFrame& f) { return f.Intact(); });
}

// False (after saying so) when a call wrote outside its frames.
bool RunFrames(const CFFPlugin& lib, const CFFInstance& instance, size_t frameSize)
{
    std::vector<CGuardedFrame> frames(1, CGuardedFrame(frameSize));
    for (int i = 0; i < VP::FRAMES; i++) {
        SayCall("processFrame");
        if (lib.IsAdapted()) instance.SetFrameInfo(FrameInfoStruct{i / 25.0, 0, 0});
        instance.ProcessFrame(frames[0].Pixels());
        if (!Survived(instance)) return false;
        if (!AllIntact(frames)) return Say(std::string(VP::GUARD) + " processFrame"), false;
    }
    const uint32_t copy = lib.GetPluginCaps(FF_CAP_PROCESSFRAMECOPY);
    if (copy == 0 || copy == FF_FAIL) return true;
    const int inputs = std::clamp(static_cast<int>(lib.GetPluginCaps(FF_CAP_MAXIMUMINPUTFRAMES)), 1,
                                  CFFPlugin::MAX_INPUTS);
    frames.assign(static_cast<size_t>(inputs) + 1, CGuardedFrame(frameSize));
    std::vector<void*> in;
    for (int i = 0; i < inputs; i++) in.push_back(frames[static_cast<size_t>(i)].Pixels());
    for (int i = 0; i < VP::FRAMES; i++) {
        SayCall("processFrameCopy");
        if (lib.IsAdapted()) instance.SetFrameInfo(FrameInfoStruct{i / 25.0, 0, 0});
        ProcessFrameCopyStruct pfc{static_cast<uint32_t>(inputs), in.data(), frames.back().Pixels()};
        instance.ProcessFrameCopy(pfc);
        if (!Survived(instance)) return false;
        if (!AllIntact(frames)) return Say(std::string(VP::GUARD) + " processFrameCopy"), false;
    }
    return true;
}

void QueryLibrary(const CFFPlugin& lib)
{
    SayCall("getInfo");
    PlugInfoStruct info;
    lib.GetInfo(info);
    PlugExtendedInfoStruct ext;
    SayCall("getExtendedInfo");
    lib.GetExtendedInfo(ext);
    SayCall("getNumParameters");
    const int n = std::min(lib.GetNumParameters(), CFFPlugin::MAX_PARAMETERS);
    std::string name;
    SayCall("getParameterName");
    for (int i = 0; i < n; i++) lib.GetParamName(i, name);
    SayCall("getParameterDefault");
    for (int i = 0; i < n; i++) lib.GetParamDefault(i);
}

int Probe(const char* path, int width, int height, int depth)
{
    const std::string file = std::strchr(path, '/') ? path : std::string("./") + path;
    // The library's own constructors run at its loading.
    SayCall("load");
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return Say(VP::PASS), 0;
    CFFPlugin lib;
    SayCall("initialise");
    if (!lib.Load(file)) return Say(VP::PASS), 0;
    QueryLibrary(lib);
    SayCall("getPluginCaps");
    const uint32_t depthCap = lib.GetPluginCaps(depth);
    if (depthCap != 0 && depthCap != FF_FAIL) {
        CFFInstance instance;
        SayCall("instantiate");
        const VideoInfoStruct video{uint32_t(width), uint32_t(height), uint32_t(depth), FF_ORIENTATION_TL};
        if (instance.Instantiate(&lib, video)) {
            const size_t bytes = depth == FF_DEPTH_16 ? 2 : depth == FF_DEPTH_24 ? 3 : 4;
            if (!RunFrames(lib, instance, bytes * size_t(width) * size_t(height))) return 0;
            // Called directly, so that a fault here reaches the handler
            // instead of being taken by the wrapper, which forgets it with
            // the instance.
            SayCall("deInstantiate");
            lib.GetMain()(FF_DEINSTANTIATE, 0, instance.GetInstance());
            instance.Clear();
        }
    }
    SayCall("deInitialise");
    lib.Free();
    Say(VP::PASS);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: vantor-probe <library> <width> <height> <depth code>\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), depth = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || depth < 0 || depth > 2) {
        std::fprintf(stderr, "vantor-probe: bad frame format\n");
        return 2;
    }
    SeparateOutput();
    CatchFaults();
    return Probe(argv[1], width, height, depth);
}
