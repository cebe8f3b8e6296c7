// The metaplugin file: its layout, the round trip through export and import,
// the embedding rule, the plugin search, and every kind of damaged or hostile
// file refused without writing outside the target folder.
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "MetaplugTestKit.h"
#include "metaplugin/MetaplugExport.h"
#include "metaplugin/MetaplugImport.h"
#include "metaplugin/MetaplugLayout.h"
#include "platform/StringTable.h"

namespace {

// These 18 bytes are a length the tests count on: whatever follows the base body in a metaplugin
// without embedded plugins starts at offset 18.
const std::string kBaseBody = "base library bytes";

// A stand-in for the base library: some bytes and the marker.
std::string MakeBase(const fs::path& dir, bool marked = true)
{
    // The file is 34 bytes, the 18 of the body and a 16-byte marker. Both markers have the same
    // length and differ in the last digit alone, so a refusal of the second one comes from
    // comparing the marker in full, not from the file's size.
    const fs::path p = dir / "MetaVantor.so";
    std::ofstream(p, std::ios::binary) << kBaseBody << (marked ? "BASEMETAVANTOR01" : "BASEMETAVANTOR02");
    return p.string();
}

// Packs data as one zlib stream, the form in which a metaplugin holds its embedded plugins.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data)
{
    // compressBound gives the worst-case size, so compress can't run out of room. The call then
    // sets size to the bytes really written, and the resize below drops the rest; otherwise the
    // stream would carry trailing zeros and a wrong length.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), data.size()), Z_OK);
    out.resize(size);
    return out;
}

// Writes a metaplugin by the layout alone, so tests can make any damage.
void WriteMetaplug(const fs::path& p, CFFProject project, const std::vector<uint8_t>& stream,
                   int64_t offsetDelta = 0, size_t cutArchive = 0)
{
    // The project is passed by value, so these changes stay out of the caller's copy. Both fields
    // have to be set before Serialize, because the archive records them.
    project.m_Version = 5;
    project.m_MetaplugInfo.m_CompressedSize = static_cast<int32_t>(stream.size());
    CArchive ar;
    project.Serialize(ar);
    // The order in the file is base body, compressed stream, project archive, trailer.
    std::vector<uint8_t> file(kBaseBody.begin(), kBaseBody.end());
    file.insert(file.end(), stream.begin(), stream.end());
    // The archive really starts at 18 plus the stream's length. A nonzero offsetDelta makes the
    // trailer point elsewhere while the bytes stay where they are.
    const int64_t offset = static_cast<int64_t>(file.size()) + offsetDelta;
    // cutArchive drops bytes from the archive's end only. The trailer still follows in full, so
    // the file is recognised as a metaplugin and the fault shows up only when the archive is read.
    file.insert(file.end(), ar.GetBuffer().begin(), ar.GetBuffer().end() - static_cast<long>(cutArchive));
    Metaplug::tagTRAILER t{};
    std::memcpy(t.Magic, "MetaVantor", 10);
    t.Version = 1;
    t.ArchiveOffset = static_cast<uint32_t>(offset);
    const auto* tb = reinterpret_cast<const uint8_t*>(&t);
    file.insert(file.end(), tb, tb + sizeof t);
    WriteFileBytes(p.string(), file.data(), file.size());
}

// Adds nothing to the fixture; it gives these tests their own suite name, which also becomes part
// of their temporary folder's name.
class MetaplugFile : public CMetaplugTest {};

// Checks the file byte by byte before importing it, so that a mistake made alike by the export and
// the import can't cancel out.
TEST_F(MetaplugFile, ExportWithoutEmbeddingIsBaseArchiveAndTrailer)
{
    CFFProject project = ProjectOf({BundledPlugin("Blur"), BundledPlugin("Invert")});
    // Set before the export, as the project read back is compared with this one at the end.
    project.m_MetaplugInfo.m_Caps = {1, 1, 1};
    const fs::path out = m_Dir / "Out.so";
    ASSERT_TRUE(ExportMetaplugin(project, out.string(), MakeBase(m_Dir))) << LastMessage();

    const std::vector<uint8_t> file = Bytes(out);
    ASSERT_GT(file.size(), kBaseBody.size() + 16);
    EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<long>(kBaseBody.size())), kBaseBody);
    Metaplug::tagTRAILER t;
    // The trailer is the last 16 bytes. It is copied out rather than cast in place, since its
    // position in the buffer needn't be aligned.
    std::memcpy(&t, file.data() + file.size() - 16, 16);
    EXPECT_EQ(std::string(t.Magic, 10), "MetaVantor");
    EXPECT_EQ(t.Version, 1);
    // With the 34-byte base this is 34 - 16 = 18: the archive takes the place of the marker, which
    // doesn't reach the exported file.
    EXPECT_EQ(t.ArchiveOffset, kBaseBody.size());  // base length minus 16
    EXPECT_EQ(std::string(file.begin() + t.ArchiveOffset, file.begin() + t.ArchiveOffset + 4), "VTRP");
    int32_t version;
    // The version sits at 18 + 4 = 22, right after the four-letter tag and not on a 4-byte
    // boundary, hence memcpy.
    std::memcpy(&version, file.data() + t.ArchiveOffset + 4, 4);
    EXPECT_EQ(version, 5);

    EXPECT_TRUE(IsMetaplugin(out.string()));
    CFFProject back;
    ASSERT_TRUE(ImportMetaplugin(back, out.string(), true)) << LastMessage();
    EXPECT_FALSE(fs::exists(m_Dir / "data"));  // nothing to unpack
    // The file holds version 5 whatever the project had in memory, so the expected project gets it
    // too before the comparison.
    project.m_Version = 5;
    EXPECT_EQ(back, project);
}

