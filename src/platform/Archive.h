#pragma once
// Little-endian record streams with the class library's count and string
// encodings, so that stored files keep their byte layout. A storing archive
// fills its own buffer; a loading archive reads a caller's buffer and throws
// CArchiveException on a short read or on a count that claims more data than
// is left, before anything is allocated for it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ArrayEx.h"

static_assert(std::endian::native == std::endian::little, "stored records are little-endian");

class CArchiveException : public std::runtime_error {
public:
    enum ECause {
        generic,     // a value that cannot be stored
        readOnly,    // writing to a loading archive
        writeOnly,   // reading from a storing archive
        endOfFile,   // short read
        badIndex,    // wrong magic, unknown version, value out of range
    };
    CArchiveException(ECause cause, const std::string& what);

    ECause m_Cause;
};

class CFileException : public std::runtime_error {
public:
    CFileException(const std::string& path, int osError);

    std::string m_FileName;
    int m_OsError;
};

// Whole-file helpers; both throw CFileException.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const void* data, size_t size);

// Integers and floats stored as their raw bytes (bool is excluded: stored
// formats use an int32 for it).
template <class T>
concept ArchiveNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
// Plain records copied byte for byte.
template <class T>
concept ArchiveRecord = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> &&
                        !std::is_same_v<T, bool>;

class CArchive {
public:
    CArchive();                                 // storing
    CArchive(const void* data, size_t size);    // loading; data must outlive the archive

    bool IsStoring() const { return m_Storing; }
    bool IsLoading() const { return !m_Storing; }
    const std::vector<uint8_t>& GetBuffer() const { return m_Buffer; }
    size_t GetRemaining() const { return m_Size - m_Pos; }

    void Write(const void* data, size_t size);
    void Read(void* data, size_t size);
    void Skip(size_t size);
    // A plain record in its schema-numbered form: a 32-bit schema, a 32-bit
    // byte count, then the bytes. Loading refuses a later schema (badIndex,
    // naming what); a shorter record leaves the later members as they are,
    // and the excess of a longer one is skipped, never read past the record.
    void ExchangeSchemaRecord(void* record, size_t size, uint32_t schema, const char* what);
    // Throws endOfFile unless size bytes are left to read; call it before
    // allocating for a count read from the stream.
    void Require(uint64_t size) const;

    // Count: uint16 below 0xFFFF, else 0xFFFF and a uint32.
    void WriteCount(size_t count);
    uint32_t ReadCount();

    // String: UTF-8 bytes after a length prefix (byte below 0xFF, else 0xFF and
    // a uint16 below 0xFFFE, else 0xFF, 0xFFFF and a uint32). The reader also
    // takes the wide form (0xFF, 0xFFFE, then the length in UTF-16 units).
    void WriteString(std::string_view s);
    std::string ReadString();

    template <ArchiveNumber T>
    CArchive& operator<<(T v) { Write(&v, sizeof v); return *this; }
    template <ArchiveNumber T>
    CArchive& operator>>(T& v) { Read(&v, sizeof v); return *this; }
    CArchive& operator<<(std::string_view s) { WriteString(s); return *this; }
    CArchive& operator>>(std::string& s) { s = ReadString(); return *this; }

    // Array of plain records: a count, then the records.
    template <ArchiveRecord T>
    void WriteArray(const CArrayEx<T>& a);
    template <ArchiveRecord T>
    void ReadArray(CArrayEx<T>& a);

    // Both directions, by the archive's mode, for serializers that describe
    // their layout once.
    template <ArchiveRecord T>
    void Exchange(T& v) { IsStoring() ? Write(&v, sizeof v) : Read(&v, sizeof v); }
    void Exchange(std::string& s) { IsStoring() ? WriteString(s) : void(s = ReadString()); }
    template <ArchiveRecord T>
    void Exchange(CArrayEx<T>& a) { IsStoring() ? WriteArray(a) : ReadArray(a); }
    // Array of objects: a count, then each element through each(element).
    // Loading appends element by element, so a false count runs out of data
    // instead of allocating.
    template <class T, class F>
    void ExchangeObjects(CArrayEx<T>& a, F each);

private:
    uint32_t ReadLength();

    bool m_Storing;
    std::vector<uint8_t> m_Buffer;
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Pos = 0;
};

template <ArchiveRecord T>
void CArchive::WriteArray(const CArrayEx<T>& a)
{
    WriteCount(a.size());
    Write(a.data(), a.size() * sizeof(T));
}

template <ArchiveRecord T>
void CArchive::ReadArray(CArrayEx<T>& a)
{
    uint32_t count = ReadCount();
    Require(uint64_t(count) * sizeof(T));
    a.SetSize(static_cast<int>(count));
    Read(a.data(), a.size() * sizeof(T));
}

template <class T, class F>
void CArchive::ExchangeObjects(CArrayEx<T>& a, F each)
{
    if (IsStoring()) {
        WriteCount(a.size());
        for (T& v : a)
            each(v);
    } else {
        uint32_t count = ReadCount();
        a.RemoveAll();
        for (uint32_t i = 0; i < count; i++) {
            a.emplace_back();
            each(a.back());
        }
    }
}
