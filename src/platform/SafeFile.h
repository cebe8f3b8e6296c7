#pragma once
// Files read and written so that bad input or a failed write loses nothing.
// Reading takes only a regular file of bounded size, so that a device, a FIFO
// or a huge file can neither block nor exhaust memory. Writing goes to a new
// file beside the target that takes the target's place only when complete: a
// failed write never empties, truncates or removes what was there. A target
// that is a character device (/dev/null) is written in place; any other
// target that is not a regular file is refused. Errors are one line naming the
// file and the reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole file when it is a regular file of at most maxSize bytes.
bool ReadRegularFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& data, std::string& error);

class CReplacingFile {
public:
    CReplacingFile() = default;
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;
    CReplacingFile(CReplacingFile&& other) noexcept;
    ~CReplacingFile();  // discards what was not committed

    // Makes the empty file to write, or checks that a device can be opened.
    bool Create(const std::string& target, std::string& error);
    // Where the bytes go until Commit: the new file, or a device itself.
    const std::string& GetWritePath() const { return m_WritePath; }
    const std::string& GetTarget() const { return m_Target; }
    // Why the last Create or Commit failed, without the file's name, and
    // the system's error number for it.
    const std::string& GetReason() const { return m_Reason; }
    int GetOsError() const { return m_OsError; }
    // Puts the written file in the target's place.
    bool Commit(std::string& error);
    // Removes the new file; the target stays as it was.
    void Discard();

private:
    std::string m_Target;     // as given, for messages
    std::string m_Final;      // the file that is replaced: the target, or the file its link names
    std::string m_WritePath;  // empty once committed or discarded
    bool m_InPlace = false;
    std::string m_Reason;
    int m_OsError = 0;

    bool Fail(int osError, std::string& error);
};