TEST_F(MetaplugFile, EmbeddedPluginsUnpackOnceAndNeverOverwrite)
{
    // Blur fills two slots, to show that a library used twice is embedded once while both slots
    // still find it.
    CFFProject project = ProjectOf({BundledPlugin("Blur"), BundledPlugin("Invert"), BundledPlugin("Blur")});
    project.m_MetaplugInfo.m_EmbedPlugins = true;
    const fs::path out = m_Dir / "Embedded.so";
    std::vector<std::pair<int, int>> steps;  // the progress the export reports
    ASSERT_TRUE(ExportMetaplugin(project, out.string(), MakeBase(m_Dir),
                                 [&](int done, int total) { steps.emplace_back(done, total); }))
        << LastMessage();
    // Progress starts with a call at 0 and ends with done equal to total, so a progress bar can be
    // set up and filled from these calls alone. The total is 3 here although only two libraries
    // are embedded.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

    CFFProject back;
    ASSERT_TRUE(ImportMetaplugin(back, out.string(), true)) << LastMessage();
    const CArrayEx<CEmbDllInfo>& emb = back.m_MetaplugInfo.m_EmbDll;
    ASSERT_EQ(emb.GetSize(), 2);  // the same library once
    EXPECT_EQ(emb[0].m_FileName, "Blur.so");
    EXPECT_EQ(emb[1].m_FileName, "Invert.so");
    // m_Length is the plugin's full size, not its share of the compressed stream.
    EXPECT_EQ(emb[0].m_Length, static_cast<int32_t>(fs::file_size(BundledPlugin("Blur"))));
    const fs::path folder = m_Dir / "data" / "Vantor" / "Plugins";
    EXPECT_EQ(Bytes(folder / "Blur.so"), Bytes(BundledPlugin("Blur")));
    EXPECT_EQ(Bytes(folder / "Invert.so"), Bytes(BundledPlugin("Invert")));
    // The third slot repeats Blur, so it must point to the same unpacked file as the first one.
    EXPECT_EQ(fs::path(back.m_PlugInfo[2].m_Path), folder / "Blur.so");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);  // no leftovers

    // A second import finds the files there and leaves them as they are.
    WriteFileBytes((folder / "Invert.so").string(), "mine", 4);
    CFFProject again;
    ASSERT_TRUE(ImportMetaplugin(again, out.string(), true)) << LastMessage();
    // The existing file wins by its name alone: these four bytes match neither the size nor the
    // content of the embedded Invert.
    EXPECT_EQ(Bytes(folder / "Invert.so"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    // Slots are pointed at the folder even when nothing had to be written, so both imports give
    // the same paths.
    EXPECT_EQ(again.m_PlugInfo, back.m_PlugInfo);

    // Without unpacking the slots keep the paths they were exported with.
    CFFProject listed;
    // With false the import only reads the project and leaves the embedded plugins packed.
    ASSERT_TRUE(ImportMetaplugin(listed, out.string(), false));
    EXPECT_EQ(listed.m_PlugInfo[0].m_Path, BundledPlugin("Blur"));
    EXPECT_EQ(GetMetaplugContents(out.string()), "\nEmbedded plugins:\n\t\tBlur.so\n\t\tInvert.so");
}

// Both refusals come with their own message and leave the folder as it was.
TEST_F(MetaplugFile, BaseWithoutMarkerOrMissingIsRefused)
{
    const CFFProject project = ProjectOf({BundledPlugin("Blur")});
    const fs::path out = m_Dir / "Out.so";
    // This base ends in 02 instead of 01.
    const std::string base = MakeBase(m_Dir, false);
    EXPECT_FALSE(ExportMetaplugin(project, out.string(), base));
    EXPECT_EQ(LastMessage(), "'" + base + "' is not a metaplugin.");
    EXPECT_FALSE(ExportMetaplugin(project, out.string(), (m_Dir / "none.so").string()));
    // The message names the library the export looks for, not the path it was given, which ended
    // in none.so.
    EXPECT_EQ(LastMessage(), "Can't find base metaplugin 'MetaVantor.so'.");
    EXPECT_FALSE(fs::exists(out));
    // Counts every entry in the test's folder, so a temporary file left behind by a failed export
    // would show up as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()), 1);  // only the base
}

TEST_F(MetaplugFile, EmbeddingRuleReadsTheAboutText)
{
    // One object is loaded several times below. Each Load replaces the set before it: the first
    // caps are 0 at index 0 because of Sourcelet, and the last set, without it, gets 1 there
    // again.
    CMetaplugLibs libs;
    ASSERT_TRUE(libs.Load(ProjectOf({BundledPlugin("Sourcelet"), BundledPlugin("Blur"), BundledPlugin("Invert"),
                                     BundledPlugin("Crossfade"), BundledPlugin("Trail")})));
    std::string nonFree;
    EXPECT_TRUE(libs.IsFreePluginSet(nonFree));
    EXPECT_EQ(nonFree, "");
    // A cap is 1 only if the whole set has it, so one library lacking a depth clears it for the
    // metaplugin. The five entries not listed are 0.
    EXPECT_EQ(libs.GetCaps(), (std::array<uint8_t, 8>{0, 1, 1}));  // the demo source draws no 16-bit video
    // The clip player travels in metaplugins too.
    ASSERT_TRUE(libs.Load(ProjectOf({BundledPlugin("Reelix")})));
    EXPECT_TRUE(libs.IsFreePluginSet(nonFree)) << nonFree;

    // Without extended information a plugin is not free; each name is listed once.
    const CFFProject mixed = ProjectOf({TestPlugin("Depth16Only"), BundledPlugin("Blur"), TestPlugin("Depth16Only"),
                                        TestPlugin("Name16")});
    ASSERT_TRUE(libs.Load(mixed));
    EXPECT_FALSE(libs.IsFreePluginSet(nonFree));
    // Each name comes with a newline before it, ready to be appended to a message. Depth16Only
    // fills two slots but is listed once, and Blur, being free, is left out.
    EXPECT_EQ(nonFree, "\nDepth16Only.so\nName16.so");
    ASSERT_TRUE(libs.Load(ProjectOf({BundledPlugin("Invert"), TestPlugin("Depth16Only")})));
    // Invert alone would allow more; Depth16Only narrows the set to the first depth.
    EXPECT_EQ(libs.GetCaps(), (std::array<uint8_t, 8>{1, 0, 0}));
}

// The export asks the project's libraries without an engine: one that hangs stops it with
// the reason instead of hanging it.
TEST_F(MetaplugFile, LibraryThatHangsWhileLoadingStopsTheExportWithTheReason)
{
    // Invert comes first and loads normally, so the failure is down to the second library. The
    // limit of 100 given to Load is also the figure quoted in the message.
    CMetaplugLibs libs;
    const std::string hang = TestPlugin("HangInInit");
    EXPECT_FALSE(libs.Load(ProjectOf({BundledPlugin("Invert"), hang}), 100));
    EXPECT_EQ(LastMessage(), "Can't load plugin '" + hang + "'. " + FormatStr(IDS_FF_LOAD_HUNG, "initialise", "100"));
}

// A metaplugin is an effect if some input inside it is left for the host to feed, and a source if
// there is none.
TEST_F(MetaplugFile, FreeInputMakesAnEffect)
{
    CMetaplugLibs libs;
    // The first slot is empty, which Load accepts. Nothing in front of Blur gives it a picture, so
    // its input is free.
    CFFProject effect = ProjectOf({"", BundledPlugin("Blur"), BundledPlugin("Invert")});
    ASSERT_TRUE(libs.Load(effect));
    EXPECT_TRUE(libs.HasFreeInput(effect));
    // The route runs from slot 2, Invert, to input 0 of slot 1, Blur. HasFreeInput reads the
    // routes from the project it is given, so the libraries needn't be loaded again.
    effect.m_Route.Add({2, 1, 0});  // fed from a later slot: no longer free
    EXPECT_FALSE(libs.HasFreeInput(effect));
    const CFFProject source = ProjectOf({BundledPlugin("Sourcelet"), BundledPlugin("Blur")});
    ASSERT_TRUE(libs.Load(source));
    // Sourcelet takes no input and feeds Blur, which leaves nothing for a host to fill.
    EXPECT_FALSE(libs.HasFreeInput(source));
}

// The three slots stand for the three outcomes: found elsewhere, found nowhere, and present at its
// own path.
TEST_F(MetaplugFile, MissingPluginsAreFoundThroughTheSearchPath)
{
    const fs::path found = m_Dir / "found";
    fs::create_directories(found);
    WriteFileBytes((found / "Elsewhere.so").string(), "x", 1);
    CFFProject project = ProjectOf({"/no/such/folder/Elsewhere.so", "/no/such/folder/Nowhere.so", BundledPlugin("Blur")});
    // Folders are separated by semicolons. The first one doesn't exist, so the search has to go on
    // past it to reach the second.
    setenv("METAVANTOR_PATH", ("/no/such;" + found.string()).c_str(), 1);
    ResolvePluginPaths(project);
    EXPECT_EQ(fs::path(project.m_PlugInfo[0].m_Path), found / "Elsewhere.so");
    // A plugin that isn't found keeps its old path, so a later message can still name it.
    EXPECT_EQ(project.m_PlugInfo[1].m_Path, "/no/such/folder/Nowhere.so");
    EXPECT_EQ(project.m_PlugInfo[2].m_Path, BundledPlugin("Blur"));
}

// Each damaged or hostile file is refused with its message, and the unpack
// writes nothing, least of all outside its folder.
TEST_F(MetaplugFile, DamagedAndHostileFilesAreRefused)
{
    const std::vector<uint8_t> payload(1000, 'A');
    const std::vector<uint8_t> stream = Deflate(payload);
    // Builds a project with one slot and one embedded plugin of the same file name. The length is
    // what the file claims the plugin inflates to; the stream really holds 1000 bytes, so 500 and
    // 2000 are both false claims.
    auto embedding = [&](const std::string& name, int32_t length) {
        CFFProject p = ProjectOf({"/x/" + name});
        p.m_MetaplugInfo.m_EmbedPlugins = true;
        p.m_MetaplugInfo.m_EmbDll.Add({name, length, 0, 0});
        return p;
    };
    // The undamaged file serves twice: cut in half it is one of the cases, and at the end it is
    // imported whole.
    const fs::path good = m_Dir / "good.so";
    WriteMetaplug(good, embedding("Fine.so", 1000), stream);
    const std::vector<uint8_t> goodBytes = Bytes(good);

    // One way of making a file and the text its refusal must show. The makers capture the locals
    // above by reference, so the table has to stay in this scope.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string message;  // what the last message contains
    };
    const std::vector<Case> cases = {
        {"a plain plugin", [](const fs::path& p) { fs::copy_file(BundledPlugin("Blur"), p); }, "is not a metaplugin."},
        {"a truncated metaplugin",
         [&](const fs::path& p) { WriteFileBytes(p.string(), goodBytes.data(), goodBytes.size() / 2); },
         "is not a metaplugin."},
        {"an archive cut short", [&](const fs::path& p) { WriteMetaplug(p, embedding("Fine.so", 1000), stream, 0, 9); },
         "Unexpected file format."},
        {"a trailer pointing past the file",
         [&](const fs::path& p) { WriteMetaplug(p, embedding("Fine.so", 1000), stream, 100000); },
         "its contents don't fit the file."},
        {"a compressed size beyond the file start",
         [&](const fs::path& p) {
             // WriteMetaplug takes the compressed size from the stream it is given, so a false
             // size needs a file put together by hand.
             CFFProject big = embedding("Fine.so", 1000);
             WriteMetaplug(p, big, std::vector<uint8_t>(), -static_cast<int64_t>(0));
             std::vector<uint8_t> b = Bytes(p);
             CFFProject q = big;
             q.m_Version = 5;
             // The archive starts at 18, so a stream of 1048576 bytes ending there would have to
             // begin far before the start of the file.
             q.m_MetaplugInfo.m_CompressedSize = 1 << 20;
             CArchive ar;
             q.Serialize(ar);
             // Keeps the 18 bytes of the base body only; the new archive and trailer are appended
             // to them.
             b.resize(kBaseBody.size());
             b.insert(b.end(), ar.GetBuffer().begin(), ar.GetBuffer().end());
             Metaplug::tagTRAILER t{};
             std::memcpy(t.Magic, "MetaVantor", 10);
             t.Version = 1;
             // The offset is right, which leaves the compressed size as the one thing wrong with
             // this file.
             t.ArchiveOffset = static_cast<uint32_t>(kBaseBody.size());
             b.insert(b.end(), reinterpret_cast<uint8_t*>(&t), reinterpret_cast<uint8_t*>(&t) + 16);
             WriteFileBytes(p.string(), b.data(), b.size());
         },
         "its contents don't fit the file."},
        {"a plugin inflating beyond its stated size",
         [&](const fs::path& p) { WriteMetaplug(p, embedding("Fine.so", 500), stream); },
         "Can't uncompress embedded plugins."},
        {"a stream ending before its plugins",
         [&](const fs::path& p) { WriteMetaplug(p, embedding("Fine.so", 2000), stream); },
         "Can't uncompress embedded plugins."},
        {"a corrupt stream",
         [&](const fs::path& p) {
             std::vector<uint8_t> bad = stream;
             // Two places are damaged: the middle, and byte 2, the first one after zlib's two-byte
             // header. The header itself stays valid, so the fault is met while inflating.
             bad[bad.size() / 2] ^= 0xFF;
             bad[2] ^= 0xFF;
             WriteMetaplug(p, embedding("Fine.so", 1000), bad);
         },
         "Can't uncompress embedded plugins."},
        {"a name climbing out", [&](const fs::path& p) { WriteMetaplug(p, embedding("../evil.so", 1000), stream); },
         "unsafe file name: '../evil.so'"},
        {"a name with a folder", [&](const fs::path& p) { WriteMetaplug(p, embedding("sub/evil.so", 1000), stream); },
         "unsafe file name: 'sub/evil.so'"},
        {"an absolute name", [&](const fs::path& p) { WriteMetaplug(p, embedding("/tmp/evil.so", 1000), stream); },
         "unsafe file name: '/tmp/evil.so'"},
        {"a slot named out of the folder",
         [&](const fs::path& p) {
             CFFProject q = embedding("Fine.so", 1000);
             // The embedded plugin's own name is fine here. The slot's path ends in "..", so the
             // names taken from slots have to be checked as well as those in the table.
             q.m_PlugInfo[0].m_Path = "/x/..";
             WriteMetaplug(p, q, stream);
         },
         "unsafe file name: '/x/..'"},
    };
    const fs::path folder = m_Dir / "data" / "Vantor" / "Plugins";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = m_Dir / "case.so";
        // copy_file fails if its target exists, so the file of the previous case has to go first.
        // The folder is emptied too, so that anything found in it later was written by this case.
        fs::remove(p);
        fs::remove_all(folder);
        c.make(p);
        // Without this, a message from an earlier case could satisfy the check below.
        m_Messages.clear();
        CFFProject project = ProjectOf({"keep.so"});
        EXPECT_FALSE(ImportMetaplugin(project, p.string(), true));
        // Joins all messages of this case, so the expected text may be in any of them.
        std::string shown;
        for (const std::string& m : m_Messages) shown += m + "\n";
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        EXPECT_EQ(project.m_PlugInfo[0].m_Path, "keep.so");  // the caller's project is untouched
        // This is where "../evil.so" would land, one level above the Plugins folder.
        EXPECT_FALSE(fs::exists(m_Dir / "data" / "Vantor" / "evil.so"));
        EXPECT_FALSE(fs::exists(folder / "sub"));
        // The import may create the folder before it refuses the file, but must leave nothing in
        // it.
        if (fs::exists(folder)) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
    // Joining a folder with an absolute path gives the absolute path, so an unchecked name would
    // have ended up here.
    EXPECT_FALSE(fs::exists("/tmp/evil.so"));

    // The undamaged file unpacks.
    CFFProject project;
    // Shows that the refusals above are due to the damage and not to the way WriteMetaplug builds
    // its files.
    ASSERT_TRUE(ImportMetaplugin(project, good.string(), true)) << LastMessage();
    EXPECT_EQ(Bytes(folder / "Fine.so"), payload);
}

}  // namespace
