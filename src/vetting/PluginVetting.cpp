/*
 * Runs the probe program on a library and turns what it printed, and how it ended, into a verdict.
 * Vet takes the stamp and asks the cache first; on a miss, Probe has Spawn collect the output and
 * exit status in a CProbeRun, which Judge then reads. The calling thread blocks in Spawn until the
 * probe has ended. Failing to take the stamp or start the probe yields a default verdict, which
 * passes.
 */
#include "vetting/PluginVetting.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/AppFolders.h"
#include "platform/StringTable.h"
#include "vetting/VettingProtocol.h"

extern char** environ;

namespace {

// What the probe said, line by line, and how it ended.
struct CProbeRun {
    std::string Output;
    bool TimedOut = false;
    int Status = 0;  // waitpid's
};

bool Spawn(const std::string& probe, const std::string& path, const CVetFormat& format, int timeLimitMs, CProbeRun& run)
{
    int fds[2];
    // Both ends close on exec; the copy that adddup2 makes as standard output does not, so it is
    // the only end of the pipe the probe keeps.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string w = std::to_string(format.Width), h = std::to_string(format.Height),
                      d = std::to_string(format.DepthCode);
    const char* argv[] = {probe.c_str(), path.c_str(), w.c_str(), h.c_str(), d.c_str(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawn(&pid, probe.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or read would never report the end of the output after the
    // probe exits.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return false;
    }
    // Until the probe closes its end, or the time is up.
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            run.TimedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // The remaining time was rounded down to whole milliseconds, so one is added to keep poll
        // from waking just before the deadline. After a timeout or a signal revents is still 0,
        // and the loop goes back to check the clock.
        if (poll(&p, 1, static_cast<int>(left) + 1) < 0 && errno != EINTR) break;
        if (!p.revents) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Beyond 1 MiB the text is dropped but still read, so that a talkative probe does not
        // block on a full pipe.
        if (run.Output.size() < 1 << 20) run.Output.append(buf, static_cast<size_t>(n));
        deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);  // it got on to the next call
    }
    close(fds[0]);
    // The kill comes before waitpid, which would otherwise wait for as long as the probe hangs.
    if (run.TimedOut) kill(pid, SIGKILL);
    while (waitpid(pid, &run.Status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// For example, SIGSEGV with address "1f40" gives "signal SIGSEGV (Segmentation fault) at address
// 0x1f40". A signal without an abbreviation shows its number instead.
std::string SignalText(int signal, const std::string& address)
{
    const char* abbrev = sigabbrev_np(signal);
    std::string text = std::string("signal SIG") + (abbrev ? abbrev : std::to_string(signal).c_str()) + " (" +
                       strsignal(signal) + ")";
    if (!address.empty()) text += " at address 0x" + address;
    return text;
}

CVetVerdict Judge(const CProbeRun& run, int timeLimitMs)
{
    std::istringstream in(run.Output);
    // A probe that dies before naming any call is taken to have failed in "load".
    std::string line, call = "load";
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string word;
        f >> word;
        if (word == VettingProtocol::CALL) {
            // Each call line replaces the name before it, so whatever ends the run is blamed on
            // the latest call.
            f >> call;
        } else if (word == VettingProtocol::PASS) {
            return {};
        } else if (word == VettingProtocol::GUARD) {
            return {false, FormatStr(IDS_VET_GUARD, call)};
        } else if (word == VettingProtocol::FAULT) {
            int signal = 0, cut = 0;
            std::string address;
            f >> signal >> address >> cut;
            std::string reason = FormatStr(IDS_VET_CRASHED, call, SignalText(signal, address));
            if (cut) reason += std::string(" ") + LoadStr(IDS_VET_CUT_POINTER);
            return {false, reason};
        }
    }
    // Tested before the signal, because a probe that ran out of time was killed by Spawn and its
    // status would read as a crash.
    if (run.TimedOut) return {false, FormatStr(IDS_VET_HUNG, call, std::to_string(timeLimitMs)), true};
    if (WIFSIGNALED(run.Status)) return {false, FormatStr(IDS_VET_CRASHED, call, SignalText(WTERMSIG(run.Status), {}))};
    return {false, FormatStr(IDS_VET_EXIT, call)};
}

}  // namespace

std::string CPluginVetting::GetProbePath()
{
    return GetHelperProgram("vantor-probe", VANTOR_PROBE_PATH);
}

bool CPluginVetting::Probe(const std::string& path, const CVetFormat& format, int timeLimitMs, CVetVerdict& verdict)
{
    CProbeRun run;
    if (!Spawn(GetProbePath(), path, format, timeLimitMs, run)) return false;
    verdict = Judge(run, timeLimitMs);
    return true;
}

CVetVerdict CPluginVetting::Vet(const std::string& path, const CVetFormat& format)
{
    CLibraryStamp stamp;
    if (!stamp.Take(path)) return {};
    if (auto known = m_Cache.Find(stamp, format)) return *known;
    CVetVerdict verdict;
    if (!Probe(path, format, TIME_LIMIT_MS, verdict)) return {};
    // A machine that was busy for a moment must not refuse the plugin for ever.
    if (!verdict.TimedOut) m_Cache.Put(stamp, format, verdict);
    return verdict;
}
