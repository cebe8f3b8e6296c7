#include "platform/SafeRead.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Bytes the kernel could copy from src, from its start; a short count means
// the rest is unreadable.
size_t KernelCopy(void* dst, const void* src, size_t size)
{
    iovec local{dst, size};
    iovec remote{const_cast<void*>(src), size};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != ENOSYS && errno != EPERM) return 0;
    // Where the call is not allowed (a sandbox's filter), a pipe does the
    // same: write() answers an unreadable buffer with EFAULT.
    int fds[2];
    if (pipe(fds) != 0) return 0;
    size_t done = 0;
    while (done < size) {
        const size_t chunk = std::min<size_t>(size - done, 4096);
        if (write(fds[1], static_cast<const char*>(src) + done, chunk) != static_cast<ssize_t>(chunk)) break;
        if (read(fds[0], static_cast<char*>(dst) + done, chunk) != static_cast<ssize_t>(chunk)) break;
        done += chunk;
    }
    close(fds[0]);
    close(fds[1]);
    return done;
}

}  // namespace

bool SafeRead(void* dst, const void* src, size_t size)
{
    return size == 0 || (src && KernelCopy(dst, src, size) == size);
}

bool SafeReadText(const char* src, size_t maxLen, std::string& text)
{
    text.clear();
    if (!src) return false;
    // Page by page, so that a short text at the end of a mapping is read
    // whole without touching the next page.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char buf[4096];
    while (text.size() < maxLen) {
        const auto at = reinterpret_cast<uintptr_t>(src) + text.size();
        size_t chunk = std::min({page - at % page, sizeof buf, maxLen - text.size()});
        const size_t got = KernelCopy(buf, reinterpret_cast<const void*>(at), chunk);
        if (got == 0) return !text.empty();
        const void* zero = std::memchr(buf, 0, got);
        if (zero) {
            text.append(buf, static_cast<const char*>(zero) - buf);
            return true;
        }
        text.append(buf, got);
        if (got < chunk) break;
    }
    return true;
}
