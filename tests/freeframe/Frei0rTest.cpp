// frei0r libraries loaded as FreeFrame plugins: every library of the system's frei0r folder
// through the FreeFrame calls, the pixel, parameter and information mapping, the frame-size
// rule, the table of entry points, and a frei0r chain in the engine.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <frei0r.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FFTestRig.h"
#include "engine/Frame.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"
#include "freeframe/Frei0rAdapter.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// Where the frei0r package put its libraries: <libdir>/frei0r-1, libdir being one of the
// standard ones or a multiarch folder below it.
fs::path FindFrei0rDir()
{
    std::error_code ec;
    for (const char* root : {"/usr/local/lib", "/usr/lib", "/usr/lib64"}) {
        std::vector<fs::path> dirs{fs::path(root) / "frei0r-1"};
        for (const auto& e : fs::directory_iterator(root, ec)) dirs.push_back(e.path() / "frei0r-1");
        for (const fs::path& d : dirs)
            if (fs::exists(d / "invert0r.so", ec)) return d;
    }
    return {};
}
const fs::path& Frei0rDir()
{
    static const fs::path dir = FindFrei0rDir();
    return dir;
}

std::string Frei0rPath(const char* name) { return (Frei0rDir() / (std::string(name) + ".so")).string(); }

uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a = 255) { return b | g << 8 | r << 16 | a << 24; }

// Where pixels start past a 64-byte boundary: in an engine frame, and where frei0r wants them.
const size_t kEngineOffset = offsetof(tagFRAME, Buf);
constexpr size_t kFrei0rOffset = 0;

// Pixels with guard room after them, at a given offset, by default the engine's.
class CFrameBuf {
public:
    explicit CFrameBuf(size_t pixels = kPixels, uint32_t fill = 0, size_t offset = kEngineOffset)
        : m_Block(static_cast<uint8_t*>(std::aligned_alloc(64, (offset + pixels * 4 + 1024 + 63) & ~size_t(63)))),
          m_Px(reinterpret_cast<uint32_t*>(m_Block + offset))
    {
        std::fill_n(m_Px, pixels, fill);
    }
    ~CFrameBuf() { std::free(m_Block); }
    CFrameBuf(const CFrameBuf&) = delete;
    CFrameBuf& operator=(const CFrameBuf&) = delete;

    uint32_t* Px() const { return m_Px; }
    uint32_t operator[](size_t i) const { return m_Px[i]; }

private:
    uint8_t* m_Block;
    uint32_t* m_Px;
};

// One frei0r library through the host's handles, with one 32-bit instance.
struct CFrei0r {
    CFFPlugin Lib;
    CFFInstance Inst;

    explicit CFrei0r(const std::string& path, uint32_t width = kWidth, uint32_t height = kHeight)
    {
        if (Lib.Load(path)) Inst.Instantiate(&Lib, VideoInfoStruct{width, height, FF_DEPTH_32, FF_ORIENTATION_TL});
    }
    int Inputs() const { return static_cast<int>(Lib.GetPluginCaps(FF_CAP_MAXIMUMINPUTFRAMES)); }
    bool IsSource() const
    {
        PlugInfoStruct info{};
        return Lib.GetInfo(info) && info.PluginType == FF_SOURCE;
    }
    std::vector<std::string> ParamNames() const
    {
        std::vector<std::string> names(static_cast<size_t>(Lib.GetNumParameters()));
        for (size_t i = 0; i < names.size(); i++) Lib.GetParamName(static_cast<int>(i), names[i]);
        return names;
    }
    // A source draws in place, as its copy preference asks; the rest process copy.
    void Process(const std::vector<const CFrameBuf*>& inputs, CFrameBuf& out)
    {
        if (IsSource()) {
            Inst.ProcessFrame(out.Px());
            return;
        }
        std::vector<void*> in;
        for (const CFrameBuf* f : inputs) in.push_back(f->Px());
        ProcessFrameCopyStruct copy{static_cast<uint32_t>(in.size()), in.data(), out.Px()};
        Inst.ProcessFrameCopy(copy);
    }
};

// The first pixel of one frame made from known inputs.
uint32_t FirstPixel(CFrei0r& plugin, std::vector<uint32_t> inputs, size_t offset)
{
    std::vector<std::unique_ptr<CFrameBuf>> frames;
    std::vector<const CFrameBuf*> in;
    for (uint32_t v : inputs) in.push_back(frames.emplace_back(new CFrameBuf(kPixels, v, offset)).get());
    CFrameBuf out(kPixels, 0, offset);
    plugin.Process(in, out);
    return out[0];
}

