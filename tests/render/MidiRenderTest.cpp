// vantor-render --midi-in end to end: a controller sent from another MIDI
// client while the project plays moves the parameter assigned to it, as the
// last frame shows. The sender uses the MIDI system the renderer chooses too:
// the ALSA sequencer, or else a JACK server of the test's own.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The control tests' private JACK server; test_render is built from this
// folder alone.
#include "control/JackServer.cpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSendPeriodMs = 20;

std::string Plugin(const char* name)
{
    return std::string(VANTOR_PLUGIN_DIR) + "/" + name + ".so";
}

// Sourcelet's ball on black into Invert; Crossfade shows the sharp ball at
// "Mix" 0 and the inverted one, on white, at 1. Controller 7 on channel 1
// drives "Mix".
std::string ProjectText()
{
    return "FFProject\t7\nFFVideoPath\t\"\"\nFFPlugins\t3\nFFCurSel\t0\nFFSpeed\t1\n"
           "FFPlug\t0\t0\t\"" + Plugin("Sourcelet") + "\"\n"
           "FFPlug\t0\t0\t\"" + Plugin("Invert") + "\"\n"
           "FFPlug\t1\t0\t\"" + Plugin("Crossfade") + "\"\n"
           "0\t-1\t-1\t1\t0\t0\t0.5\n"
           "MidiAssigns\t1\n2\t0\t0\t1\t1\t0\t7\n"
           "Routes\t2\n0\t2\t0\n1\t2\t1\n"
           "Metaplug\t0\nMetaparms\t0\nMPGroups\t0\nLoadBal\t0\n";
}

// The fraction of the pixels of a 32-bit bitmap file that are white.
double WhiteFraction(const fs::path& bmp)
{
    std::ifstream in(bmp, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < 54) return -1;
    const size_t offset = file[10] | file[11] << 8 | file[12] << 16 | size_t(file[13]) << 24;
    size_t white = 0, pixels = 0;
    for (size_t i = offset; i + 4 <= file.size(); i += 4, pixels++)
        white += file[i] == 0xFF && file[i + 1] == 0xFF && file[i + 2] == 0xFF;
    return pixels ? double(white) / pixels : -1;
}

struct CChild {
    pid_t Pid = -1;
    int Status = -1;
};

CChild Spawn(const std::vector<std::string>& args, const fs::path& errPath)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(VANTOR_RENDER_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    CChild child;
    if (posix_spawn(&child.Pid, VANTOR_RENDER_EXE, &files, nullptr, argv.data(), environ) != 0) child.Pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return child;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parameter: whether the renderer opens the sender's port as a listed
// device, or makes a port of its own that the sender connects to.
class VantorRenderMidi : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const CTestMidiSystem& midi = CTestMidiSystem::Get();
        if (!midi.IsReady()) GTEST_SKIP() << "no JACK server for the MIDI tests: " << midi.GetWhy();
        std::string templ = (fs::temp_directory_path() / "vantor-render-midi-XXXXXX").string();
        m_Dir = mkdtemp(templ.data());
        std::ofstream(m_Dir / "mix.vtp", std::ios::binary) << ProjectText();
    }
    void TearDown() override
    {
        if (!m_Dir.empty()) fs::remove_all(m_Dir);
    }

    // The renderer's port, once it is there.
    bool Connect(RtMidiOut& out, const std::string& name)
    {
        for (unsigned i = 0; i < out.getPortCount(); i++) {
            if (out.getPortName(i).find(name) == std::string::npos) continue;
            out.openPort(i);
            return true;
        }
        return false;
    }

    fs::path m_Dir;
};

TEST_P(VantorRenderMidi, ControllerMovesTheAssignedParameterWhileThePlayRuns)
{
    const bool device = GetParam();
    const std::string pid = std::to_string(getpid());
    const std::string port = (device ? "Render Test Out " : "Render Test In ") + pid;
    const fs::path project = m_Dir / "mix.vtp", err = m_Dir / "stderr.txt";

    // Without MIDI, the frame is the black one of input 0.
    CChild still = Spawn({project.string(), "-n", "3", "--export-frame", "2=" + (m_Dir / "still.bmp").string()}, err);
    ASSERT_GT(still.Pid, 0);
    ASSERT_EQ(waitpid(still.Pid, &still.Status, 0), still.Pid);
    ASSERT_TRUE(WIFEXITED(still.Status) && WEXITSTATUS(still.Status) == 0) << ReadText(err);
    EXPECT_LT(WhiteFraction(m_Dir / "still.bmp"), 0.1);

    RtMidiOut out(CTestMidiSystem::Get().GetApi(), "vantor-render-test " + pid);
    if (device) out.openVirtualPort(port);
    // Long enough for a MIDI connection to come up many times over; the
    // controller goes out until the play ends, and one that arrives in time
    // is all it takes.
    const fs::path last = m_Dir / "last.bmp";
    CChild play = Spawn({project.string(), "--realtime", "--rate", "25", "-n", "150", "--export-frame",
                         "149=" + last.string(), "--midi-in", port},
                        err);
    ASSERT_GT(play.Pid, 0);
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, play.Pid, 0));  // readable once it ends
    ASSERT_GE(exited, 0);
    pollfd wait{exited, POLLIN, 0};
    bool connected = device;  // the renderer connects to a device itself
    while (poll(&wait, 1, kSendPeriodMs) == 0) {
        if (!connected && !(connected = Connect(out, port))) continue;
        std::vector<unsigned char> msg{0xB0, 7, 127};
        out.sendMessage(&msg);
    }
    close(exited);
    ASSERT_EQ(waitpid(play.Pid, &play.Status, 0), play.Pid);
    ASSERT_TRUE(WIFEXITED(play.Status) && WEXITSTATUS(play.Status) == 0) << ReadText(err);
    EXPECT_GT(WhiteFraction(last), 0.9) << "the controller did not reach \"Mix\"\n" << ReadText(err);
}

INSTANTIATE_TEST_SUITE_P(Port, VantorRenderMidi, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Device" : "OwnPort"; });

}  // namespace
