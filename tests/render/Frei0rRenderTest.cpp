// vantor-render end to end with the system's frei0r libraries, found in the frei0r folder
// that the plugin search looks in by default: every library of the package in a project of its
// own, and pictures of sources, effects, mixers, stored parameters and load balancing.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <frei0r.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document/PluginSearch.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
// Twenty frames take well under a second; a run still going after this long hangs.
constexpr int kTimeLimitSeconds = 90;
constexpr size_t kParallel = 4;
constexpr int kTimedOut = 124;  // timeout(1)'s status

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// vantor-render under timeout(1), with standard output and error caught in dir.
pid_t StartRender(const std::vector<std::string>& args, const fs::path& dir)
{
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{"timeout", "--kill-after=10", std::to_string(kTimeLimitSeconds), VANTOR_RENDER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "timeout", &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// A wait status as a shell shows it: the exit status, or 128 plus the signal.
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// ---- Projects ----------------------------------------------------------------------------------

struct CSlot {
    std::string Plugin;           // file name, found in the frei0r folder
    std::vector<float> Values{};  // stored parameter values, from the first
    int Threads = 1;
};

std::string ProjectText(const std::vector<CSlot>& slots, const std::vector<std::array<int, 3>>& routes = {})
{
    std::string text = "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t" + std::to_string(slots.size()) +
                       "\nFFCurSel\t0\nFFSpeed\t1\n";
    std::string loadBal;
    int balanced = 0;
    for (size_t i = 0; i < slots.size(); i++) {
        const CSlot& s = slots[i];
        text += "FFPlug\t" + std::to_string(s.Values.size()) + "\t0\t\"" + s.Plugin + "\"\n";
        for (float v : s.Values) text += std::to_string(v) + "\t-1\t-1\t0\t0\t0\t0.5\n";
        if (s.Threads != 1) {
            loadBal += std::to_string(i) + "\t" + std::to_string(s.Threads) + "\n";
            balanced++;
        }
    }
    text += "MidiAssigns\t0\nRoutes\t" + std::to_string(routes.size()) + "\n";
    for (const auto& r : routes) text += std::to_string(r[0]) + "\t" + std::to_string(r[1]) + "\t" + std::to_string(r[2]) + "\n";
    text += "Metaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t" + std::to_string(balanced) + "\n" + loadBal;
    return text;
}

// onecol0r's colour (R, G, B) as stored values; a frei0r colour is three FreeFrame parameters.
CSlot Colour(float r, float g, float b) { return {"onecol0r.so", {r, g, b}}; }

// frei0r's kind of plugin and its number of inputs, or -1 where the system loader refuses it.
int InputsOf(const fs::path& library)
{
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return -1;
    auto info = reinterpret_cast<void (*)(f0r_plugin_info_t*)>(dlsym(module, "f0r_get_plugin_info"));
    int inputs = 1;
    if (info) {
        f0r_plugin_info_t i{};
        info(&i);
        inputs = i.plugin_type == F0R_PLUGIN_TYPE_SOURCE ? 0 : i.plugin_type == F0R_PLUGIN_TYPE_MIXER2 ? 2
                 : i.plugin_type == F0R_PLUGIN_TYPE_MIXER3                                   ? 3
                                                                                             : 1;
    }
    dlclose(module);
    return inputs;
}

// A project of the library alone, or of a solid colour feeding each of its inputs.
std::string OneLibraryProject(const fs::path& library)
{
    const int inputs = InputsOf(library);
    if (inputs == 0) return ProjectText({{library.filename().string()}});
    std::vector<std::array<int, 3>> routes;
    for (int i = 0; i < std::max(inputs, 1); i++) routes.push_back({0, 1, i});
    return ProjectText({Colour(0.6f, 0.2f, 0.4f), {library.filename().string()}}, routes);
}

// ---- Bitmaps -----------------------------------------------------------------------------------

// The B, G, R bytes of pixel (x, y), y counted from the top, of a 32-bit uncompressed bitmap file.
std::array<int, 3> PixelAt(const std::string& bmp, int x, int y)
{
    if (bmp.size() < 54) return {-1, -1, -1};
    uint32_t offset = 0;
    std::memcpy(&offset, bmp.data() + 10, 4);
    const size_t at = offset + (size_t(kHeight - 1 - y) * kWidth + x) * 4;
    if (at + 3 > bmp.size()) return {-1, -1, -1};
    return {uint8_t(bmp[at]), uint8_t(bmp[at + 1]), uint8_t(bmp[at + 2])};
}

class Frei0rRender : public testing::Test {
protected:
    fs::path m_Dir;

    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "vantor-frei0r-XXXXXX").string();
        m_Dir = mkdtemp(templ.data());
        ASSERT_FALSE(CPluginSearch::GetFrei0rFolders().empty())
            << "no frei0r folder; scripts/install-deps.sh installs frei0r-plugins";
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // Renders the project to frame `frame` and gives that frame's bitmap file.
    std::string Picture(const std::string& name, const std::string& project, int frame = 5)
    {
        const fs::path vtp = m_Dir / (name + ".vtp"), bmp = m_Dir / (name + ".bmp");
        std::ofstream(vtp) << project;
        const fs::path dir = m_Dir / name;
        fs::create_directory(dir);
        const pid_t pid = StartRender({vtp.string(), "-n", std::to_string(frame + 1), "--size", "640x480",
                                       "--export-frame", std::to_string(frame) + "=" + bmp.string()},
                                      dir);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(StatusOf(status), 0) << ReadFile(dir / "stderr.txt");
        return ReadFile(bmp);
    }
};

// ---- Where the libraries are found -----------------------------------------------------------

TEST_F(Frei0rRender, Frei0rFolderIsSearchedAfterThePluginPath)
{
    const fs::path system = fs::path(CPluginSearch::GetFrei0rFolders()[0]) / "invert0r.so";
    const fs::path own = m_Dir / "own";
    fs::create_directory(own);
    fs::copy_file(system, own / "invert0r.so");
    const fs::path vtp = m_Dir / "p.vtp";
    // Named with a folder that is not there, so that the run says which file it took.
    std::ofstream(vtp) << ProjectText({{"/no/such/invert0r.so"}});
    for (const auto& [args, found] : std::vector<std::pair<std::vector<std::string>, fs::path>>{
             {{vtp.string(), "-n", "2"}, system}, {{vtp.string(), "-n", "2", "--plugin-path", own.string()}, own / "invert0r.so"}}) {
        const pid_t pid = StartRender(args, m_Dir);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(StatusOf(status), 0);
        EXPECT_EQ(ReadFile(m_Dir / "stderr.txt"),
                  "vantor-render: plugin '/no/such/invert0r.so' not found as given; using '" + found.string() + "'\n");
    }
}

// ---- Every library of the package ----------------------------------------------------------------

// What became of one run: empty when it rendered, else why not, from its own last report.
std::string Outcome(int status, const std::string& err)
{
    if (status == 0) return "";
    if (err.find("Engine stalled.") != std::string::npos || err.find("no frame shown within") != std::string::npos)
        return "stalls";
    if (status == kTimedOut || status == 128 + SIGKILL) return "still running after the time limit";
    return "refused";
}

TEST_F(Frei0rRender, EveryLibraryRendersTwentyFrames)
{
    std::vector<fs::path> files;
    for (const std::string& folder : CPluginSearch::GetFrei0rFolders())
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".so") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u) << "the frei0r-plugins package has well over a hundred libraries";

    std::map<pid_t, std::string> running;  // by process, the library's name
    std::map<std::string, std::string> notRun, reasons;
    size_t rendered = 0;
    auto reap = [&] {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        ASSERT_TRUE(running.count(pid));
        const std::string name = running[pid];
        running.erase(pid);
        const std::string err = ReadFile(m_Dir / name / "stderr.txt");
        const std::string why = Outcome(StatusOf(status), err);
        if (why.empty()) {
            rendered++;
            return;
        }
        notRun[name] = why;
        // The last line says why; the ones before only tell where each plugin was found.
        std::string last = err.substr(0, err.find_last_not_of('\n') + 1);
        last = last.substr(last.find_last_of('\n') + 1);
        reasons[name] = last + " (status " + std::to_string(StatusOf(status)) + ")";
        EXPECT_NE(last.rfind("vantor-render: ", 0), std::string::npos) << name << " ends without a report: " << err;
    };
    for (const fs::path& file : files) {
        if (running.size() == kParallel) reap();
        const std::string name = file.filename().string();
        fs::create_directory(m_Dir / name);
        const fs::path vtp = m_Dir / name / "one.vtp";
        std::ofstream(vtp) << OneLibraryProject(file);
        const pid_t pid = StartRender({vtp.string(), "-n", "20", "--size", "640x480"}, m_Dir / name);
        ASSERT_GT(pid, 0);
        running[pid] = name;
    }
    while (!running.empty() && !HasFatalFailure()) reap();
    // Every library of Debian 12's frei0r-plugins renders.
    for (const auto& [name, why] : notRun) ADD_FAILURE() << name << ": " << why << ": " << reasons[name];
    EXPECT_EQ(rendered + notRun.size(), files.size());
}

