/*
 * Builds a library's stamp from its metadata and at most two short reads, changing the fields only
 * once everything has succeeded.
 */
#include "vetting/LibraryStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr size_t kEndBytes = 4096;  // hashed at each end of the file

uint64_t Fnv1a(const unsigned char* p, size_t n, uint64_t h)
{
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

}  // namespace

bool CLibraryStamp::Take(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; S_ISREG then rejects it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    unsigned char head[kEndBytes], tail[kEndBytes];
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
    // Short files are hashed twice over: with 100 bytes, n is 100 and both reads start at offset
    // 0.
    const size_t n = std::min(size, kEndBytes);
    ok = ok && pread(fd, head, n, 0) == static_cast<ssize_t>(n) &&
         pread(fd, tail, n, static_cast<off_t>(size - n)) == static_cast<ssize_t>(n);
    close(fd);
    if (!ok) return false;
    Path = path;
    Size = size;
    ModTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    Hash = Fnv1a(tail, n, Fnv1a(head, n, 0xcbf29ce484222325ULL));
    return true;
}
