#pragma once
// A FreeFrame library run in a separate process (vantor-plughost), seen
// through an entry point of the program's own that stands in for the
// library's plugMain: CFFPlugin and CFFInstance call it as they would the
// library, and every call crosses to the host (IsolateBlock.h). Frames must
// be the engine's (tagFRAME): their pixels are shared, never copied.
//
// When the host dies (a crash, an exit) the call in progress, and every one
// after, reports a caught fault to the caller's RunGuarded (FaultGuard.h)
// and fails; a hung host is only ended by Kill, which the caller's own watch
// (the engine's frame time-out, the library's time limit) decides. Calls
// from several threads are made one at a time. Destroying the object ends
// the host and reaps it.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "freeframe/FreeFrame.h"

struct CIsolateBlock;

class CIsolatedLibrary {
public:
    // Up to this many libraries are isolated at once.
    static constexpr int kMaxLibraries = 64;

    CIsolatedLibrary() = default;
    ~CIsolatedLibrary();
    CIsolatedLibrary(const CIsolatedLibrary&) = delete;
    CIsolatedLibrary& operator=(const CIsolatedLibrary&) = delete;

    // Starts the host, which loads and initialises the library at path as
    // CFFPlugin::Load does, within timeLimitMs (0: without limit); false with
    // error set when it did not, and the host is ended.
    bool Start(const std::string& path, uint32_t timeLimitMs, std::string& error);
    FF_Main_FuncPtr GetMain() const { return m_Main; }
    // The host's process id; 0 once it has ended.
    pid_t GetPid() const { return m_Pid.load(std::memory_order_relaxed); }
    bool IsAdapted() const { return m_Adapted; }
    bool IsRGBA() const { return m_RGBA; }
    // Ends the host at once, from any thread; the call waiting for it fails.
    void Kill();
    bool IsDead() const { return m_Dead.load(std::memory_order_acquire); }

    // The stand-in's work: one plugMain call made by the host.
    plugMainUnion Call(uint32_t code, uintptr_t arg, uintptr_t instance);

    // Where the program looks for the host: beside itself, else the build's.
    static std::string GetHostPath();

private:
    bool Spawn(const std::string& path);
    bool Encode(uint32_t code, uintptr_t arg);
    bool SendFrame(const void* pixels, uint64_t& serial);
    bool WaitAnswer(uint32_t request, int timeoutMs = -1);
    plugMainUnion Decode(uint32_t code, uintptr_t arg) const;
    void Reap(bool wait);

    CIsolateBlock* m_Block = nullptr;
    int m_Socket = -1;
    std::atomic<pid_t> m_Pid{0};
    std::atomic<bool> m_Dead{false};
    int m_Status = 0;  // as waitpid gave it
    int m_Index = -1;  // of the stand-in entry point
    FF_Main_FuncPtr m_Main = nullptr;
    bool m_Adapted = false;
    bool m_RGBA = false;
    uint32_t m_Request = 0;
    // Serials of the frames the host has mapped, in a ring: a frame freed
    // and made again has a new serial, so an old one is only forgotten.
    static constexpr int kKnownFrames = 256;
    uint64_t m_Known[kKnownFrames] = {};
    int m_NextKnown = 0;
    std::mutex m_Lock;
};
