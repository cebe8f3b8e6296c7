// vantor-render --record end to end: the file holds exactly the frames the
// renderer showed, pixel for pixel for a lossless encoder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "VideoReader.h"

namespace {

namespace fs = std::filesystem;

struct CRenderRun {
    int Status;
    std::string Err;
};

CRenderRun Render(const std::string& args, const fs::path& dir, const std::string& shell = {},
                  const std::string& exe = VANTOR_RENDER_EXE)
{
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = shell + "'" + exe + "' " + args + " 2>'" + err.string() + "'";
    const int r = std::system(cmd.c_str());
    std::ifstream in(err);
    return {WIFEXITED(r) ? WEXITSTATUS(r) : -1, {std::istreambuf_iterator<char>(in), {}}};
}

// A folder of this process's own, as other builds' test runs share the temporary
// folder; removed with the test.
struct CTempDir {
    explicit CTempDir(const std::string& name)
        : Path(fs::path(testing::TempDir()) / (name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~CTempDir()
    {
        std::error_code e;
        fs::remove_all(Path, e);
    }
    const fs::path Path;
};

const std::string kDemo = std::string("'") + VANTOR_SOURCE_DIR + "/examples/demo.vtp'";

}  // namespace

TEST(RecordRenderTest, RecordsExactlyTheRenderedFrames)
{
    const CTempDir temp("record-render");
    const fs::path& dir = temp.Path;
    const fs::path avi = dir / "demo.avi", bmp = dir / "last.bmp";
    const CRenderRun run = Render(kDemo + " -n 30 --record '" + avi.string() + "' --codec ffv1 --export-frame 29='" +
                                      bmp.string() + "'",
                                  dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const tagDECODED_VIDEO video = DecodeVideo(avi.string(), 32);
    ASSERT_TRUE(video.Error.empty()) << video.Error;
    EXPECT_EQ(video.Codec, "ffv1");
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
    EXPECT_EQ(video.RateNum, 25 * video.RateDen);
    ASSERT_EQ(video.Frames.size(), 30u);

    // The bitmap of the last shown frame: 32-bit rows, bottom up.
    std::ifstream in(bmp, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(file.size(), 54u + 320 * 240 * 4);
    const size_t offset = static_cast<uint8_t>(file[10]) | static_cast<uint8_t>(file[11]) << 8;
    const std::vector<uint8_t>& last = video.Frames.back();
    int differ = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320 * 4; x++)
            if (x % 4 != 3 && static_cast<uint8_t>(file[offset + (239 - y) * 320 * 4 + x]) != last[y * 320 * 4 + x])
                differ++;
    EXPECT_EQ(differ, 0);
}

TEST(RecordRenderTest, UnknownEncoderIsNamedAndFails)
{
    const CTempDir temp("record-render-bad");
    const fs::path& dir = temp.Path;
    const CRenderRun run = Render(kDemo + " -n 5 --record '" + (dir / "x.avi").string() + "' --codec nosuchcodec", dir);
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Err.find("nosuchcodec"), std::string::npos) << run.Err;
    const CRenderRun usage = Render(kDemo + " --codec ffv1", dir);
    EXPECT_EQ(usage.Status, 2) << usage.Err;
}

// A recording that can't be written fails the run with one line, without FFmpeg's own log; a
// regular target keeps what it held, with nothing left beside it, and a device stays in place.
TEST(RecordRenderTest, AWriteErrorFailsTheRunWithOneLine)
{
    const CTempDir temp("record-render-full");
    const fs::path& dir = temp.Path;
    const fs::path avi = dir / "kept.avi";
    const struct {
        std::string shell;  // run first, in the shell that starts the renderer
        std::string target;
        std::string says;
    } cases[] = {
        {"", "/dev/full", "Can't write video file '/dev/full'."},
        // The write past the limit fails with EFBIG instead of ending the program.
        {"trap '' XFSZ; ulimit -f 200;", avi.string(), "Can't write video file '" + avi.string() + "'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::ofstream(avi) << "the user's own file";
        const CRenderRun run = Render(kDemo + " -n 10 --record '" + c.target + "'", dir, c.shell);
        EXPECT_EQ(run.Status, 1);
        std::string lines;  // without the lines that say which plugin file was used
        for (size_t at = 0, end; (end = run.Err.find('\n', at)) != std::string::npos; at = end + 1)
            if (run.Err.find("not found as given", at) > end) lines += run.Err.substr(at, end + 1 - at);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_NE(lines.find(c.says), std::string::npos) << lines;
        std::ifstream in(avi);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
        int files = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) files += e.path().filename() != "stderr.txt";
        EXPECT_EQ(files, 1);
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// FFmpeg's libraries come with the first recording, not with the program: a run that records
// loads them, one that does not never does (the loader lists what it loads). Without the module
// beside the program, a recording fails with one line that names it; a plain run still works.
TEST(RecordRenderTest, FFmpegIsLoadedOnlyToRecord)
{
    const CTempDir temp("record-render-module");
    const fs::path& dir = temp.Path;
    const std::string record = " -n 2 --record '" + (dir / "x.avi").string() + "'";
    const CRenderRun plain = Render(kDemo + " -n 2", dir, "LD_DEBUG=files ");
    EXPECT_EQ(plain.Status, 0);
    EXPECT_EQ(plain.Err.find("libavcodec"), std::string::npos);
    const CRenderRun recording = Render(kDemo + record, dir, "LD_DEBUG=files ");
    EXPECT_EQ(recording.Status, 0);
    EXPECT_NE(recording.Err.find("file=libavcodec"), std::string::npos);

    // A copy of the program alone, with the bundled plugins where it looks for them.
    const fs::path lone = dir / "bin" / "vantor-render";
    fs::create_directories(lone.parent_path());
    fs::copy_file(VANTOR_RENDER_EXE, lone);
    fs::create_directory_symlink(VANTOR_PLUGIN_DIR, dir / "plugins");
    const std::string module = (lone.parent_path() / "vantor-clipforge.so").string();
    const std::string elsewhere = " -n 2 --record '" + (dir / "y.avi").string() + "'";
    const CRenderRun missing = Render(kDemo + elsewhere, dir, {}, lone.string());
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(std::count(missing.Err.begin(), missing.Err.end(), '\n'), 1) << missing.Err;
    const std::string why = "vantor-render: Recording unavailable: can't load the video module '" + module + "'";
    EXPECT_TRUE(missing.Err.starts_with(why)) << missing.Err;
    EXPECT_FALSE(fs::exists(dir / "y.avi"));
    EXPECT_EQ(Render(kDemo + " -n 2", dir, {}, lone.string()).Status, 0);
}
