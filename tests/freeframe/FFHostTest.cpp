// The FreeFrame host side: loading libraries into stages, the failures a library can cause,
// the special libraries, the clip player protocol, the properties text and the engine's frame
// format. The plugins are real libraries from the test and bundled plugin folders.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "FFTestRig.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {

namespace fs = std::filesystem;

// Whether the library file is mapped into this process.
bool IsMapped(const std::string& path)
{
    // The kernel lists mappings by their resolved path, so symbolic links are followed first. A
    // file that does not exist cannot be resolved and counts as not mapped, which is the answer
    // for Missing.so. For the same reason the question has to be asked before a library copy is
    // deleted.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return false;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= real.native().size() && line.ends_with(real.native())) return true;
    return false;
}

// A file that cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be loaded or given a new date straight away. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary folder for library copies, removed with the test.
class CTempDir {
public:
    CTempDir()
    {
        std::string templ = (fs::temp_directory_path() / "ffhost-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters of its argument, hence the
        // writable string. The path takes its own copy before that string goes away.
        m_Path = mkdtemp(templ.data());
    }
    ~CTempDir() { fs::remove_all(m_Path); }
    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }

private:
    fs::path m_Path;
};

// Builds a time in the machine's local zone from ordinary calendar numbers. std::tm counts years
// from 1900 and months from 0, so 24 December 2006 is stored as year 106 and month 11.
time_t LocalTime(int year, int month, int day, int hour, int min, int sec)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    // A negative value makes mktime work out for itself whether summer time applies on that date.
    // A fixed 0 would shift the summer dates by an hour in zones that have it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Sets the access and modification times to a whole second. The assertion returns from this helper
// only, so after a failure the calling test goes on with the file's old date.
void SetModTime(const std::string& path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FFHost : public testing::Test {
protected:
    // A 64 by 48 frame at 32 bits is the starting format of each test. Tests that set no format of
    // their own count on it, such as the one comparing 64 * 48 * 4 bytes.
    CFFRig m_Rig{64, 48, 32};
    CTempDir m_Temp;

    // Creates a stage that must fail, with exactly the one error given.
    void ExpectRefused(const std::string& path, int code, const std::string& name)
    {
        // The owner frees the stage even when an assertion below returns early.
        std::unique_ptr<CFFPluginEx> stage(new CFFPluginEx);
        EXPECT_FALSE(stage->Create(&m_Rig.Engine, path));
        // Callers run this helper in loops and expect one error each time, so taking the errors
        // must also clear them.
        const auto errors = m_Rig.Engine.TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, code);
        EXPECT_EQ(errors[0].second, name);
        // The stage has to be gone before the mapping is checked, since a stage may hold its
        // library until it is destroyed. The check also needs the library to be in use nowhere
        // else in the process: a slot with the same file would keep it mapped.
        stage.reset();
        EXPECT_FALSE(IsMapped(path)) << "the failed stage released its library";
    }
};

// ---- Creation and its failures ----------------------------------------------------------------

