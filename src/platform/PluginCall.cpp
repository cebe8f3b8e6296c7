#include "platform/PluginCall.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/StringTable.h"

namespace {

thread_local const char* t_Library = nullptr;

void Put(const char* text)
{
    for (size_t n = std::strlen(text); n > 0;) {
        const ssize_t w = write(STDERR_FILENO, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Runs on the thread that called exit, so the mark is that thread's.
void OnExit()
{
    if (!t_Library) return;
    const std::string text = FormatStr(IDS_PLUGIN_CALLED_EXIT, t_Library);
    Put(text.c_str());
    Put("\n");
    _exit(PLUGIN_EXIT_STATUS);
}

}  // namespace

CPluginCallScope::CPluginCallScope(const char* library) : m_Outer(t_Library)
{
    t_Library = library;
}

CPluginCallScope::~CPluginCallScope()
{
    t_Library = m_Outer;
}

const char* CPluginCallScope::Current()
{
    return t_Library;
}

void CPluginCallScope::WatchExit()
{
    std::atexit(OnExit);
    std::at_quick_exit(OnExit);
}
