/*
 * Converts one plugin slot to and from two binary forms: a versioned archive, where one routine
 * both loads and stores, and a flat record with fixed-size path fields. Each form depends on its
 * field order, so the flat writer and reader must change together. Neither carries m_Isolate, so a
 * slot read back has it false.
 */
#include "document/FFPlugInfo.h"

#include <cstring>

#include "platform/Archive.h"

namespace {

void CheckThreads(int32_t n)
{
    if (!CFFPlugInfo::IsValidThreadCount(n))
        throw CArchiveException(CArchiveException::badIndex,
                                "thread count out of range: " + std::to_string(n));
}

void WritePathField(CArchive& ar, const std::string& path)
{
    // A path of 259 bytes still leaves room for the terminator; 260 does not. An embedded zero
    // would make the reader end the path early.
    if (path.size() >= CFFPlugInfo::PATH_FIELD_SIZE || path.find('\0') != std::string::npos)
        throw CArchiveException(CArchiveException::generic,
                                "path does not fit a " +
                                    std::to_string(CFFPlugInfo::PATH_FIELD_SIZE) +
                                    "-byte field: " + path);
    // Zero filling supplies the terminator and keeps stray stack bytes out of the record.
    char field[CFFPlugInfo::PATH_FIELD_SIZE] = {};
    std::memcpy(field, path.data(), path.size());
    ar.Write(field, sizeof field);
}

std::string ReadPathField(CArchive& ar)
{
    char field[CFFPlugInfo::PATH_FIELD_SIZE];
    ar.Read(field, sizeof field);
    const void* end = std::memchr(field, 0, sizeof field);
    if (!end)
        throw CArchiveException(CArchiveException::badIndex, "path field without terminator");
    return std::string(field, size_t(static_cast<const char*>(end) - field));
}

} // namespace

void CFFPlugInfo::Serialize(CArchive& ar, int version)
{
    // Fields an older version lacks keep their defaults: version 5 loads with an empty clip path
    // and one thread.
    if (ar.IsLoading())
        *this = CFFPlugInfo();
    ar.Exchange(m_Path);
    if (version >= 6)
        ar.Exchange(m_ClipPath);
    int32_t bypass = m_Bypass;
    ar.Exchange(bypass);
    m_Bypass = bypass != 0;
    if (version >= 7) {
        ar.Exchange(m_Threads);
        if (ar.IsLoading())
            CheckThreads(m_Threads);
    }
    ar.Exchange(m_Parm);
    ar.Exchange(m_BypassMidi);
}

std::vector<uint8_t> CFFPlugInfo::WriteFlat() const
{
    CArchive ar;
    WritePathField(ar, m_Path);
    WritePathField(ar, m_ClipPath);
    const uint8_t bypass[4] = {uint8_t(m_Bypass), 0, 0, 0};
    ar.Write(bypass, sizeof bypass);
    ar << m_Threads << int32_t(m_Parm.size());
    ar.Write(&m_BypassMidi, sizeof m_BypassMidi);
    ar.Write(m_Parm.data(), m_Parm.size() * sizeof(tagFFPARM_INFO));
    return ar.GetBuffer();
}

CFFPlugInfo CFFPlugInfo::ReadFlat(const void* data, size_t size)
{
    CArchive ar(data, size);
    CFFPlugInfo info;
    info.m_Path = ReadPathField(ar);
    info.m_ClipPath = ReadPathField(ar);
    uint8_t bypass[4];
    ar.Read(bypass, sizeof bypass);
    // Only the first byte counts; the three padding bytes are read but not checked.
    info.m_Bypass = bypass[0] != 0;
    int32_t n;
    ar >> info.m_Threads >> n;
    CheckThreads(info.m_Threads);
    if (n < 0)
        throw CArchiveException(CArchiveException::badIndex, "negative parameter count");
    ar.Read(&info.m_BypassMidi, sizeof info.m_BypassMidi);
    // Must precede SetSize, so that a false count fails before memory is allocated. The product is
    // 64-bit because 67108864 records of 64 bytes would wrap to 0 in 32 bits.
    ar.Require(uint64_t(n) * sizeof(tagFFPARM_INFO));
    info.m_Parm.SetSize(n);
    ar.Read(info.m_Parm.data(), size_t(n) * sizeof(tagFFPARM_INFO));
    return info;
}
