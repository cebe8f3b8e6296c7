// vantor-render end to end: the built program renders projects with the bundled plugins, and
// the bitmaps it writes are decoded by FFmpeg and compared pixel by pixel with what the
// plugins' documented rules make of the Sourcelet ball.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vetting/PluginVetting.h"

namespace {

namespace fs = std::filesystem;
using CPixels = std::vector<uint8_t>;

const std::string kDemo = std::string(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";
const std::string kReadme = std::string(VANTOR_SOURCE_DIR) + "/README.md";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct CRun {
    int Status = -1;
    std::string Out, Err;
};

// What the child runs with: limits of the address space and of a file's
// size (0: none), and where standard output goes (empty: a file read back).
struct CChild {
    rlim_t AddressSpace = 0;
    rlim_t FileSize = 0;
    std::string Stdout = {};
};

// Runs a program to its end with standard output and error caught in files.
CRun RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                const CChild& child = {})
{
    const fs::path out = child.Stdout.empty() ? dir / "stdout.txt" : fs::path(child.Stdout);
    const fs::path err = dir / "stderr.txt";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    CRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
        if (child.FileSize) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
            const rlimit l{child.FileSize, child.FileSize};
            setrlimit(RLIMIT_FSIZE, &l);
        }
        if (child.AddressSpace) {
            const rlimit l{child.AddressSpace, child.AddressSpace};
            setrlimit(RLIMIT_AS, &l);
        }
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
    if (child.Stdout.empty()) run.Out = ReadFile(out);
    run.Err = ReadFile(err);
    return run;
}

size_t Lines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// A picture decoded from a bitmap file, as 8-bit B, G, R, A rows top down.
struct CPicture {
    int Width = 0, Height = 0, Bits = 0, Compression = -1;
    CPixels Pixels;
};

uint32_t Le(const std::string& s, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | uint8_t(s.at(at + i));
    return v;
}

class VantorRender : public testing::Test {
protected:
    fs::path m_Dir;

    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "vantor-render-XXXXXX").string();
        m_Dir = mkdtemp(templ.data());
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    CRun Render(const std::vector<std::string>& args, const CChild& child = {})
    {
        return RunProgram(VANTOR_RENDER_EXE, args, m_Dir, child);
    }

    // The names in the test's folder besides the captured output.
    std::vector<std::string> Files()
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(m_Dir))
            if (e.path().filename() != "stderr.txt" && e.path().filename() != "stdout.txt")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The header says what the file holds; FFmpeg, reading it as any bitmap, gives the pixels.
    CPicture Decode(const fs::path& bmp)
    {
        CPicture pic;
        const std::string file = ReadFile(bmp);
        if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return pic;
        pic.Width = int(Le(file, 18, 4));
        pic.Height = int(Le(file, 22, 4));
        pic.Bits = int(Le(file, 28, 2));
        pic.Compression = int(Le(file, 30, 4));
        const fs::path raw = m_Dir / "decoded.raw";
        const CRun ffmpeg = RunProgram("ffmpeg", {"-v", "error", "-y", "-i", bmp.string(), "-f", "rawvideo", "-pix_fmt", "bgra",
                                           raw.string()},
                                m_Dir);
        EXPECT_EQ(ffmpeg.Status, 0) << ffmpeg.Err;
        const std::string bytes = ReadFile(raw);
        pic.Pixels.assign(bytes.begin(), bytes.end());
        return pic;
    }

    fs::path Project(const std::string& name, const std::vector<std::string>& plugins)
    {
        std::string text = "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t" + std::to_string(plugins.size()) +
                           "\nFFCurSel\t0\nFFSpeed\t1\n";
        for (const std::string& p : plugins) text += "FFPlug\t0\t0\t\"" + p + "\"\n";
        text += "MidiAssigns\t0\nRoutes\t0\nMetaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0\n";
        WriteFile(m_Dir / name, text);
        return m_Dir / name;
    }
};

// ---- What the demo's plugins make, by their documented rules -----------------------------------

constexpr int kWidth = 320, kHeight = 240, kBall = 50;

