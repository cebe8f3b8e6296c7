#include "freeframe/IsolatedLibrary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstring>

#include "engine/Frame.h"
#include "freeframe/FFPluginEx.h"
#include "freeframe/IsolateBlock.h"
#include "platform/AppFolders.h"
#include "platform/FaultGuard.h"
#include "platform/StringTable.h"

extern char** environ;

namespace {

// The stand-in entry points: plugMain has no context, so each isolated
// library takes one of a fixed set, bound to its slot in the table.
std::array<std::atomic<CIsolatedLibrary*>, CIsolatedLibrary::kMaxLibraries> g_Bound{};

template <int N>
plugMainUnion StandIn(uint32_t code, uintptr_t arg, uintptr_t instance)
{
    // The slot is used without a null check, so the entry point may be called only between a
    // successful Start and the destructor.
    return g_Bound[N].load(std::memory_order_acquire)->Call(code, arg, instance);
}

template <int... N>
constexpr std::array<FF_Main_FuncPtr, sizeof...(N)> StandIns(std::integer_sequence<int, N...>)
{
    return {&StandIn<N>...};
}
// Entry N of this table reads g_Bound[N], so one index serves for both the slot and its function.
constexpr auto kStandIns = StandIns(std::make_integer_sequence<int, CIsolatedLibrary::kMaxLibraries>{});

int Bind(CIsolatedLibrary* library)
{
    for (int i = 0; i < CIsolatedLibrary::kMaxLibraries; i++) {
        // Reset on each pass, because a failed exchange writes the occupant it found into none.
        CIsolatedLibrary* none = nullptr;
        if (g_Bound[i].compare_exchange_strong(none, library, std::memory_order_acq_rel)) return i;
    }
    return -1;
}

// Records the caller reads after the call, kept per thread since several
// threads may call one library.
struct CResultCopy {
    PlugInfoStruct Info;
    // Sixteen characters and a terminator, since a FreeFrame name of full length has none.
    char Name[17];
    PlugExtendedInfoStruct Extended;
    std::string Description, About, ClipPath;
};
thread_local CResultCopy t_Copy;

bool IsPointer(uint64_t result)
{
    // FF_FAIL is a 32-bit value, so only the low half is compared and the upper half of the union
    // cannot hide a failure.
    return result != 0 && static_cast<uint32_t>(result) != FF_FAIL;
}

plugMainUnion Value(uint64_t v)
{
    plugMainUnion u;
    u.uvalue = static_cast<uintptr_t>(v);
    return u;
}

plugMainUnion Failed()
{
    return Value(FF_FAIL);
}

}  // namespace

std::string CIsolatedLibrary::GetHostPath()
{
    return GetHelperProgram("vantor-plughost", VANTOR_PLUGHOST_PATH);
}

CIsolatedLibrary::~CIsolatedLibrary()
{
    if (m_Block && !IsDead()) {
        m_Block->Code = CIsolateBlock::kQuit;
        m_Block->Request.store(++m_Request, std::memory_order_release);
        FutexWake(m_Block->Request);
        // Deinitialising and unloading take their time; a host that does
        // not end within a second is ended. Its end hangs up the socket, of
        // which it holds the only other end.
        pollfd hangUp{m_Socket, 0, 0};
        // No events are asked for, as poll reports a hang-up regardless. It can come only because
        // Spawn closed this process's copy of the host's end.
        poll(&hangUp, 1, 1000);
    }
    // Must come before the blocking Reap, which would otherwise wait on a host that ignored the
    // quit request.
    Kill();
    Reap(true);
    if (m_Index >= 0) g_Bound[m_Index].store(nullptr, std::memory_order_release);
    if (m_Block) munmap(m_Block, sizeof(CIsolateBlock));
    if (m_Socket >= 0) close(m_Socket);
}

bool CIsolatedLibrary::Spawn(const std::string& path)
{
    int fds[2];
    // SOCK_SEQPACKET keeps message boundaries, so each frame's serial, length and descriptor
    // arrive as one unit. Both ends close on exec; the host inherits only the duplicates made
    // below.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    m_Socket = fds[0];
    const int block = memfd_create("vantor-isolate", MFD_CLOEXEC);
    void* p = block >= 0 && ftruncate(block, sizeof(CIsolateBlock)) == 0
                  ? mmap(nullptr, sizeof(CIsolateBlock), PROT_READ | PROT_WRITE, MAP_SHARED, block, 0)
                  : MAP_FAILED;
    // Request and Answer both start at 0, which makes the host's unasked Answer 1 a visible
    // change.
    if (p != MAP_FAILED) m_Block = new (p) CIsolateBlock();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], CIsolateBlock::kSocketFd);
    posix_spawn_file_actions_adddup2(&actions, block, CIsolateBlock::kBlockFd);
    const std::string host = GetHostPath();
    const char* argv[] = {host.c_str(), path.c_str(), nullptr};
    pid_t pid = 0;
    const bool spawned = m_Block && posix_spawn(&pid, host.c_str(), &actions, nullptr, const_cast<char**>(argv),
                                                environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (block >= 0) close(block);
    m_Pid.store(spawned ? pid : 0, std::memory_order_release);
    // A failed spawn counts as dead, so the destructor sends no quit request and Kill does
    // nothing.
    m_Dead.store(!spawned, std::memory_order_release);
    return spawned;
}

