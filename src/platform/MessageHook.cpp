#include "platform/MessageHook.h"

#include <cstdio>
#include <mutex>

#include "platform/StringTable.h"

namespace {
std::mutex g_HookLock;
MessageHookFn g_Hook;
}  // namespace

void SetMessageHook(MessageHookFn hook)
{
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_Hook = std::move(hook);
}

MessageHookFn GetMessageHook()
{
    std::lock_guard<std::mutex> lock(g_HookLock);
    return g_Hook;
}

void ShowMessage(const std::string& text)
{
    MessageHookFn hook;
    {
        std::lock_guard<std::mutex> lock(g_HookLock);
        // Copied so that the hook runs unlocked and may itself call SetMessageHook or ShowMessage
        // without deadlock.
        hook = g_Hook;
    }
    if (hook)
        hook(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void ShowMessage(int stringId)
{
    ShowMessage(std::string(LoadStr(stringId)));
}