// Sourcelet at "Ball Speed" s moves round(10^s) pixels per axis and frame from (0, 0),
// bouncing where the next step would leave [0, size - 50); red inside the ball where the pixel
// and its four neighbours lie inside the inscribed circle, black elsewhere.
CPixels SourceletFrame(uint32_t n, int step, int bpp)
{
    int x = 0, y = 0, dx = 1, dy = 1;
    for (uint32_t k = 0; k < n; k++) {
        if (x + step * dx < 0 || x + step * dx >= kWidth - kBall) dx = -dx;
        if (y + step * dy < 0 || y + step * dy >= kHeight - kBall) dy = -dy;
        x += step * dx;
        y += step * dy;
    }
    auto inside = [](int i, int j) {
        const int u = 2 * i - (kBall - 1), v = 2 * j - (kBall - 1);
        return i >= 0 && j >= 0 && i < kBall && j < kBall && u * u + v * v < kBall * kBall;
    };
    CPixels frame(size_t(kWidth) * kHeight * bpp, 0);
    for (int j = 0; j < kBall; j++)
        for (int i = 0; i < kBall; i++)
            if (inside(i, j) && inside(i - 1, j) && inside(i + 1, j) && inside(i, j - 1) && inside(i, j + 1))
                frame[(size_t(y + j) * kWidth + x + i) * bpp + 2] = 0xFF;
    return frame;
}

// Blur: a horizontal then a vertical box of 2r + 1, each rounding to nearest, the border
// pixel repeated; every byte. The window sum slides along each line.
CPixels Blurred(const CPixels& in, int r)
{
    const int n = 2 * r + 1;
    // One pass over count values at in + i x step, written to out the same way.
    auto pass = [&](const uint8_t* src, uint8_t* dst, int count, size_t step) {
        auto at = [&](int i) { return src[std::clamp(i, 0, count - 1) * step]; };
        int sum = 0;
        for (int k = -r; k <= r; k++) sum += at(k);
        for (int i = 0; i < count; i++) {
            dst[i * step] = uint8_t((sum + r) / n);
            sum += at(i + r + 1) - at(i - r);
        }
    };
    const size_t row = size_t(kWidth) * 4;
    CPixels mid(in.size()), out(in.size());
    for (int y = 0; y < kHeight; y++)
        for (int c = 0; c < 4; c++) pass(&in[y * row + c], &mid[y * row + c], kWidth, 4);
    for (size_t i = 0; i < row; i++) pass(&mid[i], &out[i], kHeight, row);
    return out;
}

// Trail and Crossfade: a + (b - a) x w / 256 per byte, w = round(value x 256).
CPixels Mixed(const CPixels& a, const CPixels& b, float value)
{
    const int w = int(std::lround(value * 256.0f));
    CPixels out(a.size());
    for (size_t i = 0; i < a.size(); i++) out[i] = uint8_t(a[i] + (b[i] - a[i]) * w / 256);
    return out;
}

// The demo: Sourcelet (speed 0.6: 4 pixels a frame) into Blur (0.125: radius 4) into Trail
// (decay 0.85) fed back from its own output, and Crossfade (0.4) of the trail with the sharp
// ball straight from the source. The feedback starts from one blank frame.
CPixels DemoFrame(uint32_t n)
{
    CPixels trail(size_t(kWidth) * kHeight * 4, 0), source;
    for (uint32_t k = 0; k <= n; k++) {
        source = SourceletFrame(k, 4, 4);
        trail = Mixed(Blurred(source, 4), trail, 0.85f);
    }
    return Mixed(trail, source, 0.4f);
}

// B, G, R of every pixel (FFmpeg reads a 32-bit bitmap's fourth byte as unused).
CPixels WithoutAlpha(const CPixels& bgra)
{
    CPixels bgr;
    for (size_t i = 0; i < bgra.size(); i++)
        if (i % 4 != 3) bgr.push_back(bgra[i]);
    return bgr;
}

void ExpectPixels(const CPixels& actual, const CPixels& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    size_t differ = 0, first = 0;
    for (size_t i = actual.size(); i-- > 0;)
        if (actual[i] != expected[i]) differ++, first = i;
    EXPECT_EQ(differ, 0u) << "first at byte " << first << ": " << int(actual[first]) << " instead of "
                          << int(expected[first]);
}

// ---- The demo ----------------------------------------------------------------------------------

