/*
 * Turns a compressor choice into its fixed byte form and back, and judges whether its numbers are
 * usable. Write appends the name, six 32-bit fields and the private data in that order, and Read
 * walks the same order through a bounds-checked cursor, so the two have to change together. Read
 * fills local copies and moves them into the object once the whole record has parsed. It tests the
 * version but leaves the other ranges to CheckParms.
 */
#include "record/VideoComprState.h"

#include <cstring>

namespace {

void PutU16(std::vector<uint8_t>& Out, uint32_t V)
{
    // The low byte goes first and the cast drops the higher bits: 300 (0x012C) is stored as 2C 01.
    Out.push_back(static_cast<uint8_t>(V));
    Out.push_back(static_cast<uint8_t>(V >> 8));
}

void PutU32(std::vector<uint8_t>& Out, uint32_t V)
{
    PutU16(Out, V & 0xFFFF);
    PutU16(Out, V >> 16);
}

// Bounds-checked little-endian reader; every get fails once the input ran out.
class CByteReader {
public:
    CByteReader(const uint8_t* Buf, size_t Size) : m_Buf(Buf), m_Size(Size) {}

    bool GetU8(uint32_t& V) { return Get(V, 1); }
    bool GetU16(uint32_t& V) { return Get(V, 2); }
    bool GetU32(uint32_t& V) { return Get(V, 4); }
    // Fills a string or byte array; the length is checked before anything is allocated.
    template <class TBlock>
    bool GetBlock(TBlock& Dst, size_t Len)
    {
        // m_Pos never passes m_Size, so the subtraction can't wrap, whereas m_Pos + Len could
        // where size_t has 32 bits.
        if (m_Size - m_Pos < Len) return false;
        Dst.assign(m_Buf + m_Pos, m_Buf + m_Pos + Len);
        m_Pos += Len;
        return true;
    }
    size_t Pos() const { return m_Pos; }

private:
    bool Get(uint32_t& V, size_t Len)
    {
        if (m_Size - m_Pos < Len) return false;
        V = 0;
        for (size_t i = 0; i < Len; i++)
            V |= static_cast<uint32_t>(m_Buf[m_Pos + i]) << (8 * i);
        m_Pos += Len;
        return true;
    }

    const uint8_t* m_Buf;
    size_t m_Size;
    size_t m_Pos = 0;
};

}  // namespace

CVideoComprState::CVideoComprState()
    : m_Name("rawvideo"), m_Parms{PARMS_VERSION, 75, 0, 0, {0, 0}}
{
}

std::string CVideoComprState::CheckParms(const tagPARMS& Parms)
{
    // The first test that fails gives the message. Zero passes for the bit rate and the key frame
    // interval, where it has a meaning of its own; Reserved is not looked at.
    if (Parms.Version < 1 || Parms.Version > PARMS_VERSION)
        return "Unsupported settings version " + std::to_string(Parms.Version) + ".";
    if (Parms.Quality < 0 || Parms.Quality > 100)
        return "Quality " + std::to_string(Parms.Quality) + " is outside 0 to 100.";
    if (Parms.BitRate < 0)
        return "Bit rate " + std::to_string(Parms.BitRate) + " is negative.";
    if (Parms.KeyFrameInterval < 0)
        return "Key frame interval " + std::to_string(Parms.KeyFrameInterval) + " is negative.";
    return {};
}

void CVideoComprState::Write(std::vector<uint8_t>& Out) const
{
    // String and count prefixes as the project archive writes them.
    const size_t Len = m_Name.size();
    if (Len < 0xFF) {
        Out.push_back(static_cast<uint8_t>(Len));
    } else {
        Out.push_back(0xFF);
        // 0xFFFE is kept out of the two-byte form because Read takes it as the mark of a
        // wide-character name. A length of 300 becomes FF 2C 01, while 65534 takes the long form
        // FF FF FF FE FF 00 00.
        if (Len < 0xFFFE) {
            PutU16(Out, static_cast<uint32_t>(Len));
        } else {
            PutU16(Out, 0xFFFF);
            PutU32(Out, static_cast<uint32_t>(Len));
        }
    }
    Out.insert(Out.end(), m_Name.begin(), m_Name.end());

    PutU32(Out, static_cast<uint32_t>(m_Parms.Version));
    PutU32(Out, static_cast<uint32_t>(m_Parms.Quality));
    PutU32(Out, static_cast<uint32_t>(m_Parms.BitRate));
    PutU32(Out, static_cast<uint32_t>(m_Parms.KeyFrameInterval));
    PutU32(Out, static_cast<uint32_t>(m_Parms.Reserved[0]));
    PutU32(Out, static_cast<uint32_t>(m_Parms.Reserved[1]));

    const size_t Count = m_Data.size();
    // Only 0xFFFF is an escape here, so a count of 65534 still fits in two bytes, unlike a name
    // length.
    if (Count < 0xFFFF) {
        PutU16(Out, static_cast<uint32_t>(Count));
    } else {
        PutU16(Out, 0xFFFF);
        PutU32(Out, static_cast<uint32_t>(Count));
    }
    Out.insert(Out.end(), m_Data.begin(), m_Data.end());
}

size_t CVideoComprState::Read(const uint8_t* Buf, size_t Size)
{
    CByteReader In(Buf, Size);
    uint32_t Len = 0;
    if (!In.GetU8(Len)) return 0;
    if (Len == 0xFF) {
        if (!In.GetU16(Len)) return 0;
        if (Len == 0xFFFE) return 0;  // wide-character names are not written by this program
        if (Len == 0xFFFF && !In.GetU32(Len)) return 0;
    }
    std::string Name;
    if (!In.GetBlock(Name, Len)) return 0;

    uint32_t Field[6];
    for (uint32_t& F : Field)
        if (!In.GetU32(F)) return 0;
    tagPARMS Parms;
    Parms.Version = static_cast<int32_t>(Field[0]);
    Parms.Quality = static_cast<int32_t>(Field[1]);
    Parms.BitRate = static_cast<int32_t>(Field[2]);
    Parms.KeyFrameInterval = static_cast<int32_t>(Field[3]);
    Parms.Reserved[0] = static_cast<int32_t>(Field[4]);
    Parms.Reserved[1] = static_cast<int32_t>(Field[5]);
    if (Parms.Version < 1 || Parms.Version > PARMS_VERSION) return 0;

    uint32_t Count = 0;
    if (!In.GetU16(Count)) return 0;
    if (Count == 0xFFFF && !In.GetU32(Count)) return 0;
    CArrayEx<uint8_t> Data;
    if (!In.GetBlock(Data, Count)) return 0;

    m_Name = std::move(Name);
    m_Parms = Parms;
    m_Data = std::move(Data);
    // Even an empty name without data takes 1 + 24 + 2 = 27 bytes, so a success can't be mistaken
    // for the 0 of a failure.
    return In.Pos();
}

bool CVideoComprState::operator==(const CVideoComprState& Other) const
{
    // Comparing raw bytes works because the six int32_t fields fill the 24 bytes without padding;
    // Reserved counts too.
    return m_Name == Other.m_Name && memcmp(&m_Parms, &Other.m_Parms, sizeof(m_Parms)) == 0
        && m_Data == Other.m_Data;
}
