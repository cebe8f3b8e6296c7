/*
 * Checks how a compressor choice turns into bytes and back. Write produces the byte form, and Read
 * returns how many bytes it used, or 0 when it refuses the input and leaves the state as it was. A
 * separate check names the setting that is out of range.
 */
#include "record/VideoComprState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CVideoComprState Sample()
{
    CVideoComprState s;
    s.m_Name = "ffv1";
    s.m_Parms = {1, 80, 2500, 25, {0, 0}};
    s.m_Data = {'a', '=', '1'};
    return s;
}

TEST(VideoComprStateTest, ByteFormIsTheArchiveLayout)
{
    std::vector<uint8_t> Bytes;
    Sample().Write(Bytes);
    // The bit rate 2500 is 0x09C4, low byte first. In all 34 bytes: 5 for the name, 24 for the
    // settings and 5 for the data.
    const std::vector<uint8_t> Expected = {
        4, 'f', 'f', 'v', '1',                      // string
        1, 0, 0, 0, 80, 0, 0, 0, 0xC4, 0x09, 0, 0,  // version, quality, bit rate 2500
        25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,        // key frame interval, reserved
        3, 0, 'a', '=', '1'};                       // count and data
    EXPECT_EQ(Bytes, Expected);
}

TEST(VideoComprStateTest, LongNamesAndDataRoundTrip)
{
    // The lengths lie at and around the points where a one-byte and then a two-byte count run out,
    // and where the way a length is written has to change.
    for (size_t NameLen : {0u, 254u, 255u, 0xFFFDu, 0xFFFEu, 0x10005u}) {
        CVideoComprState s = Sample();
        s.m_Name.assign(NameLen, 'n');
        // The data count takes two bytes when short, so its own limit, 0xFFFF, is tried in place
        // of 0xFFFE.
        s.m_Data.assign(NameLen == 0xFFFEu ? 0xFFFF : NameLen, 'd');
        std::vector<uint8_t> Bytes;
        s.Write(Bytes);
        const size_t Size = Bytes.size();
        Bytes.push_back(0x77);  // what follows in a job file is not read

        CVideoComprState r;
        ASSERT_EQ(r.Read(Bytes.data(), Bytes.size()), Size) << NameLen;
        EXPECT_EQ(r, s) << NameLen;
    }
}

TEST(VideoComprStateTest, TruncatedInputIsRefusedAndChangesNothing)
{
    std::vector<uint8_t> Bytes;
    CVideoComprState s = Sample();
    // With 300 characters the name needs the longer count, so some of the cuts fall inside the
    // count itself.
    s.m_Name.assign(300, 'n');
    s.Write(Bytes);
    for (size_t Len = 0; Len < Bytes.size(); Len++) {
        // A fresh state for each length, so a partial read can't hide behind an earlier one.
        CVideoComprState r;
        ASSERT_EQ(r.Read(Bytes.data(), Len), 0u) << Len;
        ASSERT_EQ(r, CVideoComprState()) << Len;
    }
}

TEST(VideoComprStateTest, NewerOrUnknownFormsAreRefused)
{
    std::vector<uint8_t> Newer, Zero;
    CVideoComprState s = Sample();
    s.m_Parms.Version = CVideoComprState::PARMS_VERSION + 1;
    s.Write(Newer);

    s.m_Parms.Version = 0;
    s.Write(Zero);
    // Two-byte characters are not accepted as a name.
    std::vector<uint8_t> Wide = {0xFF, 0xFE, 0xFF, 2, 'f', 0, 'f', 0};
    // Announces far more characters than the single one that follows, so the length has to be
    // checked against the input before it is used.
    std::vector<uint8_t> Huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'};

    for (const std::vector<uint8_t>* Bytes : {&Newer, &Zero, &Wide, &Huge}) {
        CVideoComprState r;
        EXPECT_EQ(r.Read(Bytes->data(), Bytes->size()), 0u);
        EXPECT_EQ(r, CVideoComprState());
    }
}

TEST(VideoComprStateTest, CheckParmsNamesTheBadSetting)
{
    CVideoComprState::tagPARMS p = Sample().m_Parms;
    EXPECT_EQ(CVideoComprState::CheckParms(p), "");
    p.Quality = -1;
    EXPECT_NE(CVideoComprState::CheckParms(p).find("Quality"), std::string::npos);
    // Starting again from the sample leaves one bad value at a time, so the message can only be
    // about that one.
    p = Sample().m_Parms;
    p.BitRate = -5;
    EXPECT_NE(CVideoComprState::CheckParms(p).find("Bit rate"), std::string::npos);
    p = Sample().m_Parms;
    p.KeyFrameInterval = -1;
    EXPECT_NE(CVideoComprState::CheckParms(p).find("Key frame"), std::string::npos);
}

}  // namespace