TEST_F(VantorRender, DemoFrameShowsTheBallWithItsFadingTrail)
{
    const fs::path bmp = m_Dir / "out.bmp";
    const CRun run = Render({kDemo, "-n", "200", "--export-frame", "199=" + bmp.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The demo names its plugins by file name alone, the normal way to name a bundled
    // plugin: that is worth no line.
    EXPECT_EQ(run.Err, "");
    const CPicture pic = Decode(bmp);
    EXPECT_EQ(pic.Width, kWidth);
    EXPECT_EQ(pic.Height, kHeight);
    EXPECT_EQ(pic.Bits, 32);
    EXPECT_EQ(pic.Compression, 0) << "uncompressed";
    const CPixels expected = DemoFrame(199);
    ExpectPixels(WithoutAlpha(pic.Pixels), WithoutAlpha(expected));

    // Spelled out: frame 199 has the ball at (260, 44) after bouncing; its centre is strongly red,
    // the picture's far corner black, and the trail left behind is red that has faded.
    auto red = [&](int x, int y) { return pic.Pixels[(size_t(y) * kWidth + x) * 4 + 2]; };
    EXPECT_GT(red(260 + 25, 44 + 25), 160);
    EXPECT_EQ(red(kWidth - 1, kHeight - 1), 0);
    int faded = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) faded += red(x, y) > 0 && red(x, y) < 100;
    EXPECT_GT(faded, 2000);
}

// Rows go bottom up and are padded to four bytes: a picture that is not symmetric, and widths
// whose rows need padding, at every depth.
TEST_F(VantorRender, BitmapsHoldEveryDepthWithPaddedBottomUpRows)
{
    const fs::path ball = Project("ball.vtp", {"Sourcelet.so"});
    const fs::path white = Project("white.vtp", {"Invert.so"});  // no source: inverted blank frames
    const struct {
        fs::path project;
        int width, height, depth, compression;
    } cases[] = {
        {ball, 320, 240, 24, 0}, {ball, 320, 240, 32, 0}, {white, 33, 7, 24, 0},
        {white, 33, 7, 16, 3},   {white, 33, 7, 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.project.filename() << " " << c.width << "x" << c.height << "x" << c.depth);
        const fs::path bmp = m_Dir / "frame.bmp";
        const CRun run = Render({c.project.string(), "-n", "31", "--size",
                                 std::to_string(c.width) + "x" + std::to_string(c.height), "--depth",
                                 std::to_string(c.depth), "--export-frame", "30=" + bmp.string()});
        ASSERT_EQ(run.Status, 0) << run.Err;
        const CPicture pic = Decode(bmp);
        EXPECT_EQ(pic.Width, c.width);
        EXPECT_EQ(pic.Height, c.height);
        EXPECT_EQ(pic.Bits, c.depth);
        EXPECT_EQ(pic.Compression, c.compression);
        const size_t stride = (size_t(c.width) * c.depth / 8 + 3) & ~size_t(3);
        EXPECT_EQ(fs::file_size(bmp), (c.compression == 3 ? 66 : 54) + stride * c.height);
        if (c.project == ball) {
            ExpectPixels(WithoutAlpha(pic.Pixels), WithoutAlpha(SourceletFrame(30, 3, 4)));
        } else {
            ExpectPixels(WithoutAlpha(pic.Pixels), CPixels(size_t(c.width) * c.height * 3, 0xFF));
        }
    }
}

// ---- Finding the plugins -----------------------------------------------------------------------

TEST_F(VantorRender, PluginMissingWhereTheProjectSaysIsFoundByItsFileName)
{
    const fs::path own = m_Dir / "own";
    fs::create_directory(own);
    fs::copy_file(fs::path(VANTOR_PLUGIN_DIR) / "Invert.so", own / "Invert.so");
    const fs::path gone = Project("gone.vtp", {"/no/such/folder/Invert.so"});
    const struct {
        std::vector<std::string> args;
        fs::path used;
    } cases[] = {
        {{gone.string(), "--plugin-path", own.string()}, own / "Invert.so"},
        {{gone.string(), "--plugin-path", m_Dir.string(), "--plugin-path", own.string()}, own / "Invert.so"},
        {{gone.string()}, fs::path(VANTOR_PLUGIN_DIR) / "Invert.so"},
    };
    for (const auto& c : cases) {
        const CRun run = Render(c.args);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "vantor-render: plugin '/no/such/folder/Invert.so' not found as given; using '" +
                               fs::canonical(c.used).string() + "'\n");
    }
    // A relative path is taken from the project's folder first, without a word.
    const CRun run = Render({Project("own/rel.vtp", {"Invert.so"}).string()});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
}