// ---- Pictures --------------------------------------------------------------------------------------

TEST_F(Frei0rRender, SolidColourSourceThroughInvertGivesTheInvertedColour)
{
    const std::string bmp = Picture("invert", ProjectText({Colour(1.0f, 0.0f, 0.2f), {"invert0r.so"}}));
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth - 1, 0}, {320, 240}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(PixelAt(bmp, x, y), (std::array<int, 3>{255 - 51, 255, 0})) << x << "," << y;
}

TEST_F(Frei0rRender, MixerFedByTwoStagesAddsThem)
{
    // (R, G, B) 102, 51, 153 plus 51, 153, 153, blue saturating.
    const std::string bmp = Picture("mixer", ProjectText({Colour(0.4f, 0.2f, 0.6f), Colour(0.2f, 0.6f, 0.6f), {"addition.so"}},
                                                         {{0, 2, 0}, {1, 2, 1}}));
    for (const auto& [x, y] : {std::pair{0, 0}, {320, 240}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(PixelAt(bmp, x, y), (std::array<int, 3>{255, 204, 153})) << x << "," << y;
}

TEST_F(Frei0rRender, StoredParameterValueReachesTheFrei0rInstance)
{
    const auto grey = [&](const std::string& name, std::vector<float> brightness) {
        return PixelAt(Picture(name, ProjectText({Colour(0.4f, 0.4f, 0.4f), {"brightness.so", brightness}})), 320, 240);
    };
    const std::array<int, 3> neutral = grey("neutral", {0.5f}), bright = grey("bright", {0.8f}), dark = grey("dark", {0.2f});
    EXPECT_EQ(neutral, (std::array<int, 3>{102, 102, 102})) << "0.5 leaves the picture as it is";
    EXPECT_GT(bright[0], neutral[0]);
    EXPECT_LT(dark[0], neutral[0]);
}

TEST_F(Frei0rRender, BlurOverFourThreadsGivesTheSamePixelsAsOne)
{
    // A test pattern has edges for the blur to soften; the blur keeps no state between frames.
    const auto blurred = [&](const std::string& name, int threads) {
        CSlot blur{"squareblur.so", {0.2f}, threads};
        return Picture(name, ProjectText({{"test_pat_G.so"}, blur}), 9);
    };
    const std::string one = blurred("one", 1), four = blurred("four", 4);
    ASSERT_EQ(one.size(), size_t(54 + kWidth * kHeight * 4));
    EXPECT_TRUE(one == four) << "four threads change the picture";
    const std::string bare = Picture("bare", ProjectText({{"test_pat_G.so"}}), 9);
    EXPECT_FALSE(bare == one) << "the blur did nothing, so the comparison shows nothing";
}

}  // namespace
