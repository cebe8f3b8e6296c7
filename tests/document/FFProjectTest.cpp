/*
 * Takes one sample project through both stored forms of CFFProject, tab-separated text and a
 * binary archive. The text tests compare against SAMPLE_TEXT and feed the reader altered copies of
 * it; the archive tests store to bytes, then patch or shorten them. Text failures return false
 * with an error string, archive failures are thrown as CArchiveException, and file access reports
 * through the message hook that the file fixture captures. The sample project, SAMPLE_TEXT and the
 * line indexes used in the patches depend on one another and must be changed together.
 */
#include "document/FFProject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/Archive.h"
#include "platform/MessageHook.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tagFFPARM_INFO = CFFPlugInfo::tagFFPARM_INFO;

// The arguments follow the order of a parameter row in the text. The MIDI settings keep their
// defaults unless the caller sets them.
tagFFPARM_INFO Parm(float value, float start, float end, uint8_t mod, int16_t wave, float freq,
                    float pw)
{
    tagFFPARM_INFO p;
    p.Value = value;
    p.RangeStart = start;
    p.RangeEnd = end;
    p.ModEnable = mod;
    p.ModWave = wave;
    p.ModFreq = freq;
    p.ModPulseWidth = pw;
    return p;
}

// Group links, serial number and MIDI are not set here; SampleProject adds them where it needs
// them.
CMetaparm Metaparm(const char* name, int32_t slot, int32_t parm, float start, float end, float value)
{
    CMetaparm mp;
    mp.m_Name = name;
    mp.Slot = slot;
    mp.Parm = parm;
    mp.RangeStart = start;
    mp.RangeEnd = end;
    mp.Value = value;
    return mp;
}

// Three slots (a plugin, an empty slot, a load-balanced clip player) with
// MIDI, routes, metaplugin properties and a metaparameter group.
CFFProject SampleProject()
{
    CFFProject p;
    p.m_VideoPath = "/v/intro.avi";
    p.m_CurSel = 2;
    p.m_MasterSpeed = 1.5f;
    CFFPlugInfo src;
    src.m_Path = "/p/Src.so";
    // The first value has more digits than the text keeps: it is written as 0.123457, while the
    // archive must give it back exactly.
    src.m_Parm = {Parm(0.1234567f, -1, 1, 1, 2, 0.5f, 0.25f), Parm(0, 0, 0, 0, 0, 0, 0)};
    src.m_Parm[0].Midi[0] = {2.0f, MIDI_EVENT_CTRL, 3, 4};
    CFFPlugInfo clip;
    clip.m_Path = "/p/Reelix.so";
    clip.m_ClipPath = "/c/a b.avi";
    clip.m_Bypass = true;
    clip.m_Threads = 4;
    clip.m_Parm = {Parm(1, 0.2f, 0.6f, 0, 7, 10, 0.5f)};
    clip.m_BypassMidi = {1.0f, MIDI_EVENT_NOTE, 2, 36};
    p.m_PlugInfo = {src, CFFPlugInfo(), clip};
    p.m_MidiAssign = {{{1.0f, MIDI_EVENT_CTRL, 0, 7}, 0, 1, 0},
                      {{-1.0f, MIDI_EVENT_NOTE, 15, 60}, -1, 2, 0}};
    p.m_Route = {{0, 2, 1}, {-1, 2, 0}};
    CMetaplugInfo& mi = p.m_MetaplugInfo;
    mi.m_Name = "Meta";
    mi.m_UniqueID = "MV01";
    mi.m_Description = "A test";
    mi.m_About = "me\tCopyleft";
    mi.m_PluginType = 1;
    mi.m_MajorVersion = 2;
    mi.m_MinorVersion = 3;
    mi.m_InpList = {0, 2};
    // No line of SAMPLE_TEXT carries the capabilities, the embedding flag, the compressed size or
    // the embedded file list below. Only the archive tests cover them.
    mi.m_Caps = {1, 0, 1};
    mi.m_EmbedPlugins = true;
    mi.m_CompressedSize = 1234;
    mi.m_EmbDll = {{"Src.so", 4096, 1600000000, 1700000000}};
    mi.m_Metaparm = {Metaparm("Speed", -2, 0, 0, 2, 0.5f), Metaparm("Grp", -3, 0, 0, 1, 0),
                     Metaparm("Blur amount", 0, 1, 0, 1, 1e-5f)};
    // A group is linked from both sides: entry 1 lists 2 as its slave, and entry 2 names 1 as its
    // master. The text stores it once, as the row "1 1 2", and the reader sets both sides from
    // that.
    mi.m_Metaparm[1].m_Slave = {2};
    mi.m_Metaparm[2].m_Master = 1;
    mi.m_Metaparm[2].Serial = 17;
    mi.m_Metaparm[2].Midi = {1.0f, MIDI_EVENT_PITCH, 5, 0};
    return p;
}

