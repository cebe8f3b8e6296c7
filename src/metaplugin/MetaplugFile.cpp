#include "metaplugin/MetaplugFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Metaplug {

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CTempFile::~CTempFile()
{
    if (m_Path.empty()) return;
    Close();
    unlink(m_Path.c_str());
}

bool CTempFile::Create(const std::string& folder, const std::string& name)
{
    std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "." + name + ".XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return false;
    fchmod(fd, 0644);
    m_Fd = fd;
    m_Path = path;
    return true;
}

bool CTempFile::Close()
{
    if (m_Fd < 0) return true;
    const bool ok = close(m_Fd) == 0;
    m_Fd = -1;
    return ok;
}

bool CTempFile::Replace(const std::string& target)
{
    if (!Close() || rename(m_Path.c_str(), target.c_str()) != 0) return false;
    m_Path.clear();
    return true;
}

bool CTempFile::Publish(const std::string& target, bool& exists)
{
    exists = false;
    if (!Close()) return false;
    // link never replaces a file: of two writers at once, one wins and the
    // other keeps what the first wrote.
    const bool linked = link(m_Path.c_str(), target.c_str()) == 0;
    const int error = errno;
    unlink(m_Path.c_str());
    m_Path.clear();
    if (linked) return true;
    exists = error == EEXIST;
    errno = error;
    return exists;
}

void GetFileTimes(const std::string& path, int64_t& created, int64_t& modified)
{
    created = modified = 0;
    struct statx sx{};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0) return;
    if (sx.stx_mask & STATX_BTIME) created = sx.stx_btime.tv_sec;
    if (sx.stx_mask & STATX_MTIME) modified = sx.stx_mtime.tv_sec;
}

void SetModifyTime(int fd, int64_t modified)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
    futimens(fd, times);
}

}  // namespace Metaplug
