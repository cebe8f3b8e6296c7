// Metaplugins end to end: projects exported with vantor-render, rendered
// through it as plugins of other projects, loaded by an independent FreeFrame
// host in plain C, and imported back.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "MetaplugTestKit.h"
#include "freeframe/FreeFrame.h"
#include "metaplugin/MetaplugImport.h"

extern char** environ;

namespace {

const std::string kDemo = std::string(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";

struct CRun {
    int Status = -1;
    std::string Out, Err;
};

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a program with its output caught in files named by tag in dir.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            const std::string& tag)
{
    const fs::path out = dir / (tag + "stdout.txt"), err = dir / (tag + "stderr.txt");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

CRun Wait(pid_t pid, const fs::path& dir, const std::string& tag)
{
    CRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    run.Out = ReadText(dir / (tag + "stdout.txt"));
    run.Err = ReadText(dir / (tag + "stderr.txt"));
    return run;
}

// Runs a program to its end in dir.
CRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir)
{
    return Wait(Spawn(program, args, dir, ""), dir, "");
}

// A project text of plugins in a chain, each with its one parameter's value
// (none for a negative value).
std::string ChainProject(const std::vector<std::pair<std::string, float>>& plugins, const std::string& extra = {})
{
    std::ostringstream s;
    s << "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t" << plugins.size() << "\nFFCurSel\t0\nFFSpeed\t1\n";
    for (const auto& [path, value] : plugins)
        if (value < 0)
            s << "FFPlug\t0\t0\t\"" << path << "\"\n";
        else
            s << "FFPlug\t1\t0\t\"" << path << "\"\n" << value << "\t-1\t-1\t0\t0\t0\t0.5\n";
    s << "MidiAssigns\t0\nRoutes\t0\n" << (extra.empty() ? "Metaplug\t0\nMetaparms\t0\nMPGroups\t0\n" : extra)
      << "LoadBal\t0\n";
    return s.str();
}

class MetaVantor : public CMetaplugTest {
protected:
    fs::path Write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_Dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Exports a project; the metaplugin's path.
    fs::path Export(const fs::path& project, const std::string& name)
    {
        const fs::path out = m_Dir / name;
        const CRun r = RunProgram(VANTOR_RENDER_EXE, {"--export-metaplugin", out.string(), project.string()}, m_Dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        return out;
    }
    // Frames 0 to n-1 rendered at a seed, each frame's bitmap bytes.
    std::vector<std::string> Render(const fs::path& project, int n, const std::string& tag, int seed = 5)
    {
        std::vector<std::string> args = {"-n", std::to_string(n), "--seed", std::to_string(seed)};
        for (int i = 0; i < n; i++) args.push_back("--export-frame=" + std::to_string(i) + "=" + (m_Dir / (tag + std::to_string(i) + ".bmp")).string());
        args.push_back(project.string());
        const CRun r = RunProgram(VANTOR_RENDER_EXE, args, m_Dir);
        EXPECT_EQ(r.Status, 0) << r.Err;
        std::vector<std::string> frames;
        for (int i = 0; i < n; i++) frames.push_back(ReadText(m_Dir / (tag + std::to_string(i) + ".bmp")));
        return frames;
    }
    static void ExpectSameFrames(const std::vector<std::string>& a, const std::vector<std::string>& b)
    {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_FALSE(a[i].empty());
            EXPECT_TRUE(a[i] == b[i]) << "frame " << i << " differs";
        }
    }
};

TEST_F(MetaVantor, DemoAsAMetapluginRendersTheDemosFrames)
{
    const fs::path demo = Export(kDemo, "Demo.so");
    CFFProject inside;
    std::vector<uint8_t> stream;
    ASSERT_TRUE(ReadMetaplugin(inside, demo.string(), stream));
    EXPECT_TRUE(inside.m_MetaplugInfo.m_EmbedPlugins);  // the bundled plugins are free: one self-contained file
    EXPECT_EQ(inside.m_MetaplugInfo.m_EmbDll.GetSize(), 4);
    EXPECT_EQ(inside.m_MetaplugInfo.m_PluginType, 1);  // its first stage is a source

    const fs::path project = Write("meta.vtp", ChainProject({{demo.string(), -1}}));
    ExpectSameFrames(Render(project, 40, "meta"), Render(kDemo, 40, "demo"));
}

TEST_F(MetaVantor, EffectMetapluginGivesTheFramesOfItsStages)
{
    // Blur and Invert, the blur radius as the metaplugin's one parameter.
    const std::string metaparm = "Metaplug\t1\nBlurInvert\nBLIV\nBlur then invert\nCopyleft\n0\t1\t0\n0\n"
                                 "Metaparms\t1\nRadius\t0\t0\t0\t0\t1\t0.3\nMPGroups\t0\n";
    const fs::path effect = Write("effect.vtp", ChainProject({{"Blur.so", 0.3f}, {"Invert.so", 0}}, metaparm));
    const fs::path so = Export(effect, "BlurInvert.so");
    CFFProject inside;
    std::vector<uint8_t> stream;
    ASSERT_TRUE(ReadMetaplugin(inside, so.string(), stream));
    EXPECT_EQ(inside.m_MetaplugInfo.m_PluginType, 0);
    EXPECT_EQ(inside.m_MetaplugInfo.m_Name, "BlurInvert");

    const fs::path viaMeta = Write("viameta.vtp", ChainProject({{"Sourcelet.so", 0.6f}, {so.string(), 0.3f}}));
    const fs::path direct = Write("direct.vtp", ChainProject({{"Sourcelet.so", 0.6f}, {"Blur.so", 0.3f}, {"Invert.so", 0}}));
    ExpectSameFrames(Render(viaMeta, 30, "viameta"), Render(direct, 30, "direct"));
}

TEST_F(MetaVantor, AnIndependentHostRunsMetapluginsSideBySide)
{
#if defined(__SANITIZE_THREAD__)
    // The host is not instrumented; the in-process engine is covered by the tests above.
    GTEST_SKIP() << "minutes under ThreadSanitizer for four host runs";
#endif
    const fs::path demo = Export(kDemo, "Demo.so");
    const fs::path effect = Export(Write("effect.vtp", ChainProject({{"Blur.so", 0.3f}, {"Invert.so", 0}})), "Effect.so");
    // Two hosts start at once on an empty cache: both unpack, neither spoils the other's files.
    const std::vector<std::string> args = {"-n", "12", demo.string(), effect.string()};
    const pid_t first = Spawn(VANTOR_FFHOST_EXE, args, m_Dir, "a");
    const CRun r = Wait(Spawn(VANTOR_FFHOST_EXE, args, m_Dir, "b"), m_Dir, "b");
    const CRun other = Wait(first, m_Dir, "a");
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(other.Status, 0) << other.Err;
    EXPECT_EQ(other.Out, r.Out);
    // Each round and size gives a line per plugin, the same in both rounds.
    std::istringstream lines(r.Out);
    std::vector<std::string> rounds[2];
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" round=");
        ASSERT_NE(at, std::string::npos) << line;
        rounds[line[at + 7] - '1'].push_back(line.substr(0, at) + line.substr(at + 8));
        EXPECT_EQ(line.find(" lit=0"), std::string::npos) << line;  // something was drawn
    }
    EXPECT_EQ(rounds[0].size(), 4u);
    EXPECT_EQ(rounds[0], rounds[1]);
    // One cache folder per set of embedded plugins, holding just those.
    const fs::path cache = m_Dir / "cache" / "Vantor" / "metaplugins";
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 2);
    for (const fs::directory_entry& folder : fs::directory_iterator(cache))
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path()))
            EXPECT_EQ(Bytes(file.path()), Bytes(BundledPlugin(file.path().stem().string()))) << file.path();
}

