#pragma once
// Calls into plugin code under a time limit, for the calls no frame time-out
// watches: loading a library, and making and ending its instances. The call
// is made on the loader thread while the caller waits. One that does not
// return within the limit is given up on: the loader thread stays inside it
// for the rest of the process, detached (never joined, so the program's exit
// does not wait for it), with its own copy of the call, so that nothing it
// may still touch is freed under it; the next call starts a new loader
// thread. The loader thread serves every caller, one call at a time: a call
// that returns in time costs two hand-overs between threads, no thread of
// its own and no allocation.
//
// The call runs as it would on the caller's thread: marked with its
// library's name (CPluginCallScope; the loader thread keeps its own copy),
// with the caller's C random generator (Random.h), which it hands back.
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr size_t WATCHED_CONTEXT_MAX = 1024;

// Runs fn(context) as a call into the plugin library; limitMs 0 means no
// limit: the call is made on the calling thread. False when the call was
// given up on, with step set to where it is stuck: name, or what the call
// named since (MarkWatchedStep). The context travels by copy, there and back
// when the call returns in time; while it runs, fn may read the library's
// name through CPluginCallScope::Current.
bool RunWatchedCall(const char* library, const char* name, void (*fn)(void*), void* context, size_t size,
                    uint32_t limitMs, const char*& step);

template <class T, void (*Fn)(T&)>
bool RunWatched(const char* library, const char* name, T& context, uint32_t limitMs, const char*& step)
{
    static_assert(
        std::is_trivially_copyable_v<T> && sizeof(T) <= WATCHED_CONTEXT_MAX && alignof(T) <= alignof(std::max_align_t),
        "the context travels by copy");
    return RunWatchedCall(
        library, name, [](void* c) { Fn(*static_cast<T*>(c)); }, &context, sizeof context, limitMs, step);
}

// Names the step that the watched call on this thread is in (a frei0r
// library's own function, say), for the message when it gets stuck there;
// step must be a literal. Does nothing outside a watched call.
void MarkWatchedStep(const char* step);
