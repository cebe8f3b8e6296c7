/*
 * Reads and writes whole files as bytes, and serialises values to and from a byte buffer. An
 * archive works in one direction, fixed by its constructor: storing appends to a buffer it owns,
 * while loading moves a position through memory supplied by the caller. Loads pass a check of the
 * direction and the remaining bytes before memory is touched. Counts and string lengths start in a
 * short form and use reserved values to announce a longer one, so the reading and writing halves
 * must change together. Failures are reported as exceptions.
 */
#include "platform/Archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

CArchiveException::CArchiveException(ECause cause, const std::string& what)
    : std::runtime_error(what), m_Cause(cause)
{
}

CFileException::CFileException(const std::string& path, int osError)
    : std::runtime_error("'" + path + "': " + std::strerror(osError)),
      m_FileName(path), m_OsError(osError)
{
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The lead byte carries the top bits and each later byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* p, size_t units)
{
    std::string out;
    out.reserve(units);
    auto unit = [p](size_t i) { return uint32_t(p[2 * i] | (p[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; i++) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i++;
                continue;
            }
        }
        AppendUtf8(out, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
    return out;
}

} // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        throw CFileException(path, errno);
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        data.insert(data.end(), chunk, chunk + n);
    // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
    // read from a broken one.
    if (std::ferror(f.get()))
        throw CFileException(path, errno ? errno : EIO);
    return data;
}

void WriteFileBytes(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw CFileException(path, errno);
    bool ok = std::fwrite(data, 1, size, f) == size;
    // Saved before fclose, which may change errno. Buffered data may reach the disk only at the
    // close, so a failing close counts as a failed write too.
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        throw CFileException(path, err ? err : EIO);
}

CArchive::CArchive() : m_Storing(true)
{
}

// Keeps the pointer without copying the bytes, so they must outlive the archive.
CArchive::CArchive(const void* data, size_t size)
    : m_Storing(false), m_Data(static_cast<const uint8_t*>(data)), m_Size(size)
{
}

void CArchive::Write(const void* data, size_t size)
{
    if (!m_Storing)
        throw CArchiveException(CArchiveException::readOnly, "archive is loading");
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_Buffer.insert(m_Buffer.end(), p, p + size);
}

// The size is 64 bits wide so that a doubled count of UTF-16 units cannot wrap and slip past the
// check.
void CArchive::Require(uint64_t size) const
{
    if (m_Storing)
        throw CArchiveException(CArchiveException::writeOnly, "archive is storing");
    if (size > GetRemaining())
        throw CArchiveException(CArchiveException::endOfFile, "unexpected end of archive");
}

void CArchive::Read(void* data, size_t size)
{
    Require(size);
    // memcpy must not be given a null pointer, even for zero bytes.
    if (size)
        std::memcpy(data, m_Data + m_Pos, size);
    m_Pos += size;
}

void CArchive::Skip(size_t size)
{
    Require(size);
    m_Pos += size;
}

// The stored size lets records of different lengths load. With a 16-byte record, 12 stored bytes
// fill the first 12 and leave the caller's last 4 as they were; 20 stored bytes fill it and skip
// 4.
void CArchive::ExchangeSchemaRecord(void* record, size_t size, uint32_t schema, const char* what)
{
    if (IsStoring()) {
        *this << schema << static_cast<uint32_t>(size);
        Write(record, size);
        return;
    }
    uint32_t stored, bytes;
    *this >> stored;
    if (stored > schema) throw CArchiveException(CArchiveException::badIndex, std::string(what) + " of a later version");
    *this >> bytes;
    const size_t n = std::min<size_t>(bytes, size);
    Read(record, n);
    Skip(bytes - n);
}

void CArchive::WriteCount(size_t count)
{
    // 0xFFFF marks a double word to follow, so 65534 takes one word and 65535 already needs the
    // long form.
    if (count < 0xFFFF) {
        *this << uint16_t(count);
    } else {
        if (count > 0xFFFFFFFFu)
            throw CArchiveException(CArchiveException::generic, "count too large to store");
        *this << uint16_t(0xFFFF) << uint32_t(count);
    }
}

uint32_t CArchive::ReadCount()
{
    uint16_t w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    uint32_t d;
    *this >> d;
    return d;
}

void CArchive::WriteString(std::string_view s)
{
    size_t n = s.size();
    if (n < 0xFF) {
        *this << uint8_t(n);
    } else if (n < 0xFFFE) {
        *this << uint8_t(0xFF) << uint16_t(n);
    } else {
        if (n > 0xFFFFFFFEu)
            throw CArchiveException(CArchiveException::generic, "string too long to store");
        *this << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(n);
    }
    Write(s.data(), n);
}

// The length of the wide form, in the narrow form's byte, word, double-word
// steps.
uint32_t CArchive::ReadLength()
{
    uint8_t b;
    *this >> b;
    if (b < 0xFF)
        return b;
    uint16_t w;
    *this >> w;
    if (w < 0xFFFF)
        return w;
    uint32_t d;
    *this >> d;
    return d;
}

std::string CArchive::ReadString()
{
    uint8_t b;
    *this >> b;
    uint32_t n = b;
    if (b == 0xFF) {
        uint16_t w;
        *this >> w;
        if (w == 0xFFFE) {
            uint32_t units = ReadLength();
            // The conversion below reads the buffer directly, so the whole string must be known to
            // be there first.
            Require(uint64_t(units) * 2);
            std::string s = Utf16ToUtf8(m_Data + m_Pos, units);
            m_Pos += size_t(units) * 2;
            return s;
        }
        n = w;
        if (w == 0xFFFF)
            *this >> n;
    }
    Require(n);
    std::string s(reinterpret_cast<const char*>(m_Data + m_Pos), n);
    m_Pos += n;
    return s;
}