const char SAMPLE_TEXT[] =
    "FFProject\t7\n"
    "FFVideoPath\t\"/v/intro.avi\"\n"
    "FFPlugins\t3\n"
    "FFCurSel\t2\n"
    "FFSpeed\t1.5\n"
    "FFPlug\t2\t0\t\"/p/Src.so\"\n"
    "0.123457\t-1\t1\t1\t2\t0.5\t0.25\n"
    "0\t0\t0\t0\t0\t0\t0\n"
    "FFPlug\t0\t0\t\"\"\n"
    "FFPlug\t1\t1\t\"/p/Reelix.so\"\t\"/c/a b.avi\"\n"
    "1\t0.2\t0.6\t0\t7\t10\t0.5\n"
    "MidiAssigns\t2\n"
    "0\t1\t0\t1\t1\t0\t7\n"
    "-1\t2\t0\t-1\t2\t15\t60\n"
    "Routes\t2\n"
    "0\t2\t1\n"
    "-1\t2\t0\n"
    "Metaplug\t1\n"
    "Meta\n"
    "MV01\n"
    "A test\n"
    "me\tCopyleft\n"
    "1\t2\t3\n"
    "2\n"
    "0\n"
    "2\n"
    "Metaparms\t3\n"
    "Speed\t-2\t0\t0\t0\t2\t0.5\n"
    "Grp\t-3\t0\t0\t0\t1\t0\n"
    "Blur amount\t0\t1\t0\t0\t1\t1e-05\n"
    "MPGroups\t1\n"
    "1\t1\t2\n"
    "LoadBal\t1\n"
    "2\t4\n";

