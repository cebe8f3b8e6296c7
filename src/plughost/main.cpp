// vantor-plughost: loads one FreeFrame library as the program would
// (CFFPlugin::Load) and makes the plugMain calls the program sends over the
// control block (freeframe/IsolateBlock.h) until told to quit or its parent
// is gone. Frames arrive once as files over the socket and are mapped here;
// a call names them by serial. A fault in the plugin ends this process,
// which is the point: the program sees it and turns the slot off.
#include <sys/mman.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/Frame.h"
#include "freeframe/FFPlugin.h"
#include "freeframe/FFPluginEx.h"
#include "freeframe/IsolateBlock.h"

namespace {

// Mapped frames by serial. The program clears a frame's mark when it frees
// the frame, in the memory both map: the host lets such frames go whenever
// new ones come, so pool changes leave nothing behind here.
std::map<uint64_t, tagFRAME*> g_Frames;

void ForgetFreedFrames()
{
    for (auto it = g_Frames.begin(); it != g_Frames.end();) {
        if (it->second->Mark == tagFRAME::kMark) {
            ++it;
            continue;
        }
        munmap(it->second, it->second->MapBytes);
        it = g_Frames.erase(it);
    }
}

// Reads frame files until the one with serial has come.
uint8_t* Pixels(uint64_t serial)
{
    if (serial == 0) return nullptr;
    if (const auto known = g_Frames.find(serial); known != g_Frames.end()) return known->second->Buf;
    ForgetFreedFrames();
    while (!g_Frames.count(serial)) {
        CFrameMessage m;
        if (recvmsg(CIsolateBlock::kSocketFd, &m.Msg, MSG_CMSG_CLOEXEC) != static_cast<ssize_t>(sizeof m.Serial + sizeof m.MapBytes)) _exit(2);
        const int fd = m.GetFd();
        if (fd < 0) _exit(2);
        if (g_Frames.count(m.Serial)) {  // sent again after the program forgot it had
            close(fd);
            continue;
        }
        void* p = mmap(nullptr, m.MapBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) _exit(2);
        g_Frames[m.Serial] = static_cast<tagFRAME*>(p);
    }
    return g_Frames[serial]->Buf;
}

// The argument as the library takes it, from the block.
uintptr_t Argument(CIsolateBlock& b, SetParameterPathStruct& path, ProcessFrameCopyStruct& copy,
                   std::vector<void*>& inputs)
{
    switch (b.Code) {
    case FF_PROCESSFRAME:
        return reinterpret_cast<uintptr_t>(Pixels(b.Frames[0].Serial));
    case FF_PROCESSFRAMECOPY:
        inputs.resize(b.FrameCount);
        for (uint32_t i = 0; i < b.FrameCount; i++) inputs[i] = Pixels(b.Frames[i + 1].Serial);
        copy = {b.FrameCount, inputs.data(), Pixels(b.Frames[0].Serial)};
        return reinterpret_cast<uintptr_t>(&copy);
    case FF_SETPARAMETER:
        std::memcpy(&path, b.Data, sizeof(SetParameterStruct));
        if (path.ParameterNumber == CFFPluginEx::CLIP_PATH_PARAM) {
            path.Reserved = 0;
            path.Path = b.FrameCount ? b.Data + 64 : nullptr;
        }
        return reinterpret_cast<uintptr_t>(&path);
    case FF_INSTANTIATE:
    case FF_SETFRAMEINFO:
        return reinterpret_cast<uintptr_t>(b.Data);
    default:
        return static_cast<uintptr_t>(b.Arg);
    }
}

void CopyText(char* to, size_t room, const char* text)
{
    const size_t n = text ? strnlen(text, room - 1) : 0;
    std::memcpy(to, text ? text : "", n);
    to[n] = 0;
}

// Records the result points at, into the block.
void CopyResult(CIsolateBlock& b, uint64_t arg, plugMainUnion result)
{
    if (result.uvalue == 0 || static_cast<uint32_t>(result.uvalue) == FF_FAIL) return;
    switch (b.Code) {
    case FF_GETINFO:
        std::memcpy(b.Data, result.svalue, sizeof(PlugInfoStruct));
        break;
    case FF_GETPARAMETERNAME:
    case FF_GETPARAMETERDISPLAY:
        std::memcpy(b.Data, result.svalue, 16);
        break;
    case FF_GETEXTENDEDINFO: {
        const PlugExtendedInfoStruct& e = *result.PEISvalue;
        std::memcpy(b.Data, &e, sizeof e);
        CopyText(b.Data + 64, CIsolateBlock::kDataSize / 2 - 64, e.Description);
        CopyText(b.Data + CIsolateBlock::kDataSize / 2, CIsolateBlock::kDataSize / 2, e.About);
        break;
    }
    case FF_GETPARAMETER:
        if (arg == CFFPluginEx::CLIP_PATH_PARAM) CopyText(b.Data, CIsolateBlock::kDataSize, static_cast<const char*>(result.svalue));
        break;
    default:
        break;
    }
}

void Answer(CIsolateBlock& b, uint32_t request)
{
    b.Answer.store(request, std::memory_order_release);
    FutexWake(b.Answer);
}

bool Load(CIsolateBlock& b, CFFPlugin& lib, const char* path)
{
    const bool ok = lib.Load(path);
    b.Result = ok;
    b.Adapted = lib.IsAdapted();
    b.RGBA = lib.IsRGBA();
    if (!ok) CopyText(b.Data, CIsolateBlock::kDataSize, lib.GetLoadError().c_str());
    Answer(b, 1);
    return ok;
}

void Serve(CIsolateBlock& b, CFFPlugin& lib, pid_t parent)
{
    SetParameterPathStruct path{};
    ProcessFrameCopyStruct copy{};
    std::vector<void*> inputs;
    for (uint32_t request = 2;; request++) {
        SpinWhile(b.Request, request - 1);
        while (b.Request.load(std::memory_order_acquire) != request) {
            if (getppid() != parent) return;
            FutexWait(b.Request, request - 1, 1000);
        }
        if (b.Code == CIsolateBlock::kQuit) return;
        const uint64_t arg = b.Arg;
        const plugMainUnion result = lib.GetMain()(b.Code, Argument(b, path, copy, inputs), b.Instance);
        b.Result = result.uvalue;
        CopyResult(b, arg, result);
        Answer(b, request);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const pid_t parent = getppid();
    void* p = mmap(nullptr, sizeof(CIsolateBlock), PROT_READ | PROT_WRITE, MAP_SHARED, CIsolateBlock::kBlockFd, 0);
    if (p == MAP_FAILED) return 2;
    auto& block = *static_cast<CIsolateBlock*>(p);
    CFFPlugin lib;
    if (Load(block, lib, argv[1])) Serve(block, lib, parent);
    return 0;
}
