// The clipboard record of one slot.

#include "document/FFPlugInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Most fields differ from their defaults, so one lost or swapped in the record shows up in the
// comparison. The second parameter stays at its defaults.
CFFPlugInfo SampleSlot()
{
    CFFPlugInfo info;
    info.m_Path = "/usr/lib/vantor/Blur.so";
    info.m_ClipPath = "/home/u/clip.avi";
    info.m_Bypass = true;
    info.m_Threads = 3;
    CFFPlugInfo::tagFFPARM_INFO p;
    p.Value = 0.25f;
    p.RangeStart = -1;
    p.ModEnable = 1;
    p.ModWave = 5;
    p.Midi[2] = {0.5f, MIDI_EVENT_NOTE, 9, 60};
    info.m_Parm = {p, CFFPlugInfo::tagFFPARM_INFO()};
    info.m_BypassMidi = {-1.0f, MIDI_EVENT_CTRL, 1, 7};
    return info;
}

template <class T>
T At(const Bytes& b, size_t offset)
{
    T v;
    // Copying avoids the alignment and aliasing trouble of a pointer cast. T must be trivially
    // copyable, and the caller keeps offset plus size within the buffer.
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

TEST(FFPlugInfo, NewParameterRecordHasDefaultMidi)
{
    CFFPlugInfo::tagFFPARM_INFO p;
    for (const tagMIDI_INFO& m : p.Midi)
        EXPECT_EQ(m, tagMIDI_INFO({1.0f, MIDI_EVENT_OFF, 0, 0}));
    EXPECT_EQ(p.Value, 0.0f);
    EXPECT_EQ(CFFPlugInfo().m_Threads, 1);
}

TEST(FFPlugInfo, FlatRecordLayout)
{
    CFFPlugInfo info = SampleSlot();
    Bytes b = info.WriteFlat();
    // The fixed part is two path fields of 260 bytes, the bypass byte with three zero bytes, two
    // 32-bit numbers and 8 bytes of MIDI: 540. Each parameter adds 64.
    ASSERT_EQ(b.size(), 540u + 64u * 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data()), info.m_Path.c_str());
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 260), info.m_ClipPath.c_str());
    EXPECT_EQ(b[520], 1);
    EXPECT_EQ(Bytes(b.begin() + 521, b.begin() + 524), Bytes(3, 0));
    EXPECT_EQ(At<int32_t>(b, 524), 3);
    EXPECT_EQ(At<int32_t>(b, 528), 2);
    EXPECT_EQ(At<tagMIDI_INFO>(b, 532), info.m_BypassMidi);
    EXPECT_EQ(At<float>(b, 540), 0.25f);
    EXPECT_EQ(At<int16_t>(b, 540 + 14), 5);
    // A parameter's MIDI entries start at byte 24 and take 8 bytes each; byte 6 of entry 2 holds
    // the 9.
    EXPECT_EQ(At<uint8_t>(b, 540 + 24 + 2 * 8 + 6), 9);

    EXPECT_EQ(CFFPlugInfo::ReadFlat(b.data(), b.size()), info);
}

TEST(FFPlugInfo, FlatPathsLongerThanTheirFieldAreRefused)
{
    CFFPlugInfo info;
    // With its terminator this fills the 260 bytes exactly.
    info.m_Path = std::string(259, 'p');
    Bytes b = info.WriteFlat();
    EXPECT_EQ(CFFPlugInfo::ReadFlat(b.data(), b.size()).m_Path, info.m_Path);

    info.m_Path = std::string(260, 'p');
    EXPECT_THROW(info.WriteFlat(), CArchiveException);
    info.m_Path.clear();
    info.m_ClipPath = std::string(1000, 'c');
    EXPECT_THROW(info.WriteFlat(), CArchiveException);
}

TEST(FFPlugInfo, MalformedFlatRecordsAreRefused)
{
    Bytes good = SampleSlot().WriteFlat();
    // Includes the cut at 604, where one whole parameter is present but the count still says two.
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_THROW(CFFPlugInfo::ReadFlat(good.data(), n), CArchiveException);
    }

    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> patch;
    } cases[] = {
        {"path without terminator", 0, Bytes(260, 'x')},
        {"clip path without terminator", 260, Bytes(260, 'x')},
        {"negative parameter count", 528, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge parameter count", 528, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"count beyond the data", 528, {3, 0, 0, 0}},
        {"zero threads", 524, {0, 0, 0, 0}},
    };
    // Each patch goes onto a fresh copy, so one fault is tested at a time. A count of 3 would need
    // 732 bytes, and the record has 668.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        std::copy(c.patch.begin(), c.patch.end(), b.begin() + c.offset);
        EXPECT_THROW(CFFPlugInfo::ReadFlat(b.data(), b.size()), CArchiveException);
    }
}

} // namespace
