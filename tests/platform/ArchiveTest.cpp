/*
 * Checks the stored byte format and the failure behaviour of CArchive. A default-constructed
 * archive stores into its own buffer, and one built on a pointer and a size loads from those
 * bytes. Most tests write with the first kind, compare against literal bytes or sizes, then read
 * back with the second and expect nothing to remain. The literals matter because a format change
 * made equally in writing and reading would survive a plain round trip. The last test covers the
 * whole-file helpers.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the buffer by value, so the bytes outlive the local archive and can back a loading one.
Bytes Store(const std::function<void(CArchive&)>& write)
{
    CArchive ar;
    write(ar);
    return ar.GetBuffer();
}

// Only CArchiveException is caught; any other exception escapes and fails the test. If nothing is
// thrown, a failure is recorded and generic is returned, which also differs from the endOfFile the
// callers expect.
CArchiveException::ECause LoadCause(const Bytes& data, const std::function<void(CArchive&)>& read)
{
    CArchive ar(data.data(), data.size());
    try {
        read(ar);
    } catch (const CArchiveException& e) {
        return e.m_Cause;
    }
    ADD_FAILURE() << "no exception";
    return CArchiveException::generic;
}

TEST(Archive, NumbersAreLittleEndianRawBytes)
{
    Bytes b = Store([](CArchive& ar) {
        // The values follow each other without tags or padding: 4 + 2 + 4 + 8 = 18 bytes. 1.0f has
        // the bits 0x3F800000, hence 00 00 80 3F.
        ar << int32_t(-2) << uint16_t(0x1234) << 1.0f << int64_t(0x0102030405060708);
    });
    EXPECT_EQ(b, (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F,
                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
    CArchive ar(b.data(), b.size());
    int32_t i;
    uint16_t w;
    float f;
    int64_t q;
    ar >> i >> w >> f >> q;
    EXPECT_EQ(i, -2);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(q, 0x0102030405060708);
    EXPECT_EQ(ar.GetRemaining(), 0u);
}

TEST(Archive, CountEncoding)
{
    // Counts up to 0xFFFE take two bytes. 0xFFFF is the escape for a following 32-bit count, so
    // the count 0xFFFF itself already needs the six-byte form.
    struct Case {
        uint32_t count;
        Bytes bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Bytes b = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(b, c.bytes);
        CArchive ar(b.data(), b.size());
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

TEST(Archive, StringLengthPrefixes)
{
    // The prefix grows in steps: one byte up to 254, then FF and a 16-bit length, then FF FF FF
    // and a 32-bit length. The cases sit on both sides of each step; 70000 is 0x00011170, stored
    // as 70 11 01 00.
    struct Case {
        size_t length;
        Bytes prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},  // 0xFFFE is the wide marker
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string s(c.length, 'x');
        // A different last character reveals a payload that is shifted or cut by one byte. The
        // empty string has no back() to change.
        if (!s.empty())
            s.back() = 'y';
        Bytes b = Store([&](CArchive& ar) { ar << s; });
        // This has to be an ASSERT, since the comparison below would read past the end of a
        // shorter buffer.
        ASSERT_EQ(b.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin()));
        CArchive ar(b.data(), b.size());
        std::string back;
        ar >> back;
        EXPECT_EQ(back, s);
        EXPECT_EQ(ar.GetRemaining(), 0u);
    }
}

TEST(Archive, Utf8StringsStayBytes)
{
    // The literal is split before the "e" because a hex escape would swallow it as another digit.
    // The length prefix counts bytes: 11 here, for 7 characters.
    std::string s = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
    Bytes b = Store([&](CArchive& ar) { ar << s; });
    EXPECT_EQ(b[0], s.size());
    CArchive ar(b.data(), b.size());
    EXPECT_EQ(ar.ReadString(), s);
}

TEST(Archive, WideStringsAreConvertedToUtf8)
{
    // After the marker FF FE FF comes a length in UTF-16 units, in the same stepped form as above,
    // so FF 01 00 means one unit. The pair D83D DE00 counts as two units but gives one four-byte
    // character, while an unpaired D83D becomes U+FFFD and the "B" after it is kept.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"short length", {0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 0xFC, 0x00}, "A\xC3\xBC"},
        {"word length", {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0xAC, 0x20}, "\xE2\x82\xAC"},
        {"surrogate pair", {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"lone surrogate", {0xFF, 0xFE, 0xFF, 0x02, 0x3D, 0xD8, 'B', 0}, "\xEF\xBF\xBD" "B"},
        {"empty", {0xFF, 0xFE, 0xFF, 0x00}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArchive ar(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ar.ReadString(), c.text);
        EXPECT_EQ(ar.GetRemaining(), 0u);
    }
}

TEST(Archive, PlainRecordArrays)
{
    struct Rec {
        int32_t a;
        float b;
        bool operator==(const Rec&) const = default;
    };
    CArrayEx<Rec> recs{{1, 0.5f}, {-7, 2.0f}};
    Bytes b = Store([&](CArchive& ar) { ar.WriteArray(recs); });
    // A two-byte count, then the records as they lie in memory: 2 + 2 * 8 = 18 bytes.
    EXPECT_EQ(b.size(), 2 + 2 * sizeof(Rec));
    CArchive ar(b.data(), b.size());
    CArrayEx<Rec> back;
    ar.ReadArray(back);
    EXPECT_EQ(back, recs);
}

// Every truncation of a stream, and every count or length that claims more
// than is left, ends in endOfFile before anything is allocated for it.
TEST(Archive, ShortDataIsEndOfFile)
{
    // The stream is 4 + 303 + 14 + 6 = 327 bytes long. The 300-character string and the count
    // 70000 use longer prefixes, so some cuts fall inside a prefix.
    Bytes full = Store([](CArchive& ar) {
        ar << int32_t(5) << std::string(300, 'a');
        ar.WriteArray(CArrayEx<int32_t>{1, 2, 3});
        ar.WriteCount(70000);
    });
    auto readAll = [](CArchive& ar) {
        int32_t i;
        std::string s;
        CArrayEx<int32_t> a;
        ar >> i >> s;
        ar.ReadArray(a);
        ar.ReadCount();
    };
    // The loop stops short of the full size, because the complete stream reads without an
    // exception and LoadCause would report that as a failure.
    for (size_t n = 0; n < full.size(); n++) {
        SCOPED_TRACE(n);
        Bytes cut(full.begin(), full.begin() + n);
        EXPECT_EQ(LoadCause(cut, readAll), CArchiveException::endOfFile);
    }

    // The sizes are chosen to strain the arithmetic as well: 0xFFFFFFFF records of 8 bytes do not
    // fit in 32 bits when multiplied, and 0x7FFFFFFF wide units make 0xFFFFFFFE bytes.
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(CArchive&)> read;
    } cases[] = {
        {"huge record count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2},
         [](CArchive& ar) { CArrayEx<int64_t> a; ar.ReadArray(a); }},
        {"huge string length", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a'},
         [](CArchive& ar) { ar.ReadString(); }},
        {"huge wide length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
         [](CArchive& ar) { ar.ReadString(); }},
        {"skip past end", {1, 2, 3}, [](CArchive& ar) { ar.Skip(4); }},
        {"huge objects count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0},
         [](CArchive& ar) {
             CArrayEx<std::string> a;
             ar.ExchangeObjects(a, [&](std::string& s) { ar.Exchange(s); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadCause(c.bytes, c.read), CArchiveException::endOfFile);
    }
}

TEST(Archive, ExchangeDescribesBothDirections)
{
    struct Obj {
        std::string name;
        int32_t n = 0;
        CArrayEx<int16_t> list;
        bool operator==(const Obj&) const = default;
    };
    // One description serves both directions, as the archive's mode decides whether Exchange
    // writes or reads. The field order therefore cannot differ between storing and loading.
    auto serialize = [](CArchive& ar, CArrayEx<Obj>& objs) {
        ar.ExchangeObjects(objs, [&](Obj& o) {
            ar.Exchange(o.name);
            ar.Exchange(o.n);
            ar.Exchange(o.list);
        });
    };
    CArrayEx<Obj> objs{{"one", 1, {1, 2}}, {"", -1, {}}};
    CArchive out;
    serialize(out, objs);
    const Bytes& b = out.GetBuffer();
    CArchive in(b.data(), b.size());
    // The stale element must disappear: loading replaces the array's contents instead of appending
    // to them.
    CArrayEx<Obj> back{{"stale", 9, {}}};
    serialize(in, back);
    EXPECT_EQ(back, objs);
    EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST(Archive, WrongDirectionIsRefused)
{
    CArchive out;
    int32_t i;
    EXPECT_THROW(out >> i, CArchiveException);
    Bytes b{1, 2, 3, 4};
    CArchive in(b.data(), b.size());
    EXPECT_THROW(in << int32_t(1), CArchiveException);
}

TEST(Archive, FileBytes)
{
    // The process ID in the name keeps test processes running at the same time from sharing a
    // file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("vantor-archive-" + std::to_string(::getpid()))).string();
    Bytes data{0, 1, 2, 0xFF};
    WriteFileBytes(path, data.data(), data.size());
    EXPECT_EQ(ReadFileBytes(path), data);
    // Removing the file also sets up the next step, where reading it must report the path and
    // ENOENT.
    std::filesystem::remove(path);
    try {
        ReadFileBytes(path);
        ADD_FAILURE() << "missing file read";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_FileName, path);
        EXPECT_EQ(e.m_OsError, ENOENT);
    }
    EXPECT_THROW(WriteFileBytes("/nonexistent-dir/x", data.data(), data.size()), CFileException);
}

} // namespace
