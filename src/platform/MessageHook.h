#pragma once
// Core code never shows anything itself: it hands user messages to this hook,
// which the application points at a message box. Headless programs keep the
// default, which prints to standard error.
#include <functional>
#include <string>

using MessageHookFn = std::function<void(const std::string& text)>;

void SetMessageHook(MessageHookFn hook);  // an empty hook restores the default
MessageHookFn GetMessageHook();          // the hook set last, to put back later
void ShowMessage(const std::string& text);
void ShowMessage(int stringId);