TEST_F(FFHost, EachFailureReportsItsErrorAndLeavesTheEngineRunning)
{
    // Libraries the system loader refuses: a text file, and real plugins marked for another
    // machine and for 32 bits.
    WriteFile(m_Temp / "Notes.so", "not a library\n");
    std::string foreign = ReadFile(PluginPath("Invert"));
    ASSERT_GT(foreign.size(), sizeof(Elf64_Ehdr));
    reinterpret_cast<Elf64_Ehdr*>(foreign.data())->e_machine = EM_AARCH64;
    WriteFile(m_Temp / "Aarch64.so", foreign);
    // As the loader sees an i386 library: a 32-bit ELF file.
    std::string i386 = ReadFile(PluginPath("Invert"));
    i386[EI_CLASS] = ELFCLASS32;
    reinterpret_cast<Elf64_Ehdr*>(i386.data())->e_machine = EM_386;
    WriteFile(m_Temp / "I386.so", i386);

    // A library that needs one that is not there.
    std::string needy = ReadFile(PluginPath("Invert"));
    const size_t libc = needy.find("libc.so.6");
    ASSERT_NE(libc, std::string::npos);
    needy.replace(libc, 9, "libz.so.0");
    WriteFile(m_Temp / "Needy.so", needy);

    // A failure to load says why, in the loader's words or in ours.
    const struct {
        std::string path;
        int code;
        std::string reason;
    } cases[] = {
        {m_Temp / "Missing.so", CEngine::FFERR_LOAD, "cannot open shared object file: No such file or directory"},
        {m_Temp / "Notes.so", CEngine::FFERR_LOAD, "file too short"},
        {m_Temp / "Aarch64.so", CEngine::FFERR_LOAD, "The library is built for another kind of processor."},
        {m_Temp / "I386.so", CEngine::FFERR_LOAD, "wrong ELF class: ELFCLASS32"},
        {m_Temp / "Needy.so", CEngine::FFERR_LOAD,
         "libz.so.0: cannot open shared object file: No such file or directory"},
        {TestPluginPath("NoPlugMain"), CEngine::FFERR_LOAD, "undefined symbol: plugMain"},
        {TestPluginPath("InitFails"), CEngine::FFERR_LOAD, "The plugin refused to initialise."},
        {TestPluginPath("GarbagePointers"), CEngine::FFERR_PLUGIN_NAME, ""},
        {TestPluginPath("InfoOnce"), CEngine::FFERR_PLUGIN_INFO, ""},
        {TestPluginPath("InstantiateZero"), CEngine::FFERR_INSTANTIATE, ""},
        {TestPluginPath("GarbageParamName"), CEngine::FFERR_PARAM_NAME, ""},
        // Pointers into nothing are read without a fault, as no answer.
        {TestPluginPath("WildInfo"), CEngine::FFERR_PLUGIN_NAME, ""},
        {TestPluginPath("WildParamName"), CEngine::FFERR_PARAM_NAME, ""},
        // Counts that would exhaust memory or the graph walk.
        {TestPluginPath("HugeParamCount"), CEngine::FFERR_LOAD,
         "It reports 2147483647 parameters; at most 1024 are supported."},
        {TestPluginPath("HugeInputCount"), CEngine::FFERR_LOAD,
         "It reports 2147483647 inputs; at most 64 are supported."},
        {TestPluginPath("MillionInputs"), CEngine::FFERR_LOAD, "It reports 1000000 inputs; at most 64 are supported."},
    };
    ASSERT_EQ(m_Rig.Add(PluginPath("Sourcelet")), 0);
    const int serial = m_Rig.Slot(0)->GetSerial();
    m_Rig.Display.Want(5);
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectRefused(c.path, c.code, c.path);
        EXPECT_EQ(m_Rig.Engine.LastReason(), c.reason);
    }
    EXPECT_TRUE(m_Rig.Display.Wait());
    EXPECT_TRUE(m_Rig.Engine.IsRunning());
    EXPECT_EQ(m_Rig.Engine.GetSlotCount(), 1);
    ASSERT_EQ(m_Rig.Add(PluginPath("Invert")), 1);
    EXPECT_EQ(m_Rig.Slot(1)->GetSerial(), serial + 1) << "no failed stage took a serial";
}

// A library that hangs while it is loaded or instantiated is given up on after the frame
// time-out, with one error naming the call; it stays mapped for the thread stuck in it, and the
// engine plays on and takes further stages.
TEST_F(FFHost, LibraryThatHangsWhileLoadingIsGivenUpAndTheEngineGoesOn)
{
    m_Rig.Engine.SetFrameTimeout(CFFEngine::MIN_FRAME_TIMEOUT);
    const std::string limit = std::to_string(CFFEngine::MIN_FRAME_TIMEOUT);
    ASSERT_EQ(m_Rig.Add(PluginPath("Sourcelet")), 0);
    m_Rig.Display.Want(5);
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    for (const auto& [name, call] : {std::pair{"HangInInit", "initialise"}, {"HangInInstantiate", "instantiate"},
                                      {"Frei0rHangInConstruct", "f0r_construct"}}) {
        SCOPED_TRACE(name);
        const std::string path = TestPluginPath(name);
        auto stage = std::make_unique<CFFPluginEx>();
        EXPECT_FALSE(stage->Create(&m_Rig.Engine, path));
        const auto errors = m_Rig.Engine.TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, CEngine::FFERR_LOAD);
        EXPECT_EQ(errors[0].second, path);
        EXPECT_EQ(m_Rig.Engine.LastReason(), FormatStr(IDS_FF_LOAD_HUNG, call, limit));
        stage.reset();
        EXPECT_TRUE(IsMapped(path)) << "a library with a thread inside is never unloaded";
        EXPECT_TRUE(m_Rig.Engine.TakeErrors().empty()) << "one message only";
    }
    EXPECT_TRUE(m_Rig.Display.Wait());
    EXPECT_TRUE(m_Rig.Engine.IsRunning());
    ASSERT_EQ(m_Rig.Add(PluginPath("Invert")), 1);
}