// ---- Every library of the system ---------------------------------------------------------------

enum : int { kProcessed = 0, kNoModule = 10, kNoLoad = 11, kNoInstance = 12 };
// A library still busy after this long hangs: twenty frames take well under a second.
constexpr unsigned kHangSeconds = 20;
constexpr size_t kParallel = 4;

// Runs in a child process, so that a crash or a hang names its library.
int ProcessTwentyFrames(const std::string& path)
{
    alarm(kHangSeconds);
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        dlclose(module);
    else
        return kNoModule;
    CFrei0r plugin(path);
    if (!plugin.Lib.GetMain()) return kNoLoad;
    if (!plugin.Inst.IsValid()) return kNoInstance;
    std::vector<std::unique_ptr<CFrameBuf>> frames;
    std::vector<const CFrameBuf*> in;
    for (int i = 0; i < plugin.Inputs(); i++) {
        auto& f = frames.emplace_back(new CFrameBuf);
        for (size_t p = 0; p < kPixels; p++) f->Px()[p] = Bgra(p % 256, p / kWidth % 256, (p + i * 85) % 256, 255 - i * 60);
        in.push_back(f.get());
    }
    CFrameBuf out;
    for (int n = 0; n < 20; n++) plugin.Process(in, out);
    return kProcessed;
}

// What becomes of a library in the child: processed (empty), or why not.
std::string Outcome(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "hangs in its own f0r_update"
                                           : "crashed with signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case kProcessed: return "";
    case kNoModule: return "refused: the system loader cannot load it";
    case kNoLoad: return "refused: not loaded as a FreeFrame plugin";
    case kNoInstance: return "refused: no instance at 640x480";
    default: return "exited with " + std::to_string(WEXITSTATUS(status));
    }
}

// Every library of Debian 12's frei0r-plugins runs: curves, which loops for ever in its first
// update unless its values have been set, gets them set like every other plugin.
TEST(Frei0r, EveryLibraryProcessesTwentyFrames)
{
    const fs::path dir = Frei0rDir();
    ASSERT_FALSE(dir.empty()) << "no frei0r folder; scripts/install-deps.sh installs frei0r-plugins";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".so") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::map<pid_t, std::string> running;
    std::map<std::string, std::string> notRun;
    size_t processed = 0;
    auto reap = [&] {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        ASSERT_TRUE(running.count(pid));
        const std::string why = Outcome(status);
        if (why.empty())
            processed++;
        else
            notRun[running[pid]] = why;
        running.erase(pid);
    };
    for (const fs::path& file : files) {
        if (running.size() == kParallel) reap();
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(ProcessTwentyFrames(file.string()));
        running[pid] = file.filename().string();
    }
    while (!running.empty() && !HasFatalFailure()) reap();
    for (const auto& [name, why] : notRun) ADD_FAILURE() << name << ": " << why;
    EXPECT_EQ(processed + notRun.size(), files.size());
}

// ---- Pixels ----------------------------------------------------------------------------------------

// Frames as the engine lays them out and as frei0r wants them: the adapter copies the first
// kind to aligned memory, and passes the second straight to the plugin.
class Frei0rPixels : public testing::TestWithParam<size_t> {};
INSTANTIATE_TEST_SUITE_P(Frei0r, Frei0rPixels, testing::Values(kEngineOffset, kFrei0rOffset),
                         [](const auto& info) { return info.param == kFrei0rOffset ? "Aligned" : "EngineFrames"; });

// onecol0r (BGRA8888) paints the colour of its three colour parameters, set one by one;
// invert0r (RGBA8888) inverts it.
TEST_P(Frei0rPixels, SourceThroughInvertGivesTheInvertedColour)
{
    CFrei0r source(Frei0rPath("onecol0r"));
    CFrei0r invert(Frei0rPath("invert0r"));
    ASSERT_TRUE(source.Inst.IsValid());
    ASSERT_TRUE(invert.Inst.IsValid());
    EXPECT_EQ(source.ParamNames(), (std::vector<std::string>{"Color R", "Color G", "Color B"}));
    ASSERT_TRUE(source.Inst.SetParam(0, 1.0f));
    ASSERT_TRUE(source.Inst.SetParam(1, 0.0f));
    ASSERT_TRUE(source.Inst.SetParam(2, 0.2f));
    CFrameBuf colour(kPixels, 0, GetParam()), inverted(kPixels, 0, GetParam());
    source.Process({}, colour);
    EXPECT_EQ(colour[0], Bgra(51, 0, 255));
    EXPECT_EQ(colour[kPixels - 1], colour[0]);
    invert.Process({&colour}, inverted);
    EXPECT_EQ(inverted[0], Bgra(204, 255, 0));
    EXPECT_EQ(inverted[kPixels - 1], inverted[0]);
}

