#pragma once
// File steps shared by the export and the unpacking: whole writes, files that
// appear complete or not at all, file times.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Metaplug {

// Writes everything or fails with errno set.
bool WriteAll(int fd, const void* data, size_t size);

// The file name part of a path.
std::string FileNameOf(const std::string& path);

// A hidden temporary file in a folder, removed on destruction unless it was
// moved into place.
class CTempFile {
public:
    CTempFile() = default;
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    bool Create(const std::string& folder, const std::string& name);  // errno on failure
    int GetFd() const { return m_Fd; }
    // Renames over target, replacing a file there.
    bool Replace(const std::string& target);
    // Links as target only where no file of that name exists; exists tells
    // whether one did (and was kept). The temporary file is gone either way.
    bool Publish(const std::string& target, bool& exists);

private:
    bool Close();

    int m_Fd = -1;
    std::string m_Path;
};

// Creation (0 where the file system does not keep it) and modification time
// in seconds since 1970; both 0 when the file's status is not available.
void GetFileTimes(const std::string& path, int64_t& created, int64_t& modified);
// Sets the modification time of an open file, leaving the access time.
void SetModifyTime(int fd, int64_t modified);

}  // namespace Metaplug