// The library handle on its own: the load gives up after the limit, the handle is stuck and
// only forgotten, and loads a working library again; the properties say why they are missing.
TEST_F(FFHost, LibraryHandleGivesUpAHungLoadAndLoadsTheNextLibrary)
{
    CFFPlugin lib;
    lib.SetTimeLimit(100);
    EXPECT_FALSE(lib.Load(TestPluginPath("HangInInit")));
    EXPECT_TRUE(lib.IsStuck());
    EXPECT_EQ(lib.GetLoadError(), FormatStr(IDS_FF_LOAD_HUNG, "initialise", "100"));
    EXPECT_EQ(lib.GetMain(), nullptr);
    ASSERT_TRUE(lib.Load(PluginPath("Invert")));
    EXPECT_FALSE(lib.IsStuck());
    std::string name;
    EXPECT_TRUE(lib.GetPluginName(name));
    EXPECT_EQ(name, "Invert");
    CFFInstance instance;
    EXPECT_TRUE(instance.Instantiate(&lib, VideoInfoStruct{64, 48, FF_DEPTH_32, FF_ORIENTATION_TL}));
    EXPECT_TRUE(instance.Deinstantiate());
    EXPECT_TRUE(lib.Free());
    EXPECT_FALSE(IsMapped(PluginPath("Invert")));

    std::vector<std::string> shown;
    SetMessageHook([&](const std::string& text) { shown.push_back(text); });
    std::string text, caption;
    const std::string path = TestPluginPath("HangInInit");
    EXPECT_FALSE(CFFPlugin::GetProperties(path, text, caption, 100));
    SetMessageHook(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Error loading plugin '" + path + "'. " +
                                              FormatStr(IDS_FF_LOAD_HUNG, "initialise", "100")});
}

// Loads HangInLoad and then Invert, and exits 3 when both were refused as they should be. The
// process cannot load or unload a library after it: a death test gives it one of its own.
void LoadPastTheHeldLoaderAndExit()
{
    alarm(20);  // an exit that waits for the loader ends in SIGALRM
    const std::string hung = TestPluginPath("HangInLoad");
    CFFPlugin first, next;
    first.SetTimeLimit(100);
    next.SetTimeLimit(100);
    const bool givenUp = !first.Load(hung) && first.GetLoadError() == FormatStr(IDS_FF_LOAD_HUNG, "loading", "100");
    const bool refused =
        !next.Load(PluginPath("Invert")) && next.GetLoadError() == FormatStr(IDS_FF_LOAD_LOADER_HELD, hung);
    std::fprintf(stderr, "%s\n%s\n", first.GetLoadError().c_str(), next.GetLoadError().c_str());
    std::exit(givenUp && refused ? 3 : 4);
}

// A library that hangs in its constructors holds the system loader: its load is given up, a
// later load is refused at once naming it, and exit ends the process with its status instead
// of waiting for the loader to unload everything.
TEST(FFHostLoader, LibraryThatHangsInItsConstructorsIsGivenUpAndLaterLoadsAreRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadPastTheHeldLoaderAndExit(), testing::ExitedWithCode(3), "");
}

TEST_F(FFHost, UnsupportedDepthIsRefusedUntilTheEngineSwitches)
{
    const std::string path = TestPluginPath("Depth32Only");
    for (int bits : {16, 24}) {
        // This succeeds because no slot holds a stage that could object; the refusal comes only
        // when the plugin is loaded.
        ASSERT_TRUE(m_Rig.Engine.SetVideoFormat(64, 48, bits));
        ExpectRefused(path, CEngine::FFERR_BIT_DEPTH, path);
    }
    // The same file is now accepted, so an earlier refusal leaves nothing behind that blocks a
    // later try.
    ASSERT_TRUE(m_Rig.Engine.SetVideoFormat(64, 48, 32));
    EXPECT_EQ(m_Rig.Add(path), 0);
    EXPECT_TRUE(m_Rig.Engine.TakeErrors().empty());
}