TEST_P(Frei0rPixels, MixerAddsItsTwoInputs)
{
    CFrei0r addition(Frei0rPath("addition"));
    ASSERT_TRUE(addition.Inst.IsValid());
    EXPECT_EQ(addition.Inputs(), 2);
    EXPECT_EQ(FirstPixel(addition, {Bgra(10, 20, 200), Bgra(30, 100, 100)}, GetParam()), Bgra(40, 120, 255));
}

// R and B (RGBA8888) show one channel as grey: each must find its own.
TEST_P(Frei0rPixels, RgbaPluginSeesRedAndBlueInTheirPlaces)
{
    CFrei0r red(Frei0rPath("R")), blue(Frei0rPath("B"));
    ASSERT_TRUE(red.Inst.IsValid());
    ASSERT_TRUE(blue.Inst.IsValid());
    EXPECT_EQ(FirstPixel(red, {Bgra(50, 100, 200)}, GetParam()), Bgra(200, 200, 200));
    EXPECT_EQ(FirstPixel(blue, {Bgra(50, 100, 200)}, GetParam()), Bgra(50, 50, 50));
}

TEST_P(Frei0rPixels, ParameterSetThroughFreeFrameReachesTheInstance)
{
    CFrei0r brightness(Frei0rPath("brightness"));
    ASSERT_TRUE(brightness.Inst.IsValid());
    ASSERT_EQ(brightness.ParamNames(), std::vector<std::string>{"Brightness"});
    const uint32_t grey = Bgra(100, 100, 100);
    EXPECT_EQ(FirstPixel(brightness, {grey}, GetParam()), grey) << "the default leaves the picture as it is";
    ASSERT_TRUE(brightness.Inst.SetParam(0, 0.75f));
    const uint32_t brighter = FirstPixel(brightness, {grey}, GetParam());
    EXPECT_GT(brighter & 0xFF, 100u);
    EXPECT_EQ(brighter & 0xFF, brighter >> 16 & 0xFF);
}

// ---- Information -------------------------------------------------------------------------------------

