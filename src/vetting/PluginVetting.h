#pragma once
// Vetting at first load: before the program calls a library it has not seen
// (by its stamp, see LibraryStamp.h), the probe program exercises it in a
// child process at the engine's frame format: load, information, instance,
// frames with guard bytes, the end of the instance and of the library. A
// crash, a write outside the frame, an exit or a hang there refuses the
// plugin with one line naming the call and the signal; the verdict is kept in
// the cache, so a second load costs one stamp. The probe is started with
// posix_spawn, never by forking this threaded program.
#include <string>

#include "vetting/VettingCache.h"

class CPluginVetting {
public:
    // A probe that makes no progress (no new line) for this long counts as
    // hung in the call it last named: a heavy plugin at a big format may take
    // long over all its frames, but not over one.
#ifdef __SANITIZE_THREAD__
    static constexpr int TIME_LIMIT_MS = 30000;  // instrumented code runs many times slower
#else
    static constexpr int TIME_LIMIT_MS = 3000;
#endif

    explicit CPluginVetting(std::string cacheFile = CVettingCache::DefaultFile()) : m_Cache(std::move(cacheFile)) {}

    // The verdict for the library at this format, from the cache or a new
    // probe run. A library that cannot be stamped or probed passes: the
    // ordinary load then says what is wrong, or runs it unvetted.
    CVetVerdict Vet(const std::string& path, const CVetFormat& format);

    // One probe run, without the cache; timeLimitMs per call. False when no
    // probe could be run.
    static bool Probe(const std::string& path, const CVetFormat& format, int timeLimitMs, CVetVerdict& verdict);

    // The probe beside this program, else the one of the build.
    static std::string GetProbePath();

private:
    CVettingCache m_Cache;
};