// Returns only lines closed by a line end; text after the last one is dropped. Empty lines are
// kept, so the indexes match the file.
std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t pos = 0, end;
    while ((end = text.find('\n', pos)) != std::string_view::npos) {
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// Undoes Lines, giving every line its line end back.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// The sample text with line i (0-based) replaced by the given lines.
std::string Patched(size_t i, std::vector<std::string> with)
{
    std::vector<std::string> lines = Lines(SAMPLE_TEXT);
    // The index must name an existing line. Passing {""} leaves a blank line in its place, and
    // several strings make the text longer, which shifts the lines after it.
    lines.erase(lines.begin() + i);
    lines.insert(lines.begin() + i, with.begin(), with.end());
    return Join(lines);
}

std::string WriteText(const CFFProject& p)
{
    std::string text, error;
    // Not an ASSERT, because that returns without a value and cannot be used here. After a failure
    // the caller goes on with the returned text and its own check fails too.
    EXPECT_TRUE(p.WriteText(text, &error)) << error;
    return text;
}

// Takes a copy because the same non-const Serialize both stores and loads. The archive's
// constructor decides the direction: without data it stores, over given bytes it loads.
Bytes Store(CFFProject p)
{
    CArchive ar;
    p.Serialize(ar);
    return ar.GetBuffer();
}

CFFProject Load(const Bytes& b)
{
    CFFProject p;
    CArchive ar(b.data(), b.size());
    p.Serialize(ar);
    // Bytes left over would mean that storing and loading disagree about the layout. When loading
    // throws, this is not reached and the exception goes on to the caller.
    EXPECT_EQ(ar.GetRemaining(), 0u);
    return p;
}

// Returns -1 when loading succeeds, a value the tests take to differ from every cause. Only
// CArchiveException is caught; another exception fails the test.
int LoadCause(const Bytes& b)
{
    try {
        Load(b);
    } catch (const CArchiveException& e) {
        return e.m_Cause;
    }
    return -1;
}

// --- text form ------------------------------------------------------------

TEST(FFProjectText, WritesEveryItemInOrder)
{
    EXPECT_EQ(WriteText(SampleProject()), SAMPLE_TEXT);
    // An empty project still writes each of these sections, with a count of 0.
    EXPECT_EQ(WriteText(CFFProject()),
              "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t0\nFFCurSel\t-1\nFFSpeed\t1\n"
              "MidiAssigns\t0\nRoutes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0\n");
    // Starts out filled, so the checks show that reading empties the lists and does not merely
    // leave them empty.
    CFFProject empty = SampleProject();
    ASSERT_TRUE(empty.ReadText(WriteText(CFFProject())));
    EXPECT_TRUE(empty.m_PlugInfo.empty());
    EXPECT_TRUE(empty.m_MetaplugInfo.m_Metaparm.empty());
}

TEST(FFProjectText, ReadsBackWhatItWrites)
{
    CFFProject p;
    ASSERT_TRUE(p.ReadText(SAMPLE_TEXT));
    EXPECT_EQ(WriteText(p), SAMPLE_TEXT);

    EXPECT_EQ(p.m_Version, 7);
    ASSERT_EQ(p.m_PlugInfo.size(), 3u);
    // The value as the text rounds it, not the 0.1234567 the sample was built with.
    EXPECT_EQ(p.m_PlugInfo[0].m_Parm[0].Value, 0.123457f);
    EXPECT_TRUE(p.m_PlugInfo[1].m_Path.empty());
    EXPECT_TRUE(p.m_PlugInfo[1].m_Parm.empty());
    EXPECT_EQ(p.m_PlugInfo[2].m_ClipPath, "/c/a b.avi");
    EXPECT_TRUE(p.m_PlugInfo[2].m_Bypass);
    EXPECT_EQ(p.m_PlugInfo[0].m_Threads, 1);
    EXPECT_EQ(p.m_PlugInfo[2].m_Threads, 4);
    // MIDI settings are not part of the text: parameter records read them
    // as zero, the bypass keeps its default.
    EXPECT_EQ(p.m_PlugInfo[0].m_Parm[0].Midi[0], tagMIDI_INFO({0.0f, 0, 0, 0}));
    EXPECT_EQ(p.m_PlugInfo[2].m_BypassMidi, tagMIDI_INFO());
    EXPECT_EQ(p.m_MidiAssign, SampleProject().m_MidiAssign);
    EXPECT_EQ(p.m_Route, SampleProject().m_Route);
    const CArrayEx<CMetaparm>& mps = p.m_MetaplugInfo.m_Metaparm;
    ASSERT_EQ(mps.size(), 3u);
    EXPECT_EQ(mps[1].m_Slave, CArrayEx<int32_t>{2});
    EXPECT_EQ(mps[2].m_Master, 1);
    // -1 stands for no master.
    EXPECT_EQ(mps[0].m_Master, -1);
    EXPECT_EQ(p.m_MetaplugInfo.m_About, "me\tCopyleft");
    EXPECT_EQ(p.m_MetaplugInfo.m_InpList, (CArrayEx<uint32_t>{0, 2}));
}

TEST(FFProjectText, AcceptsCrLf)
{
    std::string crlf;
    // The carriage return must go from free text lines too. Left in, it would become part of a
    // name such as "Meta" and show when the project is written again.
    for (const std::string& l : Lines(SAMPLE_TEXT))
        crlf += l + "\r\n";
    CFFProject p;
    ASSERT_TRUE(p.ReadText(crlf));
    EXPECT_EQ(WriteText(p), SAMPLE_TEXT);
}

// Version 1 prefixes parameter rows with "FFRow" and has no MIDI; 2 adds
// MIDI, 3 routes, 4-6 the metaparameter section, 7 load balancing. Sections
// a version lacks empty their lists, except the metaplugin info, which stays.
TEST(FFProjectText, ReadsEveryVersion)
{
    // The clip path is in the shared head, so even version 1 text can carry one. In the archive
    // form it arrives only with version 6.
    const std::string head = "FFVideoPath\t\"\"\nFFPlugins\t1\nFFCurSel\t0\nFFSpeed\t2\n"
                             "FFPlug\t1\t1\t\"/p/a.so\"\t\"/c/clip.avi\"\n";
    const std::string row = "0.5\t0\t1\t1\t3\t2\t0.5\n";
    const std::string midi = "MidiAssigns\t1\n0\t0\t0\t1\t1\t0\t7\n";
    const std::string routes = "Routes\t1\n-1\t0\t0\n";
    const std::string meta = "Metaplug\t0\nMetaparms\t1\nM\t0\t0\t0\t0\t1\t0.5\n";
    // The last four fields are list sizes after reading and the thread count of slot 0. Version 9
    // shows that later text versions are accepted and that unknown lines at the end are ignored.
    struct Case {
        std::string text;
        int version;
        size_t midi, routes, metaparms;
        int threads;
    } cases[] = {
        {"FFProject\t1\n" + head + "FFRow\t" + row, 1, 0, 0, 0, 1},
        {"FFProject\t2\n" + head + row + midi, 2, 1, 0, 0, 1},
        {"FFProject\t3\n" + head + row + midi + routes, 3, 1, 1, 0, 1},
        // Before groups existed another line, or none, followed the metaparameters.
        {"FFProject\t4\n" + head + row + midi + routes + meta, 4, 1, 1, 1, 1},
        {"FFProject\t6\n" + head + row + midi + routes + meta + "Whatever\n", 6, 1, 1, 1, 1},
        {"FFProject\t7\n" + head + row + midi + routes + meta + "MPGroups\t0\nLoadBal\t0\n", 7,
         1, 1, 1, 1},
        {"FFProject\t9\n" + head + row + midi + routes + meta +
             "MPGroups\t0\nLoadBal\t1\n0\t3\nFuture\t1\n",
         9, 1, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Read over a filled project, so a list that was emptied can be told from properties that
        // were kept.
        CFFProject p = SampleProject();
        std::string error;
        ASSERT_TRUE(p.ReadText(c.text, &error)) << error;
        EXPECT_EQ(p.m_Version, c.version);
        ASSERT_EQ(p.m_PlugInfo.size(), 1u);
        EXPECT_EQ(p.m_PlugInfo[0].m_ClipPath, "/c/clip.avi");
        ASSERT_EQ(p.m_PlugInfo[0].m_Parm.size(), 1u);
        EXPECT_EQ(p.m_PlugInfo[0].m_Parm[0].ModWave, 3);
        EXPECT_EQ(p.m_PlugInfo[0].m_Threads, c.threads);
        EXPECT_EQ(p.m_MidiAssign.size(), c.midi);
        EXPECT_EQ(p.m_Route.size(), c.routes);
        // Metaplug 0 (and versions before 4) leave the properties as they were.
        EXPECT_EQ(p.m_MetaplugInfo.m_Name, "Meta");
        EXPECT_EQ(p.m_MetaplugInfo.m_InpList.size(), 2u);
        // Before version 4 the sample's three metaparameters stay; from 4 on the one in the text
        // replaces them.
        EXPECT_EQ(p.m_MetaplugInfo.m_Metaparm.size(), c.version >= 4 ? c.metaparms : 3u);
    }
}

TEST(FFProjectText, MetaparameterNamesAreCutTo16)
{
    struct Case {
        std::string name, read;
    } cases[] = {
        {"Exactly16Chars..", "Exactly16Chars.."},
        {"TwentyCharacterName!", "TwentyCharacterN"},
        // Never half a UTF-8 character: the 16th byte starts a two-byte one.
        {"Fifteen chars..\xC3\xBC", "Fifteen chars.."},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFFProject p;
        p.m_MetaplugInfo.m_Metaparm = {Metaparm(c.name.c_str(), 0, 0, 0, 1, 0)};
        CFFProject back;
        ASSERT_TRUE(back.ReadText(WriteText(p)));
        // With at(), a list that came back empty throws instead of being read out of bounds.
        EXPECT_EQ(back.m_MetaplugInfo.m_Metaparm.at(0).m_Name, c.read);
    }
}

// Rows that name slots or metaparameters outside their lists are dropped,
// and so are impossible thread counts; the rest of the file still loads.
TEST(FFProjectText, OutOfRangeRowsAreSkipped)
{
    // One good row and four bad ones take the place of the first route. With three slots, 3 is
    // past the end and -2 too low; -1 is allowed as the first number of a route but not as the
    // second.
    std::string text = Patched(15, {"0\t2\t1", "0\t3\t0", "-2\t2\t0", "0\t-1\t0", "0\t2\t-1"});
    // The counts have to grow with the added rows, or the reader would take the extra rows for the
    // next section.
    text.replace(text.find("Routes\t2"), 8, "Routes\t6");
    // The first group names member 3, which does not exist, and the second has no valid master.
    // Only the last row may leave a link behind.
    text.replace(text.find("MPGroups\t1\n1\t1\t2\n"), 17, "MPGroups\t3\n0\t1\t3\n-1\t0\n1\t1\t2\n");
    // Slots 3 and -1 do not exist, and 0 and 257 threads count as impossible. Slots 0 and 1
    // therefore keep one thread, and only slot 2 changes.
    text.replace(text.find("LoadBal\t1\n2\t4\n"), 14,
                 "LoadBal\t5\n3\t2\n-1\t2\n0\t0\n1\t257\n2\t4\n");
    CFFProject p;
    std::string error;
    ASSERT_TRUE(p.ReadText(text, &error)) << error;
    EXPECT_EQ(p.m_Route, (CArrayEx<CFFProject::tagROUTE>{{0, 2, 1}, {-1, 2, 0}}));
    const CArrayEx<CMetaparm>& mps = p.m_MetaplugInfo.m_Metaparm;
    EXPECT_TRUE(mps[0].m_Slave.empty());
    EXPECT_EQ(mps[1].m_Slave, CArrayEx<int32_t>{2});
    EXPECT_EQ(mps[2].m_Master, 1);
    EXPECT_EQ(p.m_PlugInfo[0].m_Threads, 1);
    EXPECT_EQ(p.m_PlugInfo[1].m_Threads, 1);
    EXPECT_EQ(p.m_PlugInfo[2].m_Threads, 4);
}

// The isolation section follows the load balancing only when some slot is
// isolated, so readers that stop after load balancing take the file as before.
TEST(FFProjectText, IsolatedSlotsTrailTheFile)
{
    CFFProject p;
    // Read from the text instead of taken from SampleProject, because the text does not carry
    // every field. Otherwise the comparison of back and p below would fail for reasons unrelated
    // to isolation.
    ASSERT_TRUE(p.ReadText(SAMPLE_TEXT));
    for (const CFFPlugInfo& info : p.m_PlugInfo)
        EXPECT_FALSE(info.m_Isolate);
    p.m_PlugInfo[0].m_Isolate = p.m_PlugInfo[2].m_Isolate = true;
    const std::string text = WriteText(p);
    EXPECT_EQ(text, std::string(SAMPLE_TEXT) + "Isolate\t2\n0\n2\n");

    CFFProject back;
    std::string error;
    ASSERT_TRUE(back.ReadText(text + "Future\t1\n", &error)) << error;
    EXPECT_EQ(back, p);
    // Rows naming no slot are dropped, as in the other sections.
    ASSERT_TRUE(back.ReadText(std::string(SAMPLE_TEXT) + "Isolate\t3\n3\n-1\n1\n", &error)) << error;
    // Slot 0 was isolated by the previous read into the same object, so this also shows that
    // reading resets the flag.
    EXPECT_FALSE(back.m_PlugInfo[0].m_Isolate);
    EXPECT_TRUE(back.m_PlugInfo[1].m_Isolate);
}

TEST(FFProjectText, MalformedIsolationIsRefused)
{
    const struct {
        const char* name;
        const char* section;
        const char* message;
    } cases[] = {
        {"negative count", "Isolate\t-1\n", "Line 35: a count is negative."},
        {"count not a number", "Isolate\tall\n", "Line 35 should hold the number of slots run in a separate process."},
        {"fewer rows than counted", "Isolate\t2\n0\n", "The file ends at line 37, before the project is complete."},
        {"row not a number", "Isolate\t1\nfirst\n", "Line 36 should hold a slot run in a separate process."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFFProject p;
        std::string error;
        EXPECT_FALSE(p.ReadText(std::string(SAMPLE_TEXT) + c.section, &error));
        EXPECT_EQ(error, c.message);
    }
}

// The writer never cuts or breaks a value: what the reader could not give
// back is refused.
TEST(FFProjectText, WriterRefusesValuesTheReaderCannotTake)
{
    // Each change breaks a single value of a project that can otherwise be written. Strings
    // holding a NUL are built with an explicit length, since a plain literal would stop at the
    // NUL.
    struct Case {
        const char* name;
        std::function<void(CFFProject&)> change;
    } cases[] = {
        {"path of 260 bytes", [](CFFProject& p) { p.m_PlugInfo[0].m_Path = std::string(260, 'a'); }},
        {"clip path of 300 bytes",
         [](CFFProject& p) { p.m_PlugInfo[2].m_ClipPath = std::string(300, 'a'); }},
        {"video path of 260 bytes", [](CFFProject& p) { p.m_VideoPath = std::string(260, 'a'); }},
        {"quote in a path", [](CFFProject& p) { p.m_PlugInfo[0].m_Path = "/p/a\"b.so"; }},
        {"line break in a path", [](CFFProject& p) { p.m_VideoPath = "/v/a\nb"; }},
        {"NaN as the master speed", [](CFFProject& p) { p.m_MasterSpeed = NAN; }},
        {"infinite metaparameter", [](CFFProject& p) { p.m_MetaplugInfo.m_Metaparm[0].Value = INFINITY; }},
        {"NUL in the name", [](CFFProject& p) { p.m_MetaplugInfo.m_Name = std::string("Me\0ta", 5); }},
        {"NUL in a path", [](CFFProject& p) { p.m_VideoPath = std::string("/v/a\0b", 6); }},
        {"line break in the description",
         [](CFFProject& p) { p.m_MetaplugInfo.m_Description = "two\nlines"; }},
        {"TAB in a metaparameter name",
         [](CFFProject& p) { p.m_MetaplugInfo.m_Metaparm[0].m_Name = "a\tb"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFFProject p = SampleProject();
        c.change(p);
        // A failed write must leave the caller's string alone, so it is given contents that would
        // show a partial result.
        std::string text = "untouched", error;
        EXPECT_FALSE(p.WriteText(text, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(text, "untouched");
    }

    CFFProject p = SampleProject();
    // 259 bytes is the longest path that passes both ways; one more is refused above.
    p.m_PlugInfo[0].m_Path = std::string(259, 'a');
    CFFProject back;
    ASSERT_TRUE(back.ReadText(WriteText(p)));
    EXPECT_EQ(back.m_PlugInfo[0].m_Path, p.m_PlugInfo[0].m_Path);
}

TEST(FFProjectText, EveryTruncationFails)
{
    const std::string text = SAMPLE_TEXT;
    // Without its last line end the file is still whole.
    for (size_t n = 0; n + 1 < text.size(); n++) {
        SCOPED_TRACE(n);
        CFFProject p;
        std::string error;
        // The view is not terminated at n: the rest of the sample follows it in memory. A reader
        // that went by a terminator instead of the length would run on into it and succeed.
        EXPECT_FALSE(p.ReadText(std::string_view(text).substr(0, n), &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(FFProjectText, MalformedInputFails)
{
    // Ten million digits, used once as a number and once as a whole row.
    const std::string longLine(10'000'000, '7');
    // Counts come in three kinds: negative, too big for 32 bits, and valid but far beyond what
    // follows, such as 2147483647 slots, where the next lines have to make the reading fail. The
    // binary case begins like the archive form, which the text reader must refuse. Setting only
    // the version to 1 fails because the parameter rows then lack their FFRow prefix.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"garbage", "garbage\n\x01\x02\xFF\n"},
        {"binary", std::string("VTRP\x07\0\0\0", 8)},
        {"no video path line", Patched(1, {""})},
        {"huge slot count", Patched(2, {"FFPlugins\t2147483647"})},
        {"slot count overflows", Patched(2, {"FFPlugins\t99999999999"})},
        {"negative slot count", Patched(2, {"FFPlugins\t-1"})},
        {"huge parameter count", Patched(5, {"FFPlug\t2147483647\t0\t\"/p/Src.so\""})},
        {"negative parameter count", Patched(5, {"FFPlug\t-1\t0\t\"/p/Src.so\""})},
        {"negative MIDI count", Patched(11, {"MidiAssigns\t-1"})},
        {"huge MIDI count", Patched(11, {"MidiAssigns\t2000000000"})},
        {"negative route count", Patched(14, {"Routes\t-3"})},
        {"negative input count", Patched(23, {"-1"})},
        {"negative metaparameter count", Patched(26, {"Metaparms\t-1"})},
        {"negative group count", Patched(30, {"MPGroups\t-1"})},
        {"negative member count", Patched(31, {"1\t-1"})},
        {"member count beyond the line", Patched(31, {"1\t5\t2"})},
        {"group line not a number", Patched(31, {"x\t1\t2"})},
        {"negative load-balance count", Patched(32, {"LoadBal\t-1"})},
        {"path without closing quote", Patched(5, {"FFPlug\t2\t0\t\"/p/Src.so"})},
        {"path without quotes", Patched(5, {"FFPlug\t2\t0\t/p/Src.so"})},
        {"clip path without closing quote",
         Patched(9, {"FFPlug\t1\t1\t\"/p/Reelix.so\"\t\"/c/a b.avi"})},
        {"video path without closing quote", Patched(1, {"FFVideoPath\t\"/v/intro.avi"})},
        {"path longer than 259 in the file",
         Patched(5, {"FFPlug\t2\t0\t\"" + std::string(260, 'p') + "\""})},
        {"very long path", Patched(5, {"FFPlug\t2\t0\t\"" + std::string(1'000'000, 'p') + "\""})},
        {"very long line for a number", Patched(4, {"FFSpeed\t" + longLine})},
        {"very long line for a row", Patched(6, {longLine})},
        {"parameter row with six fields", Patched(6, {"0.1\t-1\t1\t1\t2\t0.5"})},
        {"version 1 row without prefix", Patched(0, {"FFProject\t1"})},
        {"metaparameter without TAB", Patched(27, {"Speed"})},
        {"metaparameter with five fields", Patched(27, {"Speed\t-2\t0\t0\t0\t2"})},
        {"MIDI row with a word", Patched(12, {"0\t1\t0\tone\t1\t0\t7"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFFProject p;
        std::string error;
        EXPECT_FALSE(p.ReadText(c.text, &error));
        EXPECT_FALSE(error.empty());
    }
}

// A number takes its whole field or the line is refused, and reals must be
// finite: one NaN in a parameter turns every frame black. The message names
// the line in words.
TEST(FFProjectText, NumbersMustBeWholeAndFinite)
{
    // Two messages are told apart. Text that is not wholly a number of the right kind, such as
    // "1.5abc" or "3.0" for a count, gets "should hold"; a number that is not finite or does not
    // fit, such as nan, 1e300 or 99999999999, is quoted as out of range.
    struct Case {
        size_t line;
        std::string with, says;
    } cases[] = {
        {4, "FFSpeed\t0x1p99999", "Line 5 should hold the master speed."},
        {4, "FFSpeed\t1.5abc", "Line 5 should hold the master speed."},
        {4, "FFSpeed\tnan", "Line 5: the number nan is out of range or not a number."},
        {4, "FFSpeed\t-inf", "Line 5: the number -inf is out of range"},
        {4, "FFSpeed\t1e300", "Line 5: the number 1e300 is out of range"},
        {4, "FFSpeed\t1e-999", "Line 5: the number 1e-999 is out of range"},
        {2, "FFPlugins\t3x", "Line 3 should hold the number of plugin slots."},
        {2, "FFPlugins\t3.0", "Line 3 should hold the number of plugin slots."},
        {2, "FFPlugins\t99999999999", "Line 3: the number 99999999999 is out of range"},
        {6, "NaN\t-1\t1\t1\t2\t0.5\t0.25", "Line 7: the number NaN is out of range"},
        {6, "0.5\t-1\t1\t1\t2\tinfinity\t0.25", "Line 7: the number infinity is out of range"},
        {6, "0.5\t-1\t1\t1\t2\t4e38\t0.25", "Line 7: the number 4e38 is out of range"},
        {6, "0.5\t-1\t1\t1x\t2\t0.5\t0.25", "Line 7 should hold a parameter row of seven numbers."},
        {12, "0\t1\t0\tnan\t1\t0\t7", "Line 13: the number nan is out of range"},
        {27, "Speed\t-2\t0\t0\t0\tinf\t0.5", "Line 28: the number inf is out of range"},
        {31, "1\t1\t2z", "Line 32 should hold a metaparameter group."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        CFFProject p;
        std::string error;
        EXPECT_FALSE(p.ReadText(Patched(c.line, {c.with}), &error));
        // Compares only the beginning of the message, so the expected texts may leave out its end.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
    // Blanks end a field, a leading '+' is a sign, and a value too small for
    // a float is the nearest one.
    CFFProject p;
    std::string error;
    ASSERT_TRUE(p.ReadText(Patched(4, {"FFSpeed \t +0.5 \t"}), &error)) << error;
    EXPECT_EQ(p.m_MasterSpeed, 0.5f);
    // 1e-50 fits a double but not a float, so it becomes 0 and is accepted. 1e-999 above is too
    // small even for a double and is refused.
    ASSERT_TRUE(p.ReadText(Patched(4, {"FFSpeed\t1e-50"}), &error)) << error;
    EXPECT_EQ(p.m_MasterSpeed, 0.0f);
}

// A NUL would cut a path where the system reads it ("Blur.so\0evil" loads
// Blur.so): no line may hold one.
TEST(FFProjectText, NulIsRefused)
{
    // Held as a string because a NUL inside a literal would end it when the pieces are joined. The
    // three cases put it inside a quoted path, at a path's end and in a line of free text.
    const std::string nul(1, '\0');
    for (const auto& [line, with] : {std::pair<size_t, std::string>{5, "FFPlug\t2\t0\t\"/p/Src.so" + nul + "evil\""},
                                     {1, "FFVideoPath\t\"/v/a.avi" + nul + "\""},
                                     {18, "Me" + nul + "ta"}}) {
        CFFProject p;
        std::string error;
        EXPECT_FALSE(p.ReadText(Patched(line, {with}), &error));
        EXPECT_EQ(error, "Line " + std::to_string(line + 1) + " contains a NUL character.");
    }
}

// A file that does not begin as a project is said to be none, in words.
TEST(FFProjectText, OtherFilesAreNotProjects)
{
    // The keyword must match in full: "FFProj" is too short, and a NUL right after "FFProject"
    // gives this message and not the one about NUL characters. The ELF literal is split because
    // the E would otherwise be read as another hexadecimal digit.
    for (const std::string& text : {std::string("# Vantor\n\nA video synthesizer.\n"), std::string(),
                                    std::string("\x7F" "ELF\x02\x01", 6), std::string("FFProj\t7\n"),
                                    std::string("FFProject\0\t7\n", 13)}) {
        CFFProject p;
        std::string error;
        EXPECT_FALSE(p.ReadText(text, &error));
        EXPECT_EQ(error, "The file is not a Vantor project.");
    }
    CFFProject p;
    std::string error;
    EXPECT_FALSE(p.ReadText("FFProject\tseven\n", &error));
    EXPECT_EQ(error, "Line 1 should hold the format version.");
    EXPECT_FALSE(p.ReadText("FFProject\t7\nFFVideoPath\t\"\"\n", &error));
    EXPECT_EQ(error, "The file ends at line 3, before the project is complete.");
}

// Read and Write show their failures through the message hook.
class FFProjectFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's files.
        m_Dir = std::filesystem::temp_directory_path() /
                ("vantor-project-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        // The hook captures this fixture, so TearDown has to remove it before the object goes
        // away.
        SetMessageHook([this](const std::string& text) { m_Messages.push_back(text); });
    }
    void TearDown() override
    {
        SetMessageHook(nullptr);
        std::filesystem::remove_all(m_Dir);
    }
    std::string Path(const char* name) const { return (m_Dir / name).string(); }
    // The one message shown since the last call.
    std::string Message()
    {
        // Exactly one message is expected per call, and the list is emptied afterwards so the next
        // failure is counted on its own. The check for an empty list below matters because
        // EXPECT_EQ does not stop the function.
        EXPECT_EQ(m_Messages.size(), 1u);
        std::string m = m_Messages.empty() ? "" : m_Messages.back();
        m_Messages.clear();
        return m;
    }

    std::filesystem::path m_Dir;
    std::vector<std::string> m_Messages;
};

TEST_F(FFProjectFile, WritesAndReadsFiles)
{
    std::string path = Path("a.vtp");
    ASSERT_TRUE(SampleProject().Write(path));
    // The size of the array includes the terminating NUL, which must not be in the file.
    EXPECT_EQ(ReadFileBytes(path), Bytes(SAMPLE_TEXT, SAMPLE_TEXT + sizeof SAMPLE_TEXT - 1));
    CFFProject p;
    ASSERT_TRUE(p.Read(path));
    EXPECT_EQ(WriteText(p), SAMPLE_TEXT);
    // Success is silent; the hook hears only of failures.
    EXPECT_TRUE(m_Messages.empty());
}

TEST_F(FFProjectFile, FailuresShowTheirMessage)
{
    std::string bad = Path("bad.vtp");
    WriteFileBytes(bad, "FFProject\tx\n", 12);
    CFFProject p;
    EXPECT_FALSE(p.Read(bad));
    // The message opens with the heading and the path; the reason follows on the next line.
    EXPECT_EQ(Message().rfind("Error reading project '" + bad + "'.\n", 0), 0u);

    EXPECT_FALSE(p.Read(Path("missing.vtp")));
    // Only the file name is looked for, as the rest of the wording may come from the system.
    EXPECT_NE(Message().find("missing.vtp"), std::string::npos);

    std::string path = Path("a.vtp");
    ASSERT_TRUE(SampleProject().Write(path));
    CFFProject longPath = SampleProject();
    // Too long for the text form, so the project is refused before the existing file is replaced.
    longPath.m_VideoPath = std::string(300, 'v');
    EXPECT_FALSE(longPath.Write(path));
    EXPECT_EQ(Message().rfind("Error writing project '" + path + "'.\n", 0), 0u);
    EXPECT_TRUE(p.Read(path));  // the refused write left the old file alone

    EXPECT_FALSE(SampleProject().Write(Path("no/such/dir.vtp")));
    EXPECT_NE(Message().find("dir.vtp"), std::string::npos);
}

// Only a regular file of a project's size is read: a device or a FIFO would
// never end or never begin.
TEST_F(FFProjectFile, OnlyRegularFilesOfAProjectsSizeAreRead)
{
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
    const std::string fifo = Path("fifo.vtp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = Path("big.vtp");
    ASSERT_TRUE(SampleProject().Write(big));
    // The limit is 64 MiB, or 67108864 bytes; this is one byte more.
    std::filesystem::resize_file(big, (64u << 20) + 1);  // sparse: no time or space taken
    const struct {
        std::string path, says;
    } cases[] = {
        {"/dev/zero", "'/dev/zero': Not a regular file"},
        {fifo, "'" + fifo + "': Not a regular file"},
        {m_Dir.string(), "'" + m_Dir.string() + "': Is a directory"},
        {big, "'" + big + "': File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFFProject p;
        EXPECT_FALSE(p.Read(c.path));
        // The reason comes first here, with the path in quotes and no "Error reading project"
        // heading.
        EXPECT_EQ(Message().rfind(c.says, 0), 0u);
    }
    // The file is now the sample followed by zeros up to the limit. They come after the last
    // section and are passed over, although a NUL in a project line is an error.
    std::filesystem::resize_file(big, 64u << 20);  // at the limit it is read, up to its end
    CFFProject p;
    EXPECT_TRUE(p.Read(big));
    EXPECT_TRUE(m_Messages.empty());
}

TEST_F(FFProjectFile, NotAProjectIsSaidInWords)
{
    const std::string readme = Path("README.md");
    WriteFileBytes(readme, "# Vantor\n", 9);
    CFFProject p;
    EXPECT_FALSE(p.Read(readme));
    EXPECT_EQ(Message(), "Error reading project '" + readme + "'.\nThe file is not a Vantor project.");
}

// --- archive form ---------------------------------------------------------


TEST(FFProjectArchive, StoresAndLoadsEveryField)
{
    Bytes b = Store(SampleProject());
    // The archive starts with four letters and the version as a 32-bit number, lowest byte first.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{'V', 'T', 'R', 'P', 7, 0, 0, 0}));
    CFFProject p = Load(b);
    EXPECT_EQ(p, SampleProject());
    // Storing again also checks the bytes, so a field that the comparison of projects left out
    // would still show.
    EXPECT_EQ(Store(p), b);
}

// Version 6 adds clip paths, 7 thread counts; before 5 a metaparameter has
// only its first 28 fixed bytes.
TEST(FFProjectArchive, OlderVersionsStoreLess)
{
    // The flags say which parts survive at each version. What a version does not store comes back
    // at its default: no clip path, one thread, no master and MIDI off.
    struct Case {
        int version;
        bool clip, threads, metaparmTail;
    } cases[] = {
        {4, false, false, false},
        {5, false, false, true},
        {6, true, false, true},
        {7, true, true, true},
    };
    size_t previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CFFProject p = SampleProject();
        // Serialize stores in the layout of the project's own version, so one sample can produce
        // all four.
        p.m_Version = c.version;
        Bytes b = Store(p);
        // The same content must take more room from version to version, which shows that the added
        // fields are written and not only read.
        EXPECT_GT(b.size(), previous);
        previous = b.size();
        CFFProject back = Load(b);
        EXPECT_EQ(back.m_Version, c.version);
        EXPECT_EQ(back.m_PlugInfo[2].m_ClipPath, c.clip ? "/c/a b.avi" : "");
        EXPECT_EQ(back.m_PlugInfo[2].m_Threads, c.threads ? 4 : 1);
        const CMetaparm& mp = back.m_MetaplugInfo.m_Metaparm[2];
        // The serial number lies in the fixed part that all these versions store, so it survives
        // even at version 4.
        EXPECT_EQ(mp.Serial, 17);
        EXPECT_EQ(mp.m_Master, c.metaparmTail ? 1 : -1);
        EXPECT_EQ(mp.Midi.Event, c.metaparmTail ? MIDI_EVENT_PITCH : MIDI_EVENT_OFF);
        EXPECT_EQ(back.m_MetaplugInfo.m_Metaparm[1].m_Slave.size(), c.metaparmTail ? 1u : 0u);
        // Loading keeps the old version number, so the project is stored in its old layout again
        // and not raised to 7.
        EXPECT_EQ(Store(back), b);
    }
}

TEST(FFProjectArchive, RefusesOtherMagicAndLaterVersions)
{
    Bytes b = Store(SampleProject());
    Bytes v8 = b;
    // Byte 4 is the low byte of the version, right after the four letters.
    v8[4] = 8;
    EXPECT_EQ(LoadCause(v8), CArchiveException::badIndex);
    Bytes magic = b;
    magic[3] = 'X';
    EXPECT_EQ(LoadCause(magic), CArchiveException::badIndex);

    CFFProject later;
    // Storing a later version is refused as well, so no archive comes out that loading would
    // reject. The text reader, in contrast, accepts later versions.
    later.m_Version = 8;
    CArchive ar;
    EXPECT_THROW(later.Serialize(ar), CArchiveException);
}

TEST(FFProjectArchive, EveryTruncationIsEndOfFile)
{
    Bytes b = Store(SampleProject());
    for (size_t n = 0; n < b.size(); n++) {
        SCOPED_TRACE(n);
        // Each shortened archive must end in this one cause, also when the cut falls between two
        // fields.
        EXPECT_EQ(LoadCause(Bytes(b.begin(), b.begin() + n)), CArchiveException::endOfFile);
    }
}

// One slot with an empty path and no clip at version 7: path length at 12,
// clip length at 13, bypass at 14, threads at 18, parameter count at 22.
TEST(FFProjectArchive, MalformedCountsAndValuesAreRefused)
{
    CFFProject one;
    one.m_PlugInfo.SetSize(1);
    const Bytes good = Store(one);
    // Stands for any cause: the load has to fail, but how far it gets depends on the bytes that
    // follow.
    const int ANY = 100;
    // The zeros confirm that the two lengths are where the patches expect them, so a changed
    // layout stops the test here.
    ASSERT_EQ(good[12], 0);
    ASSERT_EQ(good[22], 0);
    // A patch may run past its own field: the three bytes for the path length also cover the clip
    // length at 13 and the first bypass byte at 14. The count of 16 parameters is small but still
    // more than the data holds.
    struct Case {
        const char* name;
        size_t offset;
        Bytes patch;
        int cause;
    } cases[] = {
        {"negative slot count", 8, {0xFF, 0xFF, 0xFF, 0xFF}, CArchiveException::badIndex},
        // What follows is read as further slots until something gives out.
        {"huge slot count", 8, {0xFF, 0xFF, 0xFF, 0x7F}, ANY},
        {"huge path length", 12, {0xFF, 0xFF, 0xFF}, CArchiveException::endOfFile},
        {"huge wide path length", 12, {0xFF, 0xFE, 0xFF, 0xF0}, CArchiveException::endOfFile},
        {"zero threads", 18, {0, 0, 0, 0}, CArchiveException::badIndex},
        {"huge thread count", 18, {0, 0, 0, 0x10}, CArchiveException::badIndex},
        {"huge parameter count", 22, {0xFF, 0xFF}, CArchiveException::endOfFile},
        {"parameter count beyond data", 22, {0x10, 0x00}, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        std::copy(c.patch.begin(), c.patch.end(), b.begin() + c.offset);
        int cause = LoadCause(b);
        if (c.cause == ANY)
            EXPECT_NE(cause, -1);
        else
            EXPECT_EQ(cause, c.cause);
    }

    // What would reach the oscillators or the loader must be finite, and a
    // path whole.
    const std::function<void(CFFProject&)> values[] = {
        [](CFFProject& p) { p.m_MasterSpeed = NAN; },
        [](CFFProject& p) { p.m_MasterSpeed = INFINITY; },
        [](CFFProject& p) { p.m_PlugInfo[0].m_Parm[0].Value = NAN; },
        [](CFFProject& p) { p.m_PlugInfo[2].m_Parm[0].ModFreq = -INFINITY; },
        [](CFFProject& p) { p.m_PlugInfo[0].m_Path = std::string("/p/Src.so\0evil", 14); },
        [](CFFProject& p) { p.m_MidiAssign[0].m_Info.Range = NAN; },
        [](CFFProject& p) { p.m_MetaplugInfo.m_Metaparm[1].RangeEnd = -INFINITY; },
    };
    for (const auto& change : values) {
        // Starts again from the whole sample, so each round carries one bad value.
        CFFProject p = SampleProject();
        change(p);
        // The project is stored before LoadCause is entered, outside its try block. Storing must
        // therefore accept the bad value, and the cause can only come from loading.
        EXPECT_EQ(LoadCause(Store(p)), CArchiveException::badIndex);
    }

    CFFProject groups = SampleProject();
    // Three metaparameters have the indexes 0 to 2. The text form drops such a row and goes on,
    // but the archive refuses the whole project.
    groups.m_MetaplugInfo.m_Metaparm[1].m_Slave = {3};
    EXPECT_EQ(LoadCause(Store(groups)), CArchiveException::badIndex);
    groups = SampleProject();
    // -1 means no master and is valid; other negative numbers such as -5 are not.
    groups.m_MetaplugInfo.m_Metaparm[2].m_Master = -5;
    EXPECT_EQ(LoadCause(Store(groups)), CArchiveException::badIndex);
}

} // namespace