// A stage that cannot take a new format keeps no instance for the old one, and every other
// stage still gets the new format: the frames are smaller now.
TEST_F(FFHost, FormatChangeThatAStageRefusesLeavesNoStaleInstance)
{
    ASSERT_EQ(m_Rig.Add(TestPluginPath("Depth32Only")), 0);
    ASSERT_EQ(m_Rig.Add(PluginPath("Invert")), 1);
    // False reports that a stage failed, not that the format was rejected. The checks below show
    // the engine already at 16 bits, with frames of 64 * 48 * 2 = 6144 bytes.
    EXPECT_FALSE(m_Rig.Engine.SetVideoFormat(64, 48, 16));
    const auto errors = m_Rig.Engine.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, CEngine::FFERR_BIT_DEPTH);
    EXPECT_EQ(m_Rig.Engine.GetBitCount(), 16);
    EXPECT_EQ(m_Rig.Engine.GetFrameSize(), 64 * 48 * 2);
    EXPECT_FALSE(m_Rig.Slot(0)->GetInstance().IsValid());
    EXPECT_TRUE(m_Rig.Slot(1)->GetInstance().IsValid());

    // Blank frames pass the instance-less stage; Invert turns every 16-bit pixel white.
    m_Rig.Display.Want(10);
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    ASSERT_TRUE(m_Rig.Display.Wait());
    // Stopping first means no later frame can replace the one being compared.
    ASSERT_TRUE(m_Rig.Engine.Run(false));
    EXPECT_EQ(m_Rig.Display.Frame(), std::vector<uint8_t>(64 * 48 * 2, 0xFF));

    // Returning to a depth the plugin supports gives slot 0 an instance again, without the stage
    // being removed and added anew.
    EXPECT_TRUE(m_Rig.Engine.SetVideoFormat(64, 48, 32));
    EXPECT_TRUE(m_Rig.Slot(0)->GetInstance().IsValid());
}

TEST_F(FFHost, NamesAndIDsAreReadByTheirFixedSizesAndTrimmed)
{
    CFFPluginEx* stage = m_Rig.Make(TestPluginPath("Name16"));
    ASSERT_TRUE(stage);
    // Ownership is taken after the null check; only a null pointer can leave the test before this
    // line, so nothing leaks.
    std::unique_ptr<CFFPluginEx> owner(stage);
    // The name fills all 16 characters of its field, leaving no room for a terminating null.
    // Reading it as an ordinary C string would run on into the bytes that follow.
    EXPECT_EQ(stage->GetPluginName(), "ExactlySixteen16");
    EXPECT_EQ(stage->GetName(), "ExactlySixteen16");
    EXPECT_EQ(stage->GetUniqueID(), 0x20204241u) << "'A', 'B' and two blanks, little endian";
    std::string id, path;
    ASSERT_TRUE(stage->GetLibrary().GetUniqueID(id));
    // The numeric ID keeps the two padding blanks, while the text form drops them.
    EXPECT_EQ(id, "AB");
    ASSERT_TRUE(stage->GetLibrary().GetPath(path));
    EXPECT_EQ(path, TestPluginPath("Name16"));
    ASSERT_EQ(stage->GetParms().GetSize(), 2);
    EXPECT_EQ(stage->GetParms()[0].m_Name, "SixteenCharParam");
    EXPECT_EQ(stage->GetParms()[0].m_Value, 0.5f);
    EXPECT_EQ(stage->GetParms()[1].m_Name, "Level");
    EXPECT_EQ(stage->GetParms()[1].m_Value, 1.0f);
    // The literal occupies 13 bytes but the size given is 16, so reading has to end at the null at
    // index 8. The blank, tab, return and newline before it are then trimmed, leaving "Blur".
    EXPECT_EQ(CFFPlugin::FieldText("Blur \t\r\n\0xyz", 16), "Blur");
    EXPECT_EQ(CFFPlugin::FieldText("ab\0cdef", 7), "ab");
}