bool CIsolatedLibrary::Start(const std::string& path, uint32_t timeLimitMs, std::string& error)
{
    m_Index = Bind(this);
    if (m_Index < 0) {
        error = FormatStr(IDS_ISOLATE_TOO_MANY, std::to_string(kMaxLibraries));
        return false;
    }
    if (!Spawn(path)) {
        error = LoadStr(IDS_ISOLATE_NO_HOST);
        return false;
    }
    // Accounts for the load's answer, so the first real call goes out as request 2.
    m_Request = 1;
    if (!WaitAnswer(1, timeLimitMs ? static_cast<int>(timeLimitMs) : -1)) {
        error = IsDead() ? LoadStr(IDS_ISOLATE_HOST_ENDED) : FormatStr(IDS_FF_LOAD_HUNG, "loading", std::to_string(timeLimitMs));
        Kill();
        return false;
    }
    if (!m_Block->Result) {
        error.assign(m_Block->Data, strnlen(m_Block->Data, sizeof m_Block->Data));
        return false;
    }
    m_Adapted = m_Block->Adapted != 0;
    m_RGBA = m_Block->RGBA != 0;
    // Set only after a successful load; until then GetMain returns null.
    m_Main = kStandIns[static_cast<size_t>(m_Index)];
    return true;
}

void CIsolatedLibrary::Kill()
{
    // Takes no lock, so it can end a host while Call holds m_Lock. It leaves m_Dead alone: the
    // waiting thread finds out through Reap.
    if (pid_t pid = m_Pid.load(std::memory_order_acquire); pid > 0 && !IsDead()) kill(pid, SIGKILL);
}

void CIsolatedLibrary::Reap(bool wait)
{
    const pid_t pid = m_Pid.load(std::memory_order_acquire);
    if (pid <= 0) return;
    const pid_t got = waitpid(pid, &m_Status, wait ? 0 : WNOHANG);
    // ECHILD: reaped by the system, since the program ignores SIGCHLD.
    if (got != pid && !(got < 0 && errno == ECHILD)) return;
    m_Pid.store(0, std::memory_order_release);
    // Stored after m_Status is written, so a thread that sees IsDead true also sees the status.
    // After ECHILD the status keeps its initial 0.
    m_Dead.store(true, std::memory_order_release);
}

// While the host lives, at most timeoutMs (negative: a hung host is left to
// the caller's watch).
bool CIsolatedLibrary::WaitAnswer(uint32_t request, int timeoutMs)
{
    // SpinWhile reports any change of the word, hence the second test for the exact number.
    if (SpinWhile(m_Block->Answer, request - 1) && m_Block->Answer.load(std::memory_order_acquire) == request)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_Block->Answer.load(std::memory_order_acquire) != request) {
        if (IsDead() || (timeoutMs >= 0 && std::chrono::steady_clock::now() > deadline)) return false;
        // Sleeps in slices of 20 ms because a dead host wakes nobody; each slice ends in a look at
        // the process. An answer already stored makes the futex return at once.
        FutexWait(m_Block->Answer, request - 1, 20);
        if (m_Block->Answer.load(std::memory_order_acquire) != request) Reap(false);
    }
    return true;
}

// The host maps each frame once: its file goes with its serial.
bool CIsolatedLibrary::SendFrame(const void* pixels, uint64_t& serial)
{
    serial = 0;
    // A null frame crosses as serial 0 and counts as success.
    if (!pixels) return true;
    const tagFRAME* f = tagFRAME::Of(pixels);
    // Without a file there is nothing to share: the call fails, but the host lives on.
    if (!f || f->Fd < 0) return false;
    serial = f->Serial;
    if (std::find(std::begin(m_Known), std::end(m_Known), serial) != std::end(m_Known)) return true;
    CFrameMessage m;
    m.Serial = serial;
    m.MapBytes = f->MapBytes;
    m.SetFd(f->Fd);
    // MSG_NOSIGNAL turns a closed socket into an error return instead of a SIGPIPE that could end
    // the program.
    if (sendmsg(m_Socket, &m.Msg, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof m.Serial + sizeof m.MapBytes)) {
        // The host is gone or cannot take frames: it is ended for good.
        Kill();
        Reap(true);
        return false;
    }
    // Noted only once sent. After index 255 the ring returns to 0 and overwrites the oldest
    // serial, whose frame is simply sent again when next used.
    m_Known[m_NextKnown] = serial;
    m_NextKnown = (m_NextKnown + 1) % kKnownFrames;
    return true;
}

