#pragma once
// Reads memory whose address came from a plugin. A plugin may hand over a
// pointer into nothing (a stale record, a 32-bit value widened); reading it
// directly would fault inside the host. These reads go through the kernel,
// which answers an unmapped address with an error instead of a signal.
#include <cstddef>
#include <string>

// Copies exactly size bytes; false (with dst unspecified) when any of them
// cannot be read.
bool SafeRead(void* dst, const void* src, size_t size);

// The zero-terminated text at src, at most maxLen bytes of it; false when
// its first byte cannot be read. A text that runs into unreadable memory
// ends there.
bool SafeReadText(const char* src, size_t maxLen, std::string& text);
