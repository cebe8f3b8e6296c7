/*
 * Reads a whole file into memory under a size limit, and replaces a file by way of a temporary
 * one. For a replacement, Create makes the temporary file, the caller writes to the path it gets,
 * and Commit renames that file over the target. m_WritePath carries the state between them: while
 * it is set there is something to commit or discard, and the destructor discards what is left.
 */
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/StringTable.h"

namespace {

// Anything but a folder that is not a regular file is named as such.
std::string Reason(int err)
{
    // ENODEV is the mark NotRegular sets; an error of 0 is reported as EIO, so a failure never
    // reads as success.
    return err == ENODEV ? LoadStr(IDS_FILE_NOT_REGULAR) : std::strerror(err ? err : EIO);
}

std::string OsError(const std::string& path, int err)
{
    return "'" + path + "': " + Reason(err);
}

int NotRegular(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : ENODEV;
}

struct CFd {
    int Fd;
    ~CFd()
    {
        if (Fd >= 0) close(Fd);
    }
};

// A name no one else uses, in the target's folder, so that the rename
// stays on one file system.
std::string NewName(const std::string& target, unsigned attempt)
{
    // The process id separates processes, and the shared counter separates threads and calls
    // within one.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path p(target);
    const std::string name = "." + p.filename().string() + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter.fetch_add(1) + attempt) + ".part";
    return (p.parent_path() / name).string();
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& data, std::string& error)
{
    // Not blocking, so that a FIFO is refused instead of waited on.
    CFd f{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat st;
    if (f.Fd < 0 || fstat(f.Fd, &st) != 0) {
        error = OsError(path, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = OsError(path, NotRegular(st.st_mode));
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        error = OsError(path, EFBIG);
        return false;
    }
    // The reported size is only a first guess; the loop reads until end of file. With maxSize 100
    // and a file of 100 bytes, the buffer grows to 101, the next read returns 0 and the result is
    // cut back to 100; a 101st byte would give EFBIG.
    data.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            // The file may have grown since; one byte more than allowed is enough to tell.
            if (have > maxSize) {
                error = OsError(path, EFBIG);
                return false;
            }
            data.resize(std::min(maxSize + 1, have + 65536));
        }
        const ssize_t n = read(f.Fd, data.data() + have, data.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = OsError(path, errno);
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    data.resize(have);
    return true;
}

CReplacingFile::CReplacingFile(CReplacingFile&& other) noexcept
    : m_Target(std::move(other.m_Target)),
      m_Final(std::move(other.m_Final)),
      m_WritePath(std::move(other.m_WritePath)),
      m_InPlace(other.m_InPlace),
      m_Reason(std::move(other.m_Reason)),
      m_OsError(other.m_OsError)
{
    // A moved-from string may keep its text, and the other object's destructor would then remove
    // the file this one now owns.
    other.m_WritePath.clear();
}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

bool CReplacingFile::Create(const std::string& target, std::string& error)
{
    Discard();
    m_Target = target;
    m_Final = target;
    m_InPlace = false;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISCHR(st.st_mode)) {
        // Opened only to test that writing is allowed, then closed at once; m_InPlace keeps Commit
        // from renaming and Discard from removing the device.
        CFd f{open(target.c_str(), O_WRONLY | O_CLOEXEC)};
        if (f.Fd < 0) return Fail(errno, error);
        m_InPlace = true;
        m_WritePath = target;
        return true;
    }
    if (exists && !S_ISREG(st.st_mode)) return Fail(NotRegular(st.st_mode), error);
    // The stat above followed any link, so lstat is needed to see one.
    struct stat link;
    if (exists && lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // The link stays; the file it names is replaced.
        std::error_code ec;
        m_Final = std::filesystem::canonical(target, ec).string();
        if (ec) return Fail(ec.value(), error);
    }
    for (unsigned attempt = 0;; attempt++) {
        const std::string path = NewName(m_Final, attempt);
        CFd f{open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
        // O_EXCL makes a taken name fail with EEXIST; that is retried up to 100 times, while other
        // errors end the search at once.
        if (f.Fd < 0 && errno == EEXIST && attempt < 100) continue;
        if (f.Fd < 0) return Fail(errno, error);
        // A replaced file keeps who may read it.
        if (exists) fchmod(f.Fd, st.st_mode & 07777);
        m_WritePath = path;
        return true;
    }
}

bool CReplacingFile::Commit(std::string& error)
{
    if (m_WritePath.empty()) return Fail(EBADF, error);
    if (!m_InPlace && std::rename(m_WritePath.c_str(), m_Final.c_str()) != 0) {
        Fail(errno, error);
        Discard();
        return false;
    }
    // The destructor now finds nothing to remove, and a second Commit fails with EBADF.
    m_WritePath.clear();
    return true;
}

bool CReplacingFile::Fail(int osError, std::string& error)
{
    m_OsError = osError ? osError : EIO;
    m_Reason = Reason(m_OsError);
    error = "'" + m_Target + "': " + m_Reason;
    return false;
}

void CReplacingFile::Discard()
{
    if (!m_WritePath.empty() && !m_InPlace) std::remove(m_WritePath.c_str());
    m_WritePath.clear();
}
