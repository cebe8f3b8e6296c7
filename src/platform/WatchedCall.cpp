#include "platform/WatchedCall.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/PluginCall.h"
#include "platform/Random.h"

namespace {

// One loader thread and the call handed to it. The thread holds a share, so
// once it is given up on this stays for as long as the thread may touch it.
struct CLoader {
    std::mutex Lock;
    std::condition_variable Cond;
    bool Pending = false;  // a call is handed over and has not returned
    bool GivenUp = false;  // nobody waits for the call any more
    void (*Fn)(void*) = nullptr;
    std::string Library;
    uint64_t Random = 0;
    std::atomic<const char*> Step{nullptr};
    alignas(std::max_align_t) unsigned char Context[WATCHED_CONTEXT_MAX];
};

thread_local std::atomic<const char*>* t_Step = nullptr;

// The caller writes the call under the lock before it sets Pending and reads
// it back only once Pending is clear again, so the call itself runs unlocked.
void Serve(const std::shared_ptr<CLoader> loader)
{
    CLoader& l = *loader;
    t_Step = &l.Step;
    std::unique_lock<std::mutex> lock(l.Lock);
    for (;;) {
        l.Cond.wait(lock, [&] { return l.Pending; });
        lock.unlock();
        {
            const CPluginCallScope mark(l.Library.c_str());
            SetThreadRandomState(l.Random);
            l.Fn(l.Context);
            l.Random = GetThreadRandomState();
        }
        lock.lock();
        l.Pending = false;
        if (l.GivenUp) return;  // back too late: this thread is not reused
        l.Cond.notify_one();
    }
}

// Loader threads run this file's code for the rest of the process, so the
// library it is linked into (a metaplugin carries a host of its own) must
// never be unloaded under them. Done before the first thread, while no
// watched call can hold the system loader.
void KeepThisLibrary()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&KeepThisLibrary), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // nothing for the executable
}

// Null when no thread could be started.
std::shared_ptr<CLoader> StartLoader()
{
    static std::once_flag kept;
    std::call_once(kept, KeepThisLibrary);
    auto loader = std::make_shared<CLoader>();
    try {
        std::thread thread(Serve, loader);
        pthread_setname_np(thread.native_handle(), "plugin loader");
        thread.detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return loader;
}

struct CLoaders {
    std::mutex CallLock;               // one call at a time
    std::shared_ptr<CLoader> Current;  // null until the first call and after one was given up on
};

// Never destroyed: loader threads run on while the exit's destructors do.
CLoaders& Loaders()
{
    static auto* loaders = new CLoaders;
    return *loaders;
}

// Hands the call to the loader thread and waits; a call given up on leaves
// the thread to itself.
bool HandOver(CLoaders& loaders, const char* library, const char* name, void (*fn)(void*), void* context, size_t size,
              uint32_t limitMs, const char*& step)
{
    CLoader& l = *loaders.Current;
    std::unique_lock<std::mutex> lock(l.Lock);
    l.Fn = fn;
    l.Library = library;
    l.Random = GetThreadRandomState();
    l.Step.store(name, std::memory_order_relaxed);
    std::memcpy(l.Context, context, size);
    l.Pending = true;
    l.Cond.notify_one();
    if (l.Cond.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return !l.Pending; })) {
        std::memcpy(context, l.Context, size);
        SetThreadRandomState(l.Random);
        return true;
    }
    l.GivenUp = true;
    step = l.Step.load(std::memory_order_relaxed);
    lock.unlock();
    loaders.Current.reset();
    return false;
}

}  // namespace

bool RunWatchedCall(const char* library, const char* name, void (*fn)(void*), void* context, size_t size,
                    uint32_t limitMs, const char*& step)
{
    // A call made from inside a watched one is already watched: it runs
    // where it is, as the loader thread could not take it while in the outer.
    if (limitMs && !t_Step) {
        CLoaders& loaders = Loaders();
        const std::lock_guard<std::mutex> one(loaders.CallLock);
        if (!loaders.Current) loaders.Current = StartLoader();
        if (loaders.Current) return HandOver(loaders, library, name, fn, context, size, limitMs, step);
    }
    // Without a limit, or without a thread to watch the call on, it is made here.
    const CPluginCallScope mark(library);
    fn(context);
    return true;
}

void MarkWatchedStep(const char* step)
{
    if (t_Step) t_Step->store(step, std::memory_order_relaxed);
}