// The call's argument into the block; false for one that cannot cross.
bool CIsolatedLibrary::Encode(uint32_t code, uintptr_t arg)
{
    CIsolateBlock& b = *m_Block;
    b.Code = code;
    b.Arg = arg;
    b.FrameCount = 0;
    const auto* record = reinterpret_cast<const void*>(arg);
    switch (code) {
    case FF_PROCESSFRAME:
        return SendFrame(record, b.Frames[0].Serial);
    case FF_PROCESSFRAMECOPY: {
        const auto& copy = *static_cast<const ProcessFrameCopyStruct*>(record);
        // Frames[0] is the output, so 64 inputs fill entries 1 to 64 and 65 are refused.
        if (copy.numInputFrames >= CIsolateBlock::kMaxFrames) return false;
        b.FrameCount = copy.numInputFrames;
        bool ok = SendFrame(copy.OutputFrame, b.Frames[0].Serial);
        for (uint32_t i = 0; i < copy.numInputFrames; i++) ok = ok && SendFrame(copy.InputFrames[i], b.Frames[i + 1].Serial);
        return ok;
    }
    case FF_INSTANTIATE:
        std::memcpy(b.Data, record, sizeof(VideoInfoStruct));
        return true;
    case FF_SETFRAMEINFO:
        std::memcpy(b.Data, record, sizeof(FrameInfoStruct));
        return true;
    case FF_SETPARAMETER: {
        const auto& set = *static_cast<const SetParameterStruct*>(record);
        std::memcpy(b.Data, record, sizeof set);
        // Only the clip path carries a pointer, meaningless in the host, so its text has to follow
        // the record.
        if (set.ParameterNumber != CFFPluginEx::CLIP_PATH_PARAM) return true;
        const char* path = static_cast<const SetParameterPathStruct*>(record)->Path;
        const size_t n = path ? strnlen(path, CIsolateBlock::kDataSize - 64) : 0;
        std::memcpy(b.Data + 64, path ? path : "", n);
        b.Data[64 + n] = 0;
        b.FrameCount = path ? 1 : 0;  // the path is not null
        return true;
    }
    default:
        // For the remaining codes b.Arg alone carries the argument.
        return true;
    }
}

// Results that point at records point at copies of the caller's thread.
plugMainUnion CIsolatedLibrary::Decode(uint32_t code, uintptr_t arg) const
{
    const CIsolateBlock& b = *m_Block;
    if (!IsPointer(b.Result)) return Value(b.Result);
    // Being per thread, the copy outlives m_Lock, but the next result of the same kind on this
    // thread overwrites it.
    CResultCopy& c = t_Copy;
    switch (code) {
    case FF_GETINFO:
        std::memcpy(&c.Info, b.Data, sizeof c.Info);
        return Value(reinterpret_cast<uintptr_t>(&c.Info));
    case FF_GETPARAMETERNAME:
    case FF_GETPARAMETERDISPLAY:
        std::memcpy(c.Name, b.Data, 16);
        c.Name[16] = 0;
        return Value(reinterpret_cast<uintptr_t>(c.Name));
    case FF_GETEXTENDEDINFO:
        std::memcpy(&c.Extended, b.Data, sizeof c.Extended);
        c.Description.assign(b.Data + 64);
        c.About.assign(b.Data + CIsolateBlock::kDataSize / 2);
        // The copied pointer belongs to the host's address space and is tested only for null, to
        // keep an absent text absent.
        c.Extended.Description = c.Extended.Description ? c.Description.data() : nullptr;
        c.Extended.About = c.Extended.About ? c.About.data() : nullptr;
        c.Extended.FreeFrameExtendedDataBlock = nullptr;
        c.Extended.FreeFrameExtendedDataSize = 0;
        return Value(reinterpret_cast<uintptr_t>(&c.Extended));
    case FF_GETPARAMETER:
        // Other parameters return their value in the result itself, which passes through
        // unchanged.
        if (arg != CFFPluginEx::CLIP_PATH_PARAM) return Value(b.Result);
        c.ClipPath.assign(b.Data);
        return Value(reinterpret_cast<uintptr_t>(c.ClipPath.c_str()));
    default:
        return Value(b.Result);
    }
}

plugMainUnion CIsolatedLibrary::Call(uint32_t code, uintptr_t arg, uintptr_t instance)
{
    CPluginFault fault;
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        if (!IsDead() && Encode(code, arg)) {
            m_Block->Instance = instance;
            // Bumped only after Encode succeeds, so a refused call leaves the numbering in step
            // with Answer. The release store publishes the filled block along with the number.
            m_Block->Request.store(++m_Request, std::memory_order_release);
            FutexWake(m_Block->Request);
            if (WaitAnswer(m_Request)) return Decode(code, arg);
        }
        // WaitAnswer has no time limit here and gives up only on a dead host, so a live one means
        // Encode refused the call.
        if (!IsDead()) return Failed();
        // A host ended by Kill gives 9 (SIGKILL); one that exited by itself gives 0.
        fault.Signal = WIFSIGNALED(m_Status) ? WTERMSIG(m_Status) : 0;
    }
    // No destructor stands between here and the caller's RunGuarded.
    RaiseCaughtFault(fault);
    return Failed();
}
