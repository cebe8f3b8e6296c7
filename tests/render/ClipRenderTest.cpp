// vantor-render's clip options with the clip player stand-ins: --clip goes into a new player
// in slot 0 or the project's own, a project's video replaces its "Null" placeholder, and a clip
// that does not open fails the run with its reason.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kPicky = std::string(VANTOR_TEST_PLUGIN_DIR) + "/ReelixPicky.so";
const std::string kNull = std::string(VANTOR_TEST_PLUGIN_DIR) + "/NullPlaceholder.so";
const std::string kInvert = std::string(VANTOR_PLUGIN_DIR) + "/Invert.so";

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ClipRender : public testing::Test {
protected:
    void SetUp() override
    {
        m_Dir = fs::path(testing::TempDir()) / ("clip-render-" + std::to_string(getpid()));
        fs::create_directories(m_Dir);
        std::ofstream(m_Dir / "good.mp4", std::ios::binary) << std::string("\0\0\0\x18" "ftypisom", 12);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    fs::path Project(const std::string& video, const std::vector<std::string>& plugins)
    {
        std::string text = "FFProject\t7\nFFVideoPath\t\"" + video + "\"\nFFPlugins\t" + std::to_string(plugins.size()) +
                           "\nFFCurSel\t0\nFFSpeed\t1\n";
        for (const std::string& p : plugins) text += "FFPlug\t0\t0\t\"" + p + "\"\n";
        text += "MidiAssigns\t0\nRoutes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0\n";
        std::ofstream(m_Dir / "p.vtp", std::ios::binary) << text;
        return m_Dir / "p.vtp";
    }
    // The exit status; standard error lands in m_Err, frame 0's first pixel byte in m_Pixel.
    int Render(const fs::path& project, const std::string& options)
    {
        const fs::path bmp = m_Dir / "f.bmp", err = m_Dir / "err.txt";
        fs::remove(bmp);
        const std::string cmd = std::string("\"") + VANTOR_RENDER_EXE + "\" -n 3 --clip-player \"" + kPicky + "\" " +
                                options + " --export-frame \"0=" + bmp.string() + "\" \"" + project.string() +
                                "\" > /dev/null 2> \"" + err.string() + "\"";
        const int status = std::system(cmd.c_str());
        m_Err = Read(err);
        const std::string file = Read(bmp);
        m_Pixel = file.size() > 54 ? uint8_t(file[uint8_t(file[10]) | uint8_t(file[11]) << 8]) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path Good() const { return m_Dir / "good.mp4"; }

    fs::path m_Dir;
    std::string m_Err;
    int m_Pixel = -1;
};

// The stand-in fills its frames with 0x33; Invert makes 0xCC of it.
TEST_F(ClipRender, ClipGoesIntoANewPlayerAboveTheProject)
{
    EXPECT_EQ(Render(Project("", {kInvert}), "--clip \"" + Good().string() + "\""), 0) << m_Err;
    EXPECT_EQ(m_Pixel, 0xCC);
}

TEST_F(ClipRender, ProjectsVideoReplacesItsNullPlaceholder)
{
    EXPECT_EQ(Render(Project(Good().string(), {kNull}), ""), 0) << m_Err;
    EXPECT_EQ(m_Pixel, 0x33);
    EXPECT_EQ(m_Err, "");
    // --clip then goes into that player rather than a new one.
    EXPECT_EQ(Render(Project(Good().string(), {kNull, kInvert}), "--clip \"" + Good().string() + "\""), 0) << m_Err;
    EXPECT_EQ(m_Pixel, 0xCC);
}

TEST_F(ClipRender, AClipThatDoesNotOpenFailsWithItsReason)
{
    const fs::path text = m_Dir / "text.mp4";
    std::ofstream(text) << "not a video\n";
    EXPECT_EQ(Render(Project("", {kInvert}), "--clip \"" + text.string() + "\""), 1);
    EXPECT_EQ(m_Err, "vantor-render: Can't open clip '" + text.string() +
                         "'.  The clip player can't play this file: it may be damaged, or of a kind the player "
                         "doesn't know.\n");
    EXPECT_EQ(Render(Project("", {kInvert}), "--clip \"" + (m_Dir / "none.mp4").string() + "\""), 1);
    EXPECT_NE(m_Err.find("The file doesn't exist or can't be read."), std::string::npos) << m_Err;
    EXPECT_EQ(Render(Project("", {kInvert}), "--clip \"\""), 2);
    EXPECT_NE(m_Err.find("--clip"), std::string::npos) << m_Err;
}

}  // namespace