// ---- Failures ----------------------------------------------------------------------------------

TEST_F(VantorRender, EachFailureIsOneLineNamingItsCauseWithANonZeroStatus)
{
    const std::string missing = (m_Dir / "missing.vtp").string();
    const std::string broken = (m_Dir / "broken.vtp").string();
    WriteFile(broken, "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\tmany\n");
    WriteFile(m_Dir / "Notes.so", "not a library\n");
    const std::string notLibrary = Project("notlib.vtp", {"Notes.so"}).string();
    // As the loader sees an i386 library: a 32-bit ELF file.
    std::ifstream in(fs::path(VANTOR_PLUGIN_DIR) / "Invert.so", std::ios::binary);
    std::string i386{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    i386[4] = 1;  // EI_CLASS: ELFCLASS32
    WriteFile(m_Dir / "I386.so", i386);
    const std::string wrongArch = Project("i386.vtp", {"I386.so"}).string();
    const std::string noMainPath = std::string(VANTOR_TEST_PLUGIN_DIR) + "/NoPlugMain.so";
    const std::string noMain = Project("nomain.vtp", {noMainPath}).string();
    const std::string noPlugin = Project("noplugin.vtp", {"Nowhere.so"}).string();
    const std::string empty = Project("empty.vtp", {}).string();
    const std::string ball = Project("ball.vtp", {(fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string()}).string();
    const std::string noDir = (m_Dir / "no" / "out.bmp").string();
    const std::string fifo = (m_Dir / "fifo.vtp").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = m_Dir / "huge.vtp";
    WriteFile(huge, "");
    fs::resize_file(huge, 65 << 20);  // sparse: no disk is used
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{}, 2, "no project given"},
        {{kDemo, kDemo}, 2, "more than one project"},
        {{kDemo, "--bogus"}, 2, "--bogus: unknown option"},
        {{kDemo, "-n"}, 2, "-n: missing value"},
        {{kDemo, "-n", "0"}, 2, "-n 0: must be a whole number"},
        {{kDemo, "--frames=12x"}, 2, "--frames 12x: must be a whole number"},
        {{kDemo, "--size", "320"}, 2, "--size 320: must be WIDTHxHEIGHT"},
        {{kDemo, "--size", "0x240"}, 2, "--size 0x240: must be WIDTHxHEIGHT"},
        {{kDemo, "--size", "40000x40000"}, 2, "below 2 GB"},
        {{kDemo, "--depth", "15"}, 2, "--depth 15: must be 16, 24 or 32"},
        {{kDemo, "--rate", "0"}, 2, "--rate 0: must be a number from 0.4 to 1000"},
        {{kDemo, "--rate", "2000"}, 2, "--rate 2000: must be a number"},
        {{kDemo, "--seed", "one"}, 2, "--seed one: must be a whole number"},
        {{kDemo, "--stats=yes"}, 2, "--stats: takes no value"},
        {{kDemo, "--export-frame", "x.bmp"}, 2, "--export-frame x.bmp: must be FRAME=FILE.bmp"},
        {{kDemo, "--export-frame", "100=x.bmp"}, 2, "only frames 0 to 99 are rendered"},
        {{kDemo, "--plugin-path", noDir}, 2, noDir + ": no such folder"},
        {{missing}, 1, "'" + missing + "': No such file or directory"},
        {{broken}, 1, "Error reading project '" + broken + "'. Line 3 should hold the number of plugin slots."},
        {{"/dev/zero"}, 1, "'/dev/zero': Not a regular file"},
        {{fifo}, 1, "'" + fifo + "': Not a regular file"},
        {{huge.string()}, 1, "'" + huge.string() + "': File too large"},
        {{kReadme}, 1, "Error reading project '" + kReadme + "'. The file is not a Vantor project."},
        {{notLibrary}, 1, "Can't load plugin '" + (m_Dir / "Notes.so").string() + "'. file too short"},
        {{wrongArch}, 1, "Can't load plugin '" + (m_Dir / "I386.so").string() + "'. wrong ELF class: ELFCLASS32"},
        {{noMain}, 1, "Can't load plugin '" + noMainPath + "'. undefined symbol: plugMain"},
        {{noPlugin}, 1, "'" + noPlugin + "': plugin 'Nowhere.so' not found"},
        {{empty}, 1, "'" + empty + "': no plugins to render"},
        {{ball, "--export-frame", "3=" + noDir}, 1, "'" + noDir + "': No such file or directory"},
        {{ball, "-n", "3", "--dump", noDir}, 1, "'" + noDir + "': No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const CRun run = Render(c.args);
        EXPECT_EQ(run.Status, c.status);
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_TRUE(run.Err.starts_with("vantor-render: ")) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

// A file the run writes takes its target's place only when complete: a run that fails before a
// frame, or whose write fails, leaves the target as it was and nothing of its own beside it.
TEST_F(VantorRender, AFailedRunLeavesEveryTargetAsItWas)
{
    const std::string ball = Project("ball.vtp", {(fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string()}).string();
    const std::string empty = Project("empty.vtp", {}).string();
    const std::string noPlugin = Project("noplugin.vtp", {"Nowhere.so"}).string();
    const fs::path target = m_Dir / "target";
    const struct {
        std::vector<std::string> args;
        CChild child;
        std::string says;
    } cases[] = {
        {{empty, "--export-frame", "0=" + target.string()}, {}, "no plugins to render"},
        {{noPlugin, "--export-frame", "0=" + target.string(), "--dump", target.string()}, {}, "not found"},
        {{ball, "-n", "3", "--export-frame", "1=" + target.string()}, {.FileSize = 4096}, "File too large"},
        {{ball, "-n", "3", "--dump", target.string()}, {.FileSize = 100}, "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        WriteFile(target, "the user's own file");
        const CRun run = Render(c.args, c.child);
        EXPECT_EQ(run.Status, 1);
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
        EXPECT_EQ(ReadFile(target), "the user's own file");
        EXPECT_EQ(Files(), (std::vector<std::string>{"ball.vtp", "empty.vtp", "noplugin.vtp", "target"}));
    }
    // Where nothing was there, nothing is left.
    fs::remove(target);
    EXPECT_EQ(Render({empty, "--export-frame", "0=" + target.string()}).Status, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    // A written target replaced through a link leaves the link and keeps the file's permissions.
    WriteFile(m_Dir / "real.bmp", "old");
    fs::permissions(m_Dir / "real.bmp", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.bmp", m_Dir / "link.bmp");
    ASSERT_EQ(Render({ball, "-n", "2", "--export-frame", "1=" + (m_Dir / "link.bmp").string()}).Status, 0);
    EXPECT_TRUE(fs::is_symlink(m_Dir / "link.bmp"));
    EXPECT_TRUE(ReadFile(m_Dir / "real.bmp").starts_with("BM"));
    EXPECT_EQ(fs::status(m_Dir / "real.bmp").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A device is written in place and never removed; a FIFO or a folder is refused before the run.
TEST_F(VantorRender, ATargetThatIsNotARegularFileIsWrittenInPlaceOrRefused)
{
    const std::string ball = Project("ball.vtp", {(fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string()}).string();
    const std::string fifo = (m_Dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{ball, "-n", "2", "--export-frame", "1=/dev/null", "--dump", "/dev/null"}, 0, ""},
        {{ball, "-n", "2", "--export-frame", "1=/dev/full"}, 1, "'/dev/full': No space left on device"},
        {{ball, "-n", "2", "--dump", "/dev/full"}, 1, "'/dev/full': No space left on device"},
        {{ball, "-n", "2", "--export-frame", "1=" + fifo}, 1, "'" + fifo + "': Not a regular file"},
        {{ball, "-n", "2", "--dump", m_Dir.string()}, 1, "'" + m_Dir.string() + "': Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CRun run = Render(c.args);
        EXPECT_EQ(run.Status, c.status);
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_EQ(Lines(run.Err), c.status ? 1u : 0u) << run.Err;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Standard output that can't take the dump or the statistics fails the run with a line.
TEST_F(VantorRender, UnwrittenStandardOutputFailsTheRun)
{
    const std::string ball = Project("ball.vtp", {(fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string()}).string();
    for (const char* option : {"--dump", "--stats"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {ball, "-n", "2", option};
        if (option == std::string("--dump")) args.push_back("-");
        const CRun run = Render(args, {.Stdout = "/dev/full"});
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "vantor-render: standard output: No space left on device\n");
    }
}

// The smallest address space in which the program starts, to 16 MB.
rlim_t StartingAddressSpace(const fs::path& dir)
{
    for (rlim_t limit = rlim_t(64) << 20; limit < rlim_t(8) << 30; limit += rlim_t(16) << 20)
        if (RunProgram(VANTOR_RENDER_EXE, {"--help"}, dir, {.AddressSpace = limit}).Status == 0) return limit;
    return 0;
}

// Out of memory, the run ends with one line and status 1: on a thread that can't be made (the
// project is refused at the first) and on an allocation that fails (a project file of 60 MB).
TEST_F(VantorRender, OutOfMemoryEndsTheRunWithOneLine)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reserves more address space than any limit leaves";
#endif
    const rlim_t start = StartingAddressSpace(m_Dir);
    ASSERT_NE(start, 0u);
    const std::string invert = (fs::path(VANTOR_PLUGIN_DIR) / "Invert.so").string();
    const std::string slots = Project("slots.vtp", std::vector<std::string>(4000, invert)).string();
    const fs::path huge = m_Dir / "huge.vtp";
    WriteFile(huge, "");
    fs::resize_file(huge, 60 << 20);  // sparse: no disk is used
    const struct {
        std::string project;
        rlim_t limit;
        std::string says;
    } cases[] = {
        {slots, start + (rlim_t(512) << 20), "vantor-render: Can't create thread.\n"},
        {huge.string(), start + (rlim_t(24) << 20), "vantor-render: Out of memory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        const CRun run = Render({c.project, "-n", "2"}, {.AddressSpace = c.limit});
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, c.says);
    }
}

// ---- Reports -----------------------------------------------------------------------------------

// The dump shows every stage of the demo by name with its inputs, the renderer and the queues;
// the statistics every thread's CPU time. Paced or not, the run ends after its frames.
TEST_F(VantorRender, DumpAndStatisticsNameEveryThread)
{
    const fs::path dump = m_Dir / "dump.txt";
    for (const bool realtime : {false, true}) {
        SCOPED_TRACE(realtime);
        std::vector<std::string> args = {kDemo, "-n", "12", "--rate", "200", "--stats", "--dump", dump.string()};
        if (realtime) args.push_back("--realtime");
        const CRun run = Render(args);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(run.Out.starts_with("12 frames in ")) << run.Out;
        EXPECT_NE(run.Out.find(" frames per second\nCPU time of each thread:\n"), std::string::npos) << run.Out;
        const std::string text = ReadFile(dump);
        for (const char* name : {"Globedemo", "Blur", "Trail", "Crossfade", "Renderer"}) {
            EXPECT_NE(run.Out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
            EXPECT_NE(text.find(std::string("\n") + name + ": "), std::string::npos) << name;
        }
        EXPECT_NE(text.find("  In1 Trail Out=Y: "), std::string::npos) << text;
        EXPECT_NE(text.find("\n  Free: "), std::string::npos) << text;
    }
    const CRun toStdout = Render({kDemo, "-n", "3", "--dump", "-"});
    ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
    EXPECT_NE(toStdout.Out.find("\nCrossfade: "), std::string::npos) << toStdout.Out;
}

// ---- Plugins that misbehave --------------------------------------------------------------------

// ThreadSanitizer maps memory below 4 GB, where a pointer cut to 32 bits may then land
// without a fault: the 32-bit plugin is left out under it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCutPointersFault = false;
#else
constexpr bool kCutPointersFault = true;
#endif

// A plugin the first test run refuses ends the run before its first frame with one line naming
// the library, the call and the signal; nothing of the plugin runs in the program itself.
TEST_F(VantorRender, PluginThatFailsItsFirstTestRunIsRefusedWithOneLine)
{
    const std::string source = (fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string();
    const struct {
        const char* plugin;
        std::string says;
    } cases[] = {
        {"CrashAtFrame10", "crashed in processFrame with signal SIGSEGV (Segmentation fault) at address 0x0."},
        {"DivideByZero", "crashed in processFrame with signal SIGFPE"},
        {"OverwriteFrame", "wrote outside the frame in processFrame."},
        {"Instance32", "the plugin looks built for 32-bit hosts."},
        {"ExitInFrame", "ended the program (exit) in processFrame."},
        {"HangInInit", "did not return from initialise within " + std::to_string(CPluginVetting::TIME_LIMIT_MS) + " ms."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        if (!kCutPointersFault && std::string(c.plugin) == "Instance32") continue;
        const std::string plugin = std::string(VANTOR_TEST_PLUGIN_DIR) + "/" + c.plugin + ".so";
        const CRun run = Render({Project("bad.vtp", {source, plugin}).string(), "-n", "20"});
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(run.Err.starts_with("vantor-render: Can't load plugin '" + plugin + "'. Its first test run "))
            << run.Err;
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
    }
}

// Without vetting, a plugin that hangs while it loads is given up on after the frame time-out:
// one line names it and the call, and the run ends instead of hanging with it, even when the
// plugin holds the system loader that the exit would wait for.
TEST_F(VantorRender, PluginThatHangsWhileLoadingWithoutVettingIsGivenUpWithOneLine)
{
    const std::string source = (fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string();
    for (const auto& [name, call] : {std::pair{"HangInInit", "initialise"}, {"HangInLoad", "loading"}}) {
        SCOPED_TRACE(name);
        const std::string plugin = std::string(VANTOR_TEST_PLUGIN_DIR) + "/" + name + ".so";
        const CRun run = Render({Project("hang.vtp", {source, plugin}).string(), "-n", "5", "--no-vetting"});
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(run.Err.starts_with("vantor-render: Can't load plugin '" + plugin + "'. It did not return from " +
                                        call + " within the frame time-out ("))
            << run.Err;
        EXPECT_NE(run.Err.find("Remove it from the plugin folder"), std::string::npos) << run.Err;
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
    }
}

// Without vetting the plugin runs in the program: its exit() names it and ends the run with
// the program's own status for it, not the plugin's 3.
TEST_F(VantorRender, ExitFromPluginCodeEndsTheRunWithItsOwnStatus)
{
    const std::string source = (fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string();
    const std::string plugin = std::string(VANTOR_TEST_PLUGIN_DIR) + "/ExitInFrame.so";
    const CRun run = Render({Project("exit.vtp", {source, plugin}).string(), "-n", "20", "--no-vetting"});
    EXPECT_EQ(run.Status, 70);
    EXPECT_EQ(run.Err, "Plugin '" + plugin + "' called exit() and ended the program (exit status 70).\n");
}

// Without vetting, a plugin that faults while the project plays is turned off with one line;
// the run goes on to its last frame and then fails.
TEST_F(VantorRender, PluginThatCrashesWhilePlayingIsTurnedOffAndTheRunGoesOn)
{
    const std::string source = (fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string();
    const std::string invert = (fs::path(VANTOR_PLUGIN_DIR) / "Invert.so").string();
    for (const char* name : {"CrashAtFrame10", "DivideByZero", "Instance32"}) {
        SCOPED_TRACE(name);
        if (!kCutPointersFault && std::string(name) == "Instance32") continue;
        const std::string plugin = std::string(VANTOR_TEST_PLUGIN_DIR) + "/" + name + ".so";
        const fs::path last = m_Dir / "last.bmp";
        fs::remove(last);
        const CRun run = Render({Project("crash.vtp", {source, plugin, invert}).string(), "-n", "30", "--no-vetting",
                                 "--export-frame", "29=" + last.string()});
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(run.Err.starts_with(std::string("vantor-render: Plugin '") + name + "' crashed at frame "))
            << run.Err;
        EXPECT_TRUE(run.Err.ends_with(" and was turned off.\n")) << run.Err;
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
        EXPECT_TRUE(fs::exists(last)) << "the last frame was made";
    }
}

// Slots the project runs in a separate process render the frames they would in the program's
// own, and a plugin's exit there turns its slot off with one line while the run goes on.
TEST_F(VantorRender, IsolatedSlotsRenderTheSameAndTheirFaultsTurnThemOff)
{
    const std::string source = (fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string();
    const std::string invert = (fs::path(VANTOR_PLUGIN_DIR) / "Invert.so").string();
    const std::string exits = std::string(VANTOR_TEST_PLUGIN_DIR) + "/ExitInFrame.so";
    auto isolated = [&](const std::string& name, const std::vector<std::string>& plugins) {
        const fs::path p = Project(name, plugins);
        std::ofstream(p, std::ios::app) << "Isolate\t1\n1\n";
        return p.string();
    };
    const fs::path own = m_Dir / "own.bmp", apart = m_Dir / "apart.bmp";
    ASSERT_EQ(Render({Project("own.vtp", {source, invert}).string(), "-n", "8", "--export-frame", "7=" + own.string()}).Status, 0);
    const CRun run = Render({isolated("apart.vtp", {source, invert}), "-n", "8", "--export-frame", "7=" + apart.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFile(own), ReadFile(apart));

    const fs::path last = m_Dir / "last.bmp";
    const CRun fault = Render({isolated("exit.vtp", {source, exits, invert}), "-n", "30", "--no-vetting",
                               "--export-frame", "29=" + last.string()});
    EXPECT_EQ(fault.Status, 1);
    EXPECT_EQ(fault.Err, "vantor-render: Plugin 'ExitInFrame' crashed at frame 1 and was turned off.\n");
    EXPECT_TRUE(fs::exists(last)) << "the last frame was made";
}

// Without vetting, a plugin that never returns from a call is turned off with one line after
// the frame time-out, alone or in a load-balancing helper; its chain and a second one into the
// same mixer go on to the last frame, and the run fails with status 1 without waiting for the
// stuck thread.
TEST_F(VantorRender, PluginThatHangsWhilePlayingIsTurnedOffAndTheRunGoesOn)
{
    const std::string source = (fs::path(VANTOR_PLUGIN_DIR) / "Sourcelet.so").string();
    const std::string invert = (fs::path(VANTOR_PLUGIN_DIR) / "Invert.so").string();
    const std::string mixer = (fs::path(VANTOR_PLUGIN_DIR) / "Crossfade.so").string();
    const std::string hang = std::string(VANTOR_TEST_PLUGIN_DIR) + "/HangAtFrame10.so";
    for (const char* loadBal : {"LoadBal\t0\n", "LoadBal\t1\n1\t3\n"}) {
        SCOPED_TRACE(loadBal);
        // Chain A (slots 0, 1) into the mixer's input 1, chain B (2, 3) into its input 0.
        std::string text = ReadFile(Project("hang.vtp", {source, hang, source, invert, mixer}));
        text.replace(text.find("Routes\t0\n"), 9, "Routes\t2\n3\t4\t0\n1\t4\t1\n");
        text.replace(text.find("LoadBal\t0\n"), 10, loadBal);
        WriteFile(m_Dir / "hang.vtp", text);
        const fs::path last = m_Dir / "last.bmp";
        fs::remove(last);
        const CRun run = Render({(m_Dir / "hang.vtp").string(), "-n", "40", "--no-vetting", "--export-frame",
                                 "39=" + last.string()});
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(run.Err.starts_with("vantor-render: Plugin 'HangAtFrame10' stopped responding at frame "))
            << run.Err;
        EXPECT_TRUE(run.Err.ends_with(" and was turned off. It keeps its thread and memory until the program ends.\n"))
            << run.Err;
        EXPECT_EQ(Lines(run.Err), 1u) << run.Err;
        EXPECT_TRUE(fs::exists(last)) << "the last frame was made";
    }
}

TEST_F(VantorRender, HelpListsTheOptions)
{
    const CRun run = Render({"--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Out.starts_with("Usage: vantor-render [options] PROJECT.vtp\n"));
    for (const char* option : {"--frames", "--size", "--depth", "--rate", "--realtime", "--seed", "--export-frame",
                               "--dump", "--plugin-path", "--stats", "--no-vetting"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
}

}  // namespace