// A saved project names files inside its own folder relative to it.
fs::path InProjectFolder(const fs::path& project, const std::string& path)
{
    return fs::path(path).is_relative() ? project.parent_path() / path : fs::path(path);
}

TEST_F(MetaVantor, ImportGivesTheProjectBack)
{
    const fs::path demo = Export(kDemo, "Demo.so");
    const fs::path back = m_Dir / "back.vtp";
    CRun r = RunProgram(VANTOR_RENDER_EXE, {"--import-metaplugin", demo.string(), back.string()}, m_Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    CFFProject original, imported;
    ASSERT_TRUE(original.Read(kDemo));
    ASSERT_TRUE(imported.Read(back.string()));
    const fs::path folder = m_Dir / "data" / "Vantor" / "Plugins";
    for (size_t i = 0; i < original.m_PlugInfo.size(); i++) {
        EXPECT_EQ(InProjectFolder(back, imported.m_PlugInfo[i].m_Path), folder / original.m_PlugInfo[i].m_Path);
        imported.m_PlugInfo[i].m_Path = original.m_PlugInfo[i].m_Path;
    }
    original.m_MetaplugInfo.m_Name = imported.m_MetaplugInfo.m_Name;  // the export names it after its file
    original.m_MetaplugInfo.m_UniqueID = imported.m_MetaplugInfo.m_UniqueID;
    original.m_MetaplugInfo.m_Description = imported.m_MetaplugInfo.m_Description;
    original.m_MetaplugInfo.m_About = imported.m_MetaplugInfo.m_About;
    original.m_MetaplugInfo.m_PluginType = imported.m_MetaplugInfo.m_PluginType;
    std::string a, b;
    ASSERT_TRUE(original.WriteText(a));
    ASSERT_TRUE(imported.WriteText(b));
    EXPECT_EQ(a, b);

    // A second import finds the plugins already unpacked.
    WriteFileBytes((folder / "Blur.so").string(), "mine", 4);
    r = RunProgram(VANTOR_RENDER_EXE, {"--import-metaplugin", demo.string(), back.string()}, m_Dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Bytes(folder / "Blur.so"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
}

TEST_F(MetaVantor, LinkedPluginsAreFoundThroughMetavantorPath)
{
    // A plugin without "Copyleft" keeps the metaplugin from carrying its plugins.
    const fs::path elsewhere = m_Dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(TestPlugin("Depth32Only"), elsewhere / "Depth32Only.so");
    const fs::path project = Write("linked.vtp", ChainProject({{"Sourcelet.so", 0.6f}, {(elsewhere / "Depth32Only.so").string(), 0}}));
    const fs::path so = Export(project, "Linked.so");
    EXPECT_NE(ReadText(m_Dir / "stderr.txt").find("Can't embed these non-free plugins: Depth32Only.so"), std::string::npos);
    fs::rename(elsewhere, m_Dir / "moved");

    const fs::path back = m_Dir / "back.vtp";
    setenv("METAVANTOR_PATH", (m_Dir / "moved").c_str(), 1);
    const CRun r = RunProgram(VANTOR_RENDER_EXE, {"--import-metaplugin", so.string(), back.string()}, m_Dir);
    unsetenv("METAVANTOR_PATH");
    ASSERT_EQ(r.Status, 0) << r.Err;
    CFFProject imported;
    ASSERT_TRUE(imported.Read(back.string()));
    EXPECT_EQ(InProjectFolder(back, imported.m_PlugInfo[1].m_Path), m_Dir / "moved" / "Depth32Only.so");
    EXPECT_FALSE(fs::exists(m_Dir / "data" / "Vantor" / "Plugins"));  // nothing embedded, nothing unpacked
}

// Only plugMain leaves the library: the core inside, its rand and srand
// among it, can neither clash with another metaplugin's nor stand in for
// the host's.
TEST_F(MetaVantor, TheBaseLibraryExportsOnlyPlugMain)
{
    const std::string base = BundledPlugin("MetaVantor");
    void* lib = dlopen(base.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto definedHere = [&](const char* name) {
        Dl_info info{};
        void* p = dlsym(lib, name);
        return p && dladdr(p, &info) && info.dli_fname && fs::equivalent(info.dli_fname, base);
    };
    EXPECT_TRUE(definedHere("plugMain"));
    for (const char* name : {"rand", "srand", "_Z16SeedThreadRandombi", "_Z11ShowMessageRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"})
        EXPECT_FALSE(definedHere(name)) << name;
    // Not exported, the library answers as the base it is and runs nothing.
    auto main = reinterpret_cast<FF_Main_FuncPtr>(dlsym(lib, "plugMain"));
    EXPECT_EQ(FF_ResultWord(main(FF_INITIALISE, 0, 0)), FF_FAIL);
    dlclose(lib);
}

TEST_F(MetaVantor, ImportRefusesAPlainPlugin)
{
    const CRun r = RunProgram(VANTOR_RENDER_EXE, {"--import-metaplugin", BundledPlugin("Blur"), (m_Dir / "x.vtp").string()}, m_Dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("is not a metaplugin."), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(m_Dir / "x.vtp"));
}

}  // namespace
