/*
 * Runs a private jackd for the tests on a machine without the ALSA sequencer. The first call of
 * Get builds the one shared CTestMidiSystem, whose constructor picks the API and, for JACK, calls
 * Start. Start names the server after the process, forks jackd and polls until a probe client
 * connects, the child exits or the tries run out. After the fork m_Pid stays positive while there
 * is a child left to reap, and Stop, which the destructor also calls, relies on that.
 */
#include "control/JackServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr int kReadyTries = 200;  // 10 s in all, for starting and for stopping
constexpr auto kTryPause = std::chrono::milliseconds(50);

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

CJackServer::~CJackServer()
{
    Stop();
}

bool CJackServer::Start(std::string& why)
{
    std::string name = "vantor-test-" + std::to_string(getpid());
    // Set before the fork, so that jackd inherits the name and clients of this process look for
    // the same server.
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    m_LogPath = (std::filesystem::temp_directory_path() / (name + ".log")).string();

    m_Pid = fork();
    if (m_Pid < 0) {
        why = "fork failed";
        return false;
    }
    if (m_Pid == 0) {
        // Only async-signal-safe calls here. The server dies with the test.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int fd = open(m_LogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execlp("jackd", "jackd", "--no-realtime", "-t", "5000", "-d", "dummy", "-r", "48000", "-p", "1024", (char*)nullptr);
        // Reached when execlp fails; the parent reads 127 as jackd not being installed.
        _exit(127);
    }

    // Each failed attempt would print a paragraph.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    for (int i = 0; i < kReadyTries; i++) {
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            // The child is reaped here, so its pid may be reused and Stop must not signal it.
            m_Pid = -1;
            why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                      ? "jackd is not installed"
                      : "jackd stopped at once:\n" + ReadFile(m_LogPath);
            return false;
        }
        jack_status_t jackStatus;
        // JackNoStartServer keeps the probe from launching a server itself, so success means that
        // the forked one answers.
        if (jack_client_t* client = jack_client_open((name + "-probe").c_str(), JackNoStartServer, &jackStatus)) {
            jack_client_close(client);
            return true;
        }
        std::this_thread::sleep_for(kTryPause);
    }
    why = "jackd did not accept clients in time:\n" + ReadFile(m_LogPath);
    Stop();
    return false;
}

void CJackServer::Stop()
{
    if (m_Pid > 0) {
        // A server whose clients vanished mid-cycle may hang in its shutdown.
        kill(m_Pid, SIGTERM);
        bool gone = false;
        for (int i = 0; i < kReadyTries && !gone; i++) {
            gone = waitpid(m_Pid, nullptr, WNOHANG) == m_Pid;
            if (!gone) std::this_thread::sleep_for(kTryPause);
        }
        if (!gone) {
            kill(m_Pid, SIGKILL);
            // SIGKILL can't be caught, so this wait may block; it leaves no zombie.
            waitpid(m_Pid, nullptr, 0);
        }
        m_Pid = -1;
    }
    if (!m_LogPath.empty()) std::filesystem::remove(m_LogPath);
}

bool HasSequencer() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

CTestMidiSystem::CTestMidiSystem() : m_Api(HasSequencer() ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK)
{
    if (m_Api != RtMidi::UNIX_JACK) return;
    m_Jack = std::make_unique<CJackServer>();
    // With ALSA this is skipped, and m_Ready keeps its initial true.
    m_Ready = m_Jack->Start(m_Why);
}

const CTestMidiSystem& CTestMidiSystem::Get()
{
    static const CTestMidiSystem system;
    return system;
}
