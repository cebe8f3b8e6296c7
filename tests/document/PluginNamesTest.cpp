#include "document/PluginNames.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document/FFProject.h"
#include "document/PluginSearch.h"
#include "freeframe/FFTestRig.h"
#include "platform/Archive.h"

namespace fs = std::filesystem;

namespace {

class PluginNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Dir = fs::temp_directory_path() / ("vantor-names-" + std::to_string(::getpid()));
        fs::create_directories(m_Dir);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    static std::string Read(const fs::path& p)
    {
        const std::vector<uint8_t> b = ReadFileBytes(p.string());
        return std::string(b.begin(), b.end());
    }
    // The plugin paths of the FFPlug lines of a project file.
    static std::vector<std::string> StoredPaths(const fs::path& p)
    {
        std::vector<std::string> paths;
        std::ifstream in(p);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("FFPlug\t")) {
                const size_t open = line.find('"');
                paths.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
            }
        return paths;
    }

    fs::path m_Dir;
};

// The demo names its plugins by file name alone; they load from the bundled
// folder, and the engine holds those files. Saved again, the project is the
// same file, wherever it is saved.
TEST_F(PluginNames, TheSavedDemoIsTheDemo)
{
    const fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "examples" / "demo.vtp";
    CFFProject project;
    ASSERT_TRUE(project.Read(demo.string()));
    for (const CPluginSearch::tagFOUND& f : CPluginSearch(demo.string(), {VANTOR_PLUGIN_DIR}).Resolve(project)) {
        EXPECT_FALSE(f.Moved);
        EXPECT_EQ(fs::path(f.File).parent_path(), fs::path(VANTOR_PLUGIN_DIR).lexically_normal()) << f.Name;
    }
    CFFRig rig(64, 48, 32);
    ASSERT_TRUE(rig.Engine.SetProject(project));
    CFFProject live;
    rig.Engine.GetProject(live);
    ASSERT_EQ(live.m_PlugInfo.size(), 4u);
    EXPECT_EQ(live.m_PlugInfo[1].m_Path, (fs::path(VANTOR_PLUGIN_DIR).lexically_normal() / "Blur.so").string());
    live.m_PluginNames = project.m_PluginNames;
    for (const fs::path& saved : {m_Dir / "demo.vtp", m_Dir / "sub" / "demo.vtp"}) {
        fs::create_directories(saved.parent_path());
        ASSERT_TRUE(live.Write(saved.string()));
        EXPECT_EQ(Read(saved), Read(demo)) << saved;
    }
}

// Found by file name: saved by the name given. Inside the project's folder:
// relative to it. Else as given while that still names the file from where
// the project is saved, or else its own path.
TEST_F(PluginNames, EachPluginIsSavedAsTheProjectNamedIt)
{
    const fs::path proj = m_Dir / "show", bundle = m_Dir / "bundle", shared = m_Dir / "shared";
    for (const fs::path& f : {proj / "sub" / "A.so", proj / "E.so", bundle / "C.so", bundle / "D.so",
                              shared / "B.so", shared / "F.so", shared / "G.so"}) {
        fs::create_directories(f.parent_path());
        std::ofstream(f) << "x";
    }
    const fs::path path = proj / "show.vtp";
    CFFProject project;
    for (const std::string& name : {std::string("C.so"), std::string("sub/A.so"), std::string("../shared/B.so"),
                                    std::string("/no/such/D.so"), (proj / "E.so").string(),
                                    (shared / "F.so").string(), std::string("Missing.so")}) {
        CFFPlugInfo info;
        info.m_Path = name;
        project.m_PlugInfo.Add(info);
    }
    const CArrayEx<CPluginSearch::tagFOUND> found = CPluginSearch(path.string(), {bundle.string()}).Resolve(project);
    ASSERT_EQ(found.size(), 7u);
    EXPECT_EQ(project.m_PlugInfo[0].m_Path, (bundle / "C.so").string());
    EXPECT_EQ(project.m_PlugInfo[2].m_Path, (shared / "B.so").string());
    EXPECT_TRUE(found[3].Moved);  // given as a path, found by its name
    EXPECT_FALSE(found[0].Moved);
    EXPECT_TRUE(found[6].File.empty());
    EXPECT_EQ(project.m_PlugInfo[6].m_Path, "Missing.so");
    // Added while the project was open: not named by the file.
    CFFPlugInfo added;
    added.m_Path = (shared / "G.so").string();
    project.m_PlugInfo.Add(added);

    ASSERT_TRUE(project.Write(path.string()));
    EXPECT_EQ(StoredPaths(path),
              (std::vector<std::string>{"C.so", "sub/A.so", "../shared/B.so", "/no/such/D.so", "E.so",
                                        (shared / "F.so").string(), "Missing.so", (shared / "G.so").string()}));
    const fs::path elsewhere = m_Dir / "elsewhere" / "show.vtp";
    fs::create_directories(elsewhere.parent_path());
    ASSERT_TRUE(project.Write(elsewhere.string()));
    EXPECT_EQ(StoredPaths(elsewhere),
              (std::vector<std::string>{"C.so", (proj / "sub" / "A.so").string(), (shared / "B.so").string(),
                                        "/no/such/D.so", (proj / "E.so").string(), (shared / "F.so").string(),
                                        "Missing.so", (shared / "G.so").string()}));
    const fs::path inShared = shared / "show.vtp";
    ASSERT_TRUE(project.Write(inShared.string()));
    EXPECT_EQ(StoredPaths(inShared)[7], "G.so");
}

}  // namespace
