// Vetting at first load: the probe's verdicts on hostile plugins, the cache of verdicts, and
// the engine refusing a library the probe refused while the running chain goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../freeframe/FFTestRig.h"
#include "vetting/PluginVetting.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder, removed with the test.
class CTempDir {
public:
    CTempDir()
    {
        std::string templ = (fs::temp_directory_path() / "vetting-XXXXXX").string();
        m_Path = mkdtemp(templ.data());
    }
    ~CTempDir() { fs::remove_all(m_Path); }
    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }

private:
    fs::path m_Path;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

constexpr CVetFormat kFormat{64, 48, FF_DEPTH_32};

// ThreadSanitizer maps memory below 4 GB, where a pointer cut to 32 bits may then land
// without a fault: the 32-bit plugin is left out under it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCutPointersFault = false;
#else
constexpr bool kCutPointersFault = true;
#endif

TEST(Vetting, ProbeRefusesEachHostilePluginNamingTheCallAndTheSignal)
{
    const struct {
        const char* plugin;
        std::string reason;  // empty: passes
    } cases[] = {
        {"SlowPlugin", ""},
        {"CopyPrefCopy", ""},
        {"WildInfo", ""},
        {"HugeParamCount", ""},  // refused by the ordinary load, in its own words
        {"InitFails", ""},
        {"CrashAtFrame10", "Its first test run crashed in processFrame with signal SIGSEGV (Segmentation fault) "
                           "at address 0x0."},
        {"DivideByZero", "Its first test run crashed in processFrame with signal SIGFPE (Floating point exception)"},
        {"Instance32", "The address is a 64-bit pointer cut to 32 bits: the plugin looks built for 32-bit hosts."},
        {"OverwriteFrame", "Its first test run wrote outside the frame in processFrame."},
        {"ExitInFrame", "Its first test run ended the program (exit) in processFrame."},
        {"HangInInit", "Its first test run did not return from initialise within 500 ms."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        if (!kCutPointersFault && std::string(c.plugin) == "Instance32") continue;
        CVetVerdict verdict;
        ASSERT_TRUE(CPluginVetting::Probe(TestPluginPath(c.plugin), kFormat, 500, verdict));
        EXPECT_EQ(verdict.Passed, c.reason.empty()) << verdict.Reason;
        EXPECT_NE(verdict.Reason.find(c.reason), std::string::npos) << verdict.Reason;
    }
}

class VettingCache : public testing::Test {
protected:
    CTempDir m_Temp;
    std::string m_Cache = m_Temp / "cache/PluginVetting.txt";
    std::string m_Library = m_Temp / "Plugin.so";

    void SetUp() override { fs::copy_file(TestPluginPath("SlowPlugin"), m_Library); }

    // A refusal written into the cache for the library as it is now.
    void PlantRefusal(const CVetFormat& format)
    {
        CLibraryStamp stamp;
        ASSERT_TRUE(stamp.Take(m_Library));
        CVettingCache(m_Cache).Put(stamp, format, {false, "planted"});
    }
};

TEST_F(VettingCache, SecondLoadTakesTheKeptVerdict)
{
    CPluginVetting vetting(m_Cache);
    EXPECT_TRUE(vetting.Vet(m_Library, kFormat).Passed);
    EXPECT_NE(ReadText(m_Cache).find(m_Library), std::string::npos);
    PlantRefusal(kFormat);
    EXPECT_EQ(vetting.Vet(m_Library, kFormat), (CVetVerdict{false, "planted"})) << "no new probe run";
}

// A call that ran out of time may have met a busy machine: the refusal is not kept.
TEST_F(VettingCache, HangIsRefusedButNotKept)
{
    fs::copy_file(TestPluginPath("HangInInit"), m_Library, fs::copy_options::overwrite_existing);
    CPluginVetting vetting(m_Cache);
    const CVetVerdict hung = vetting.Vet(m_Library, kFormat);
    EXPECT_FALSE(hung.Passed);
    EXPECT_TRUE(hung.TimedOut) << hung.Reason;
    CLibraryStamp stamp;
    ASSERT_TRUE(stamp.Take(m_Library));
    EXPECT_FALSE(CVettingCache(m_Cache).Find(stamp, kFormat).has_value());
}

TEST_F(VettingCache, ChangedLibraryOrFormatIsVettedAgain)
{
    PlantRefusal(kFormat);
    CPluginVetting vetting(m_Cache);
    EXPECT_TRUE(vetting.Vet(m_Library, {kFormat.Width, kFormat.Height, FF_DEPTH_24}).Passed)
        << "another format is probed anew";
    EXPECT_FALSE(vetting.Vet(m_Library, kFormat).Passed) << "the planted verdict still holds";
    // The same size and bytes, another modification time.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, m_Library.c_str(), times, 0), 0);
    EXPECT_TRUE(vetting.Vet(m_Library, kFormat).Passed);
    // Another library at the same path.
    PlantRefusal(kFormat);
    fs::copy_file(TestPluginPath("CrashAtFrame10"), m_Library, fs::copy_options::overwrite_existing);
    const CVetVerdict crash = vetting.Vet(m_Library, kFormat);
    EXPECT_FALSE(crash.Passed);
    EXPECT_NE(crash.Reason.find("SIGSEGV"), std::string::npos) << crash.Reason;
}

TEST_F(VettingCache, TruncatedOrGarbageCacheIsRebuilt)
{
    PlantRefusal(kFormat);
    const std::string good = ReadText(m_Cache);
    const std::string bad[] = {
        good.substr(0, good.size() - 1),            // cut short
        "garbage\n",                                 // no header
        good + "1 2 zz 3 4 5 1\tx\t/some/where\n",  // a garbled row
        std::string("\0\xff\x01", 3),
    };
    for (const std::string& text : bad) {
        WriteText(m_Cache, text);
        CPluginVetting vetting(m_Cache);
        EXPECT_TRUE(vetting.Vet(m_Library, kFormat).Passed) << "the planted refusal is gone with the file";
        const std::string rebuilt = ReadText(m_Cache);
        EXPECT_TRUE(rebuilt.starts_with("Vantor plugin vetting 1\n")) << rebuilt;
        EXPECT_NE(rebuilt.find(m_Library), std::string::npos);
        PlantRefusal(kFormat);
    }
}

// The engine refuses what the probe refused, with one error naming the library and the
// call, while the chain that runs goes on; ten crashing libraries in turn change nothing.
TEST(VettingEngine, RefusedPluginsLeaveTheRunningChainGoing)
{
    CTempDir temp;
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    CFFRig rig(64, 48, 32);
    rig.Engine.SetPluginVetting(true);
    ASSERT_EQ(rig.Add(PluginPath("Sourcelet")), 0);
    rig.Display.Want(20);
    ASSERT_TRUE(rig.Engine.Run(true));
    for (int i = 0; i < 10; i++) {
        const std::string path = temp / ("Crash" + std::to_string(i) + ".so");
        fs::copy_file(TestPluginPath(i % 2 && kCutPointersFault ? "Instance32" : "CrashAtFrame10"), path);
        EXPECT_EQ(rig.Add(path), -1);
        const auto errors = rig.Engine.TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, CEngine::FFERR_LOAD);
        EXPECT_EQ(errors[0].second, path);
        EXPECT_NE(rig.Engine.LastReason().find("crashed in processFrame with signal SIGSEGV"), std::string::npos)
            << rig.Engine.LastReason();
    }
    EXPECT_TRUE(rig.Display.Wait());
    EXPECT_TRUE(rig.Engine.IsRunning());
    EXPECT_EQ(rig.Engine.GetSlotCount(), 1);
    // A library that passes loads as before.
    EXPECT_EQ(rig.Add(PluginPath("Invert")), 1);
    ASSERT_TRUE(rig.Engine.Run(false));
    unsetenv("XDG_DATA_HOME");
}

// A library vetted at one format is vetted again when the engine's format changes.
TEST(VettingEngine, FormatChangeVetsAtTheNewFormat)
{
    CTempDir temp;
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    CFFRig rig(64, 48, 32);
    rig.Engine.SetPluginVetting(true);
    const std::string path = temp / "Plugin.so";
    fs::copy_file(TestPluginPath("SlowPlugin"), path);
    ASSERT_EQ(rig.Add(path), 0);
    // A refusal waiting at the new format, as if a probe had found one.
    CLibraryStamp stamp;
    ASSERT_TRUE(stamp.Take(path));
    CVettingCache(CVettingCache::DefaultFile()).Put(stamp, {32, 24, FF_DEPTH_32}, {false, "planted"});
    EXPECT_FALSE(rig.Engine.SetVideoFormat(32, 24, 32));
    EXPECT_EQ(rig.Engine.LastReason(), "planted");
    EXPECT_FALSE(rig.Slot(0)->GetInstance().IsValid()) << "the stage passes its input on";
    EXPECT_TRUE(rig.Engine.SetVideoFormat(64, 48, 32));
    EXPECT_TRUE(rig.Slot(0)->GetInstance().IsValid());
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