TEST(Frei0r, ParametersSplitIntoComponentsWithUniqueNames)
{
    const struct {
        const char* library;
        std::vector<std::string> names;
    } cases[] = {
        {"perspective",
         {"Top Left X", "Top Left Y", "Top Right X", "Top Right Y", "Bottom Left X", "Bottom Left Y", "Bottom Right X",
          "Bottom Right Y"}},
        {"lenscorrection", {"X center", "Y center", "Correction near", "Correction near2", "Brightness"}},
        // A string parameter has no FreeFrame parameter.
        {"medians", {"Size"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        CFrei0r plugin(Frei0rPath(c.library));
        ASSERT_TRUE(plugin.Lib.GetMain());
        EXPECT_EQ(plugin.ParamNames(), c.names);
    }
}

TEST(Frei0r, PropertiesShowTheFrei0rInformation)
{
    const std::string path = Frei0rPath("medians");
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module);
    auto getInfo = reinterpret_cast<void (*)(f0r_plugin_info_t*)>(dlsym(module, "f0r_get_plugin_info"));
    ASSERT_TRUE(getInfo);
    f0r_plugin_info_t info{};
    getInfo(&info);
    char version[32];
    std::snprintf(version, sizeof version, "%.3f", info.major_version + info.minor_version / 1000.0);

    std::string text, caption;
    ASSERT_TRUE(CFFPlugin::GetProperties(path, text, caption));
    EXPECT_EQ(caption, "Medians Properties");
    for (const std::string& line : std::vector<std::string>{
             "Plugin Name:\tMedians\n",
             "\nAPI Version:\t1.000\n",
             "\nPlugin Version:\t" + std::string(version) + "\n",
             "\nPlugin Type:\tEffect\n",
             "\nDescription:\t" + std::string(info.explanation) + " (String parameters left at their defaults: Type.)\n",
             "\nAuthor/License:\t" + std::string(info.author) + "\n",
             "\n16-bit Video:\tNo\n24-bit Video:\tNo\n32-bit Video:\tYes\nProcess Copy:\tYes\n",
             "\nMin. Frames:\t1\nMax. Frames:\t1\nCopy/In Place:\tCopy",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    dlclose(module);
}

// A text the library hands over that points into no memory refuses it at initialise, naming
// the text, instead of faulting in the host; the entry point goes back for other libraries.
TEST(Frei0r, TextThatPointsIntoNoMemoryRefusesTheLibrary)
{
    const struct {
        const char* library;
        std::string text;
    } cases[] = {
        {"Frei0rGarbageExplanation", "explanation"},
        {"Frei0rGarbageParamName", "name of parameter 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        for (int load = 0; load <= CFrei0rAdapter::kMaxLibraries; load++) {
            CFFPlugin lib;
            ASSERT_FALSE(lib.Load(TestPluginPath(c.library)));
            EXPECT_EQ(lib.GetLoadError(), "The frei0r plugin's " + c.text + " cannot be read: it points into no memory.");
        }
    }
}

// delay0r shows the frame that came DelayTime seconds before, by the times it is given: they
// advance by one frame time per frame.
TEST(Frei0r, TimeIsTheFrameCountOverTheFrameRate)
{
    constexpr uint32_t kSize = 64 * 48;
    CFrei0r delay(Frei0rPath("delay0r"), 64, 48);
    ASSERT_TRUE(delay.Inst.IsValid());
    ASSERT_EQ(delay.ParamNames(), std::vector<std::string>{"DelayTime"});
    ASSERT_TRUE(delay.Inst.SetParam(0, 0.2f));
    const uint32_t frames = static_cast<uint32_t>(0.2 * CFrei0rAdapter::kFrameRate);
    CFrameBuf out(kSize);
    for (uint32_t n = 0; n < 20; n++) {
        CFrameBuf in(kSize, n);
        delay.Process({&in}, out);
        if (n >= frames) {
            EXPECT_EQ(out[0], n - frames) << "frame " << n;
        }
    }
}

// Heap memory that held something else before, as in a program that has run for a while.
void DirtyTheHeap(uint8_t fill)
{
    std::vector<void*> blocks;
    for (size_t size = 16; size <= 16384; size += 16) {
        void* p = std::malloc(size);
        std::memset(p, fill, size);
        asm volatile("" : : "r"(p) : "memory");
        blocks.push_back(p);
    }
    for (void* p : blocks) std::free(p);
}

// plasma never sets the blue of its palette nor its start positions. Whatever the heap held, they
// read as 0: the same picture in every program, with no blue in it, as on a fresh heap.
TEST(Frei0r, MembersAnInstanceNeverSetReadAsZero)
{
    constexpr uint32_t kW = 64, kH = 48;
    std::vector<std::vector<uint32_t>> pictures;
    for (uint8_t fill : {0xAB, 0x5C}) {
        DirtyTheHeap(fill);
        CFrei0r plasma(Frei0rPath("plasma"), kW, kH);
        ASSERT_TRUE(plasma.Inst.IsValid());
        CFrameBuf out(kW * kH);
        for (int n = 0; n < 3; n++) plasma.Process({}, out);
        pictures.emplace_back(out.Px(), out.Px() + kW * kH);
        EXPECT_EQ(std::count_if(pictures.back().begin(), pictures.back().end(), [](uint32_t p) { return p & 0xFF; }), 0)
            << "pixels with blue after a heap filled with " << int(fill);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// ---- Frame format ---------------------------------------------------------------------------------

// frei0r takes sizes that are multiples of 8 up to 2048, and our 32-bit frames only.
TEST(Frei0r, FrameFormatOutsideFrei0rsRuleIsRefusedAtInstantiate)
{
    const std::string path = Frei0rPath("invert0r");
    const struct {
        int width, height, bits, error;  // error 0: accepted
    } cases[] = {
        {640, 480, 32, 0},
        {8, 2048, 32, 0},
        {644, 480, 32, CEngine::FFERR_INSTANTIATE},
        {640, 484, 32, CEngine::FFERR_INSTANTIATE},
        {2056, 480, 32, CEngine::FFERR_INSTANTIATE},
        {640, 480, 24, CEngine::FFERR_BIT_DEPTH},
        {640, 480, 16, CEngine::FFERR_BIT_DEPTH},
    };
    CFFRig rig(640, 480, 32);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        ASSERT_TRUE(rig.Engine.SetVideoFormat(c.width, c.height, c.bits));
        std::unique_ptr<CFFPluginEx> stage(rig.Make(path));
        const auto errors = rig.Engine.TakeErrors();
        if (c.error == 0) {
            EXPECT_TRUE(stage);
            EXPECT_TRUE(errors.empty());
        } else {
            EXPECT_FALSE(stage);
            EXPECT_EQ(errors, (std::vector<std::pair<int, std::string>>{{c.error, path}}));
        }
    }
}

// ---- Entry points ------------------------------------------------------------------------------------

TEST(Frei0r, EachLoadedLibraryHasItsOwnEntryPointAndFreesItWhenUnloaded)
{
    const std::string path = Frei0rPath("invert0r");
    std::vector<std::unique_ptr<CFFPlugin>> libs;
    for (int i = 0; i < CFrei0rAdapter::kMaxLibraries; i++) {
        libs.emplace_back(new CFFPlugin);
        ASSERT_TRUE(libs.back()->Load(path)) << i;
        for (int j = 0; j < i; j++) ASSERT_NE(libs[size_t(j)]->GetMain(), libs.back()->GetMain());
    }
    CFFPlugin more;
    EXPECT_FALSE(more.Load(path)) << "every entry point is taken";
    const FF_Main_FuncPtr freed = libs[5]->GetMain();
    libs[5]->Free();
    ASSERT_TRUE(more.Load(Frei0rPath("addition")));
    EXPECT_EQ(more.GetMain(), freed);
    std::string name;
    ASSERT_TRUE(more.GetPluginName(name));
    EXPECT_EQ(name, "addition");
}

// ---- In the engine -----------------------------------------------------------------------------------

// Between frei0r stages that work in R, G, B, A the frames stay so; wherever a stage of the
// engine's order reads them, or a bypassed stage passes them there, they are turned back.
// R shows red as grey, so a frame in the wrong order shows blue instead.
TEST(Frei0r, SourceAndEffectsRunAsEngineStagesInEitherPixelOrder)
{
    const struct {
        const char* Name;
        std::vector<std::string> Chain;
        int Bypassed;  // slot, or -1
        std::vector<uint8_t> Bgr;
    } cases[] = {
        {"one effect", {"invert0r"}, -1, {204, 255, 0}},
        {"rgba run", {"invert0r", "invert0r", "R"}, -1, {255, 255, 255}},
        {"engine-order stage between", {"invert0r", "Invert", "R"}, -1, {255, 255, 255}},
        {"bypassed before an engine-order stage", {"invert0r", "invert0r", "Invert"}, 2, {51, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CFFRig rig(64, 48, 32);
        ASSERT_EQ(rig.Add(Frei0rPath("onecol0r")), 0);
        for (const std::string& name : c.Chain)
            ASSERT_GE(rig.Add(name == "Invert" ? PluginPath("Invert") : Frei0rPath(name.c_str())), 0) << name;
        EXPECT_TRUE(rig.Engine.TakeErrors().empty());
        const float kColour[] = {1.0f, 0.0f, 0.2f};  // B, G, R 51, 0, 255
        for (int i = 0; i < 3; i++) EXPECT_TRUE(rig.Slot(0)->SetValue(i, kColour[i]));
        if (c.Bypassed >= 0) rig.Slot(c.Bypassed)->SetBypass(true);
        rig.Display.Want(3);
        ASSERT_TRUE(rig.Engine.Run(true));
        ASSERT_TRUE(rig.Display.Wait());
        EXPECT_TRUE(rig.Engine.Run(false));
        const std::vector<uint8_t>& frame = rig.Display.Frame();
        ASSERT_EQ(frame.size(), 64u * 48 * 4);
        EXPECT_EQ((std::vector<uint8_t>(frame.begin(), frame.begin() + 3)), c.Bgr);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end() - 4, frame.begin() + 4)) << "one colour";
    }
}

// Each load-balancing helper has an instance of its own, which must still see the stage's
// time: frame n at 50 frames a second is at n x 20 ms, whichever helper makes it.
TEST(Frei0r, LoadBalancedInstancesSeeTheStagesTime)
{
    for (uint32_t n : {0u, 7u, 12u}) {
        SCOPED_TRACE(n);
        CFFRig rig(64, 48, 32);
        ASSERT_TRUE(rig.Engine.SetFrameRate(50));
        ASSERT_EQ(rig.Add(TestPluginPath("Frei0rClock")), 0);
        ASSERT_TRUE(rig.Slot(0)->SetThreadCount(3));
        rig.Display.Want(n);
        ASSERT_TRUE(rig.Engine.Run(true));
        ASSERT_TRUE(rig.Display.Wait());
        EXPECT_TRUE(rig.Engine.Run(false));
        const std::vector<uint8_t>& frame = rig.Display.Frame();
        ASSERT_GE(frame.size(), 4u);
        EXPECT_EQ(frame[1] | frame[3] << 8, int(n * 20));
    }
}

}  // namespace
