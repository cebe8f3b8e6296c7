/*
 * Checks the default engine options and the byte layout in which a record is stored and loaded.
 * PutU32 builds the records by hand, so the layout is pinned down independently of
 * CEngineOptions::Serialize, which both writes and reads through a CArchive. The last test feeds a
 * table of schema numbers and byte counts to the loading side and expects either member values or
 * an exception cause.
 */
#include "engine/EngineOptions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v lowest byte first whatever the host's byte order: 640 (0x280) becomes 80 02 00 00.
void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}

TEST(EngineOptions, Defaults)
{
    CEngineOptions o;
    EXPECT_EQ(o.FrameWidth, 320);
    EXPECT_EQ(o.FrameHeight, 240);
    EXPECT_EQ(o.FrameRate, 25.0f);
    EXPECT_EQ(o.ColorDepth, 32);
    EXPECT_EQ(o.RandSeed, 1);
    EXPECT_EQ(o.RandUseTime, 0);
    EXPECT_EQ(o.FrameTimeout, 5000);
    EXPECT_EQ(o.Reserved, 0);
}

TEST(EngineOptions, StoredFormIsSchemaCountAndMembersInOrder)
{
    CEngineOptions o;
    o.FrameWidth = 640;
    o.FrameHeight = 480;
    o.FrameRate = 0.5f;
    o.ColorDepth = 24;
    o.RandSeed = -3;
    o.RandUseTime = 1;
    o.FrameTimeout = 1000;
    o.Reserved = 0x11223344;
    CArchive out;
    o.Serialize(out);

    Bytes want;
    // Schema 1, then 32 bytes for eight members of four bytes each. 0x3F000000 is the bit pattern
    // of 0.5f.
    for (uint32_t v : {1u, 32u, 640u, 480u, 0x3F000000u, 24u, uint32_t(-3), 1u, 1000u, 0x11223344u})
        PutU32(want, v);
    EXPECT_EQ(out.GetBuffer(), want);

    CEngineOptions back;
    CArchive in(want.data(), want.size());
    back.Serialize(in);
    EXPECT_EQ(static_cast<tagENGINE_OPTIONS&>(back), static_cast<tagENGINE_OPTIONS&>(o));
}

// Schema 2 and above is refused; the byte count decides how much of the
// record is read, and never lets a read run past it.
TEST(EngineOptions, LoadingSchemaAndByteCount)
{
    struct Case {
        const char* name;
        uint32_t schema;
        uint32_t count;
        size_t dataBytes;
        int cause;              // -1: loads
        int32_t width, height;  // after loading
        size_t remaining;
    } cases[] = {
        {"schema 0 loads", 0, 32, 32, -1, 100, 101, 0},
        {"schema 2 refused", 2, 32, 32, CArchiveException::badIndex, 0, 0, 0},
        {"schema -1 refused", 0xFFFFFFFF, 32, 32, CArchiveException::badIndex, 0, 0, 0},
        {"short record keeps the rest", 1, 4, 4, -1, 100, 240, 0},
        {"long record skips its excess", 1, 40, 44, -1, 100, 101, 4},
        {"count beyond data", 1, 32, 31, CArchiveException::endOfFile, 0, 0, 0},
        {"huge count", 1, 0xFFFFFFFF, 40, CArchiveException::endOfFile, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        PutU32(b, c.schema);
        PutU32(b, c.count);
        // Words count up from 100, so width loads 100 and height 101; a 4-byte record leaves
        // height at its default 240. 31 bytes round down to seven words, still short of the 32
        // announced.
        for (size_t i = 0; i < c.dataBytes / 4; i++)
            PutU32(b, uint32_t(100 + i));
        CEngineOptions o;
        CArchive in(b.data(), b.size());
        try {
            o.Serialize(in);
            ASSERT_EQ(c.cause, -1);
            EXPECT_EQ(o.FrameWidth, c.width);
            EXPECT_EQ(o.FrameHeight, c.height);
            EXPECT_EQ(in.GetRemaining(), c.remaining);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_Cause, c.cause);
        }
    }
}

} // namespace