TEST_F(FFHost, StageTakesItsShapeFromTheCapabilities)
{
    // The input count does not drop below 1, even for a source or a plugin that reports a maximum
    // of zero. The copy preference is kept as the plugin gave it, so 6 stays 6, and it is separate
    // from the ability to copy: a preference of 6 can go with canCopy false.
    const struct {
        std::string path;
        bool source, canCopy;
        int copyPref, inputs;
    } cases[] = {
        {PluginPath("Sourcelet"), true, false, 0, 1},
        {PluginPath("Invert"), false, true, 1, 1},
        {PluginPath("Crossfade"), false, true, 2, 2},
        {TestPluginPath("MaxInputZero"), false, false, 1, 1},
        {TestPluginPath("CopyPrefCopy"), false, true, 2, 1},
        {TestPluginPath("FakeOrloMixer"), false, false, 6, 1},  // process copy answered with FF_FAIL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<CFFPluginEx> stage(m_Rig.Make(c.path));
        ASSERT_TRUE(stage);
        EXPECT_EQ(stage->IsSource(), c.source);
        EXPECT_EQ(stage->CanCopy(), c.canCopy);
        EXPECT_EQ(stage->GetCopyPref(), c.copyPref);
        EXPECT_EQ(stage->GetNumInputs(), c.inputs);
    }
}

// A one-input plugin that can process copies: preference 2 is driven by processFrameCopy (which
// fills the output with 0x22), preference 1 by processFrame (which fills the frame with 0x11).
TEST_F(FFHost, CopyPreferenceChoosesTheProcessingCall)
{
    const struct {
        const char* plugin;
        bool useCopy;
        uint8_t fill;
    } cases[] = {{"CopyPrefCopy", true, 0x22}, {"CopyPrefInPlace", false, 0x11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        ASSERT_EQ(m_Rig.Add(TestPluginPath(c.plugin)), 0);
        m_Rig.Display.Want(3);
        ASSERT_TRUE(m_Rig.Engine.Run(true));
        ASSERT_TRUE(m_Rig.Display.Wait());
        ASSERT_TRUE(m_Rig.Engine.Run(false));
        EXPECT_EQ(m_Rig.Slot(0)->UsesCopy(), c.useCopy);
        EXPECT_EQ(m_Rig.Display.Frame(), std::vector<uint8_t>(64 * 48 * 4, c.fill));
        // Empties the chain so that the next plugin lands in slot 0 again and its fill is not
        // mixed with this one's.
        ASSERT_TRUE(m_Rig.Engine.DeleteSlot(0));
    }
}

TEST_F(FFHost, LibraryInTwoSlotsIsInitialisedTwiceAndUnloadedWithTheLast)
{
    const std::string path = TestPluginPath("InitCounter");
    ASSERT_EQ(m_Rig.Add(path), 0);
    ASSERT_EQ(m_Rig.Add(path), 1);
    const CFFPlugin& second = m_Rig.Slot(1)->GetLibrary();
    // The plugin answers two private capability numbers with its own counts: 9001 for
    // initialisations and 9002 for deinitialisations. Both slots share one mapped library, so
    // either can read the totals.
    EXPECT_EQ(second.GetPluginCaps(9001), 2u);
    EXPECT_EQ(second.GetPluginCaps(9002), 0u);
    ASSERT_TRUE(m_Rig.Engine.DeleteSlot(0));
    // Deleting slot 0 moved the second stage down into it. The count of 1 shows that the first
    // stage deinitialised its own use, while the library stays mapped for the other.
    EXPECT_EQ(m_Rig.Slot(0)->GetLibrary().GetPluginCaps(9002), 1u);
    EXPECT_TRUE(IsMapped(path));
    ASSERT_TRUE(m_Rig.Engine.DeleteSlot(0));
    EXPECT_FALSE(IsMapped(path));
}

TEST_F(FFHost, LibraryThatFailsToInitialiseIsNeverDeinitialised)
{
    // The test's own handle keeps the library, and so its count, loaded.
    const std::string path = TestPluginPath("InitFailsCounter");
    // Loading the same path again yields the same mapping, so this handle and the stage see one
    // shared counter.
    void* own = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(own);
    auto main = reinterpret_cast<FF_Main_FuncPtr>(dlsym(own, "plugMain"));
    ASSERT_TRUE(main);
    std::unique_ptr<CFFPluginEx> stage(new CFFPluginEx);
    EXPECT_FALSE(stage->Create(&m_Rig.Engine, path));
    // Destroying the stage is the last point at which it could deinitialise the library, so the
    // count is read only afterwards.
    stage.reset();
    EXPECT_EQ(FF_ResultWord(main(FF_GETPLUGINCAPS, 9002, 0)), 0u);
    dlclose(own);
}

// A handle filled by Attach only borrows: neither its destruction nor its own Instantiate ends
// the owner's instance, while an owned instance is ended before a handle takes another.
TEST_F(FFHost, BorrowedInstanceHandleNeverEndsTheOwnersInstance)
{
    // Declared before the instances, so it is destroyed after them and their code is still loaded
    // when they end.
    CFFPlugin lib;
    ASSERT_TRUE(lib.Load(TestPluginPath("InitCounter")));
    // Capability 9003 answers with the number of live instances, which the test follows as handles
    // come and go.
    auto alive = [&] { return lib.GetPluginCaps(9003); };
    const VideoInfoStruct video{8, 8, FF_DEPTH_32, FF_ORIENTATION_TL};
    CFFInstance owner;
    ASSERT_TRUE(owner.Instantiate(&lib, video));
    {
        CFFInstance borrowed;
        EXPECT_TRUE(borrowed.Attach(owner));
        EXPECT_EQ(borrowed.GetInstance(), owner.GetInstance());
        // The handle swaps its borrowed instance for one of its own. The owner's instance lives
        // on, making two, and leaving the block ends only the new one.
        ASSERT_TRUE(borrowed.Instantiate(&lib, video));
        EXPECT_EQ(alive(), 2u);
    }
    EXPECT_EQ(alive(), 1u);
    {
        CFFInstance borrowed;
        borrowed.Attach(owner);
    }
    EXPECT_EQ(alive(), 1u);
    CFFInstance other;
    ASSERT_TRUE(other.Instantiate(&lib, video));
    // Before this call two instances are alive, one for each handle. Attaching ends the one that
    // this handle created, then borrows the owner's, leaving one.
    EXPECT_TRUE(other.Attach(owner));
    EXPECT_EQ(alive(), 1u) << "the instance the handle owned was ended";
    CFFInstance empty;
    EXPECT_FALSE(other.Attach(empty));
    // The count falls to 0, so the owner's instance was the last one left and the borrowing handle
    // kept none alive.
    EXPECT_TRUE(owner.Deinstantiate());
    EXPECT_EQ(alive(), 0u);
}

// ---- Special libraries ------------------------------------------------------------------------

TEST_F(FFHost, KnownBugLibraryIsRefusedWhenDatedBeforeTheFix)
{
    // The limit is midnight, local time, at the start of 24 December 2006: one second earlier is
    // refused, midnight itself is accepted. File names are compared without regard to case, and an
    // old date does no harm under another name.
    const struct {
        const char* fileName;
        time_t modified;
        bool refused;
    } cases[] = {
        {"OrloMixer.so", LocalTime(2006, 12, 23, 23, 59, 59), true},
        {"OrloMixer.so", LocalTime(2006, 12, 24, 0, 0, 0), false},
        {"orloMIXER.SO", LocalTime(2005, 6, 1, 12, 0, 0), true},
        {"OtherMixer.so", LocalTime(2005, 6, 1, 12, 0, 0), false},
    };
    const std::string original = ReadFile(TestPluginPath("FakeOrloMixer"));
    for (const auto& c : cases) {
        const std::string path = m_Temp / c.fileName;
        SCOPED_TRACE(path);
        WriteFile(path, original);
        // The date is set after the write, because writing would renew it.
        SetModTime(path, c.modified);
        if (c.refused) {
            // The error carries the fixed name from the list of known libraries, not the path or
            // spelling of the file, unlike the other refusals.
            ExpectRefused(path, CEngine::FFERR_KNOWN_BUG, "OrloMixer.so");
        } else {
            // The temporary owner destroys the stage at the end of this statement, before the file
            // is removed.
            EXPECT_TRUE(std::unique_ptr<CFFPluginEx>(m_Rig.Make(path)));
            EXPECT_TRUE(m_Rig.Engine.TakeErrors().empty());
        }
        fs::remove(path);
    }
}

TEST_F(FFHost, ClipPlayerIsASourceNamedReelixOfVersionTwoOrMore)
{
    const struct {
        const char* plugin;
        bool clipFollows;
        bool isClipPlayer;
        uint32_t capsAsked;
    } cases[] = {
        {"ReelixClip", false, true, CFFPluginEx::CLIP_CAPS_NO_CLIP},
        {"ReelixClip", true, true, CFFPluginEx::CLIP_CAPS_WITH_CLIP},
        {"ReelixOld", false, false, 0},
        {"ReelixEffect", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plugin << " clip follows " << c.clipFollows);
        // This has to come before the stage is made, since the capability question checked below
        // is put to the plugin during creation.
        m_Rig.Engine.SetClipFollows(c.clipFollows);
        std::unique_ptr<CFFPluginEx> stage(m_Rig.Make(TestPluginPath(c.plugin)));
        ASSERT_TRUE(stage);
        EXPECT_EQ(stage->IsClipPlayer(), c.isClipPlayer);
        // Capability 9000 returns which clip question the plugin was asked, with 0 for none. The
        // old version and the effect show 0, so plugins that do not qualify are never sent the
        // private question.
        EXPECT_EQ(stage->GetLibrary().GetPluginCaps(9000), c.capsAsked);
        EXPECT_EQ(stage->SetClipPath("/clips/a.avi"), c.isClipPlayer);
    }
}

TEST_F(FFHost, ClipPathGoesThroughThePrivateParameterAndSurvivesAFormatChange)
{
    ASSERT_EQ(m_Rig.Add(TestPluginPath("ReelixClip")), 0);
    // The pointer stays good through the format change below, which replaces the plugin instance
    // inside the stage but not the stage.
    CFFPluginEx* clip = m_Rig.Slot(0);
    ASSERT_TRUE(clip->GetClipPath());
    EXPECT_STREQ(clip->GetClipPath(), "") << "no clip yet: the plugin answers null";
    ASSERT_TRUE(clip->SetClipPath("/clips/one.avi"));
    EXPECT_STREQ(clip->GetClipPath(), "/clips/one.avi");

    // The new instance for the new format gets the clip of the old one.
    ASSERT_TRUE(m_Rig.Engine.SetVideoFormat(32, 24, 24));
    EXPECT_STREQ(clip->GetClipPath(), "/clips/one.avi");

    // While the engine runs, the call is made with the stage parked and the engine goes on.
    m_Rig.Display.Want(3);
    ASSERT_TRUE(m_Rig.Engine.Run(true));
    EXPECT_TRUE(clip->SetClipPath("/clips/two.avi"));
    EXPECT_STREQ(clip->GetClipPath(), "/clips/two.avi");
    EXPECT_TRUE(m_Rig.Engine.IsRunning());
    EXPECT_TRUE(m_Rig.Display.Wait());
}

// ---- Properties text --------------------------------------------------------------------------

TEST_F(FFHost, PropertiesTextListsInformationAndCapabilities)
{
    const struct {
        std::string path;
        const char* caption;
        const char* text;
    } cases[] = {
        {PluginPath("Invert"), "Invert Properties",
         "Plugin Name:\tInvert\nUnique ID:\tVINV\nAPI Version:\t1.000\nPlugin Version:\t1.000\n"
         "Plugin Type:\tEffect\nDescription:\tInverts the colours\n"
         "Author/License:\tCopyleft: free to use, change and embed in metaplugins\n16-bit Video:\tYes\n24-bit Video:\tYes\n"
         "32-bit Video:\tYes\nProcess Copy:\tYes\nMin. Frames:\t1\nMax. Frames:\t1\nCopy/In Place:\tIn Place"},
        {PluginPath("Sourcelet"), "Globedemo Properties",
         "Plugin Name:\tGlobedemo\nUnique ID:\tDSRC\nAPI Version:\t1.000\nPlugin Version:\t1.000\n"
         "Plugin Type:\tSource\nAuthor/License:\tCopyleft: free to use, change and embed in metaplugins\n"
         "16-bit Video:\tNo\n24-bit Video:\tYes\n32-bit Video:\tYes\nProcess Copy:\tNo\n"
         "Min. Frames:\t1\nMax. Frames:\t1\nCopy/In Place:\tNone"},
        // Failed capabilities are left out; a preference beyond the known ones shows as the last.
        {TestPluginPath("FakeOrloMixer"), "FakeOrloMixer Properties",
         "Plugin Name:\tFakeOrloMixer\nUnique ID:\tLKEY\nAPI Version:\t1.000\nPlugin Version:\t1.000\n"
         "Plugin Type:\tEffect\n16-bit Video:\tYes\n24-bit Video:\tYes\n32-bit Video:\tYes\n"
         "Max. Frames:\t1\nCopy/In Place:\tBoth"},
        {TestPluginPath("ReelixClip"), "Reelix Clip Properties",
         "Plugin Name:\tReelix Clip\nUnique ID:\tRXCP\nAPI Version:\t1.000\nPlugin Version:\t2.000\n"
         "Plugin Type:\tSource\n16-bit Video:\tYes\n24-bit Video:\tYes\n32-bit Video:\tYes\nProcess Copy:\tNo\n"
         "Min. Frames:\t1\nMax. Frames:\t1\nCopy/In Place:\tIn Place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text, caption;
        ASSERT_TRUE(CFFPlugin::GetProperties(c.path, text, caption));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(caption, c.caption);
    }
}

TEST_F(FFHost, PropertiesOfALibraryThatDoesNotLoadShowAnError)
{
    std::vector<std::string> shown;
    SetMessageHook([&](const std::string& text) { shown.push_back(text); });
    std::string text, caption;
    const std::string path = TestPluginPath("InitFails");
    EXPECT_FALSE(CFFPlugin::GetProperties(path, text, caption));
    SetMessageHook(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Error loading plugin '" + path + "'. The plugin refused to initialise."});
}

// ---- Engine frame format ----------------------------------------------------------------------

TEST_F(FFHost, VideoFormatTakesOnlyKnownDepthsAndRealSizes)
{
    // The last size has 1.6 billion pixels; at 4 bytes each that is 6.4 billion bytes, more than a
    // 32-bit int can hold.
    const struct {
        int width, height, bits;
        bool accepted;
        int code;
    } cases[] = {
        {320, 240, 16, true, FF_DEPTH_16}, {320, 240, 24, true, FF_DEPTH_24}, {320, 240, 32, true, FF_DEPTH_32},
        {320, 240, 8, false, 0},           {320, 240, 15, false, 0},          {0, 240, 32, false, 0},
        {320, -1, 32, false, 0},           {40000, 40000, 32, false, 0},
    };
    ASSERT_TRUE(m_Rig.Engine.SetVideoFormat(64, 48, 32));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        EXPECT_EQ(m_Rig.Engine.SetVideoFormat(c.width, c.height, c.bits), c.accepted);
        // A refused format must leave the former one whole: after 320x240x8 the engine still
        // reports 64, 48 and 32. An accepted 320x240x24 gives a frame of 320 * 240 * 24 / 8 =
        // 230400 bytes.
        const int w = c.accepted ? c.width : 64, h = c.accepted ? c.height : 48, bits = c.accepted ? c.bits : 32;
        EXPECT_EQ(m_Rig.Engine.GetFrameWidth(), w);
        EXPECT_EQ(m_Rig.Engine.GetFrameHeight(), h);
        EXPECT_EQ(m_Rig.Engine.GetBitCount(), bits);
        EXPECT_EQ(m_Rig.Engine.GetFFBitDepth(), c.accepted ? c.code : FF_DEPTH_32);
        EXPECT_EQ(m_Rig.Engine.GetFrameSize(), w * h * bits / 8);
        EXPECT_EQ(m_Rig.Renderer.GetBitCount(), bits);
        if (c.accepted) {
            // Puts the base format back, since the refused cases are measured against it.
            ASSERT_TRUE(m_Rig.Engine.SetVideoFormat(64, 48, 32));
        }
    }
}

TEST_F(FFHost, FrameRateSetsTheRendererPeriodInWholeMilliseconds)
{
    // The period is 1000 / fps rounded to the nearest millisecond: 30 gives 33.3 and so 33, 60
    // gives 16.7 and so 17. At 5000 the result of 0.2 is raised to the minimum of 1. The order
    // matters: the two refused rates come last and must leave the 5000 and its period of 1 in
    // place.
    const struct {
        float fps;
        bool accepted;
        int period;
    } cases[] = {{25, true, 40},  {30, true, 33}, {60, true, 17}, {0.5f, true, 2000},
                 {5000, true, 1}, {0, false, 1},  {-25, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(m_Rig.Engine.SetFrameRate(c.fps), c.accepted);
        EXPECT_EQ(m_Rig.Renderer.GetTimerPeriod(), c.period);
        EXPECT_EQ(m_Rig.Engine.GetFrameRate(), c.accepted ? c.fps : 5000.0f);
    }
}

}  // namespace
