// The bundled and test-only plugin libraries, opened with dlopen and called straight
// through plugMain, the way any FreeFrame host would.

#include "freeframe/FreeFrame.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using CPixels = std::vector<uint8_t>;

std::string PluginPath(const char* name) { return std::string(VANTOR_PLUGIN_DIR) + "/" + name + ".so"; }
std::string TestPluginPath(const char* name) { return std::string(VANTOR_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

// Any depth other than 16 or 24 bits counts as four bytes, so an unknown depth value is sized like
// a 32-bit frame rather than reported.
uint32_t BytesPerPixel(uint32_t depth) { return depth == FF_DEPTH_16 ? 2 : depth == FF_DEPTH_24 ? 3 : 4; }

// Owns one dlopen handle and the entry point found in it. Copying is deleted because two owners
// would each call dlclose for the same open. A CInstance calls through this object even in its
// destructor, so the library must be declared before its instances and outlive them.
class CLibrary {
public:
    // RTLD_NOW resolves every function symbol here, so an unresolved one fails the load instead of
    // a later call. RTLD_LOCAL keeps one plugin's symbols from being used to resolve another's,
    // which matters as they share the name plugMain.
    explicit CLibrary(const std::string& path) : m_Handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_Handle) m_Main = reinterpret_cast<FF_Main_FuncPtr>(dlsym(m_Handle, "plugMain"));
    }
    ~CLibrary()
    {
        if (m_Handle) dlclose(m_Handle);
    }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    // True only when the entry point was found: a library that opens but lacks plugMain is not
    // loaded, though its handle is still held and closed. Call jumps through m_Main unchecked, so
    // tests assert this first.
    bool IsLoaded() const { return m_Main != nullptr; }
    plugMainUnion Call(uint32_t code, uintptr_t arg = 0, uintptr_t instance = 0) const { return m_Main(code, arg, instance); }
    uint32_t Word(uint32_t code, uintptr_t arg = 0, uintptr_t instance = 0) const { return FF_ResultWord(Call(code, arg, instance)); }
    float Float(uint32_t code, uintptr_t arg = 0, uintptr_t instance = 0) const { return FF_ResultFloat(Call(code, arg, instance)); }
    // Takes exactly size bytes and looks for no terminator, since FreeFrame names are 16
    // characters padded with blanks. A null or failed result becomes the text "<null>", so a
    // comparison fails with a readable message instead of crashing the test.
    std::string Text(uint32_t code, uintptr_t arg = 0, uintptr_t instance = 0, size_t size = 16) const
    {
        auto* p = static_cast<const char*>(FF_ResultPointer(Call(code, arg, instance)));
        return p ? std::string(p, size) : std::string("<null>");
    }
    uint32_t Caps(uint32_t number) const { return Word(FF_GETPLUGINCAPS, number); }
    // The result is dereferenced without a check, so use this only on plugins that answer
    // FF_GETINFO with a real pointer. The tests of invalid pointers go through Call instead. The
    // struct belongs to the plugin, so the reference must not be kept longer than the library.
    const PlugInfoStruct& Info() const { return *static_cast<const PlugInfoStruct*>(FF_ResultPointer(Call(FF_GETINFO))); }

private:
    void* m_Handle;
    FF_Main_FuncPtr m_Main = nullptr;
};

// One plugin instance for a frame format; deinstantiated at the end of its scope.
class CInstance {
public:
    // The initialisers run in the order the members are declared. m_Id's initialiser passes the
    // address of m_Video to the plugin, so m_Video must stay declared before m_Id or the plugin
    // would read an unset format.
    CInstance(const CLibrary& library, uint32_t width, uint32_t height, uint32_t depth)
        : m_Library(library), m_Video{width, height, depth, FF_ORIENTATION_TL},
          m_Id(FF_ResultInstance(library.Call(FF_INSTANTIATE, reinterpret_cast<uintptr_t>(&m_Video))))
    {
    }
    ~CInstance()
    {
        // FF_ResultInstance turns both a zero result and FF_FAIL into 0, so one test covers either
        // way of failing and a refused instance is never handed back to the plugin.
        if (m_Id) m_Library.Call(FF_DEINSTANTIATE, 0, m_Id);
    }
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    bool IsValid() const { return m_Id != 0; }
    uintptr_t Id() const { return m_Id; }
    // Rows are packed with no padding between them. Widening the width first makes the whole
    // product size_t, so it cannot wrap at 32 bits.
    size_t FrameBytes() const { return size_t(m_Video.FrameWidth) * m_Video.FrameHeight * BytesPerPixel(m_Video.BitDepth); }

    uint32_t SetParam(uint32_t index, float value) const
    {
        SetParameterStruct set{index, value};
        return m_Library.Word(FF_SETPARAMETER, reinterpret_cast<uintptr_t>(&set), m_Id);
    }
    float GetParam(uint32_t index) const { return m_Library.Float(FF_GETPARAMETER, index, m_Id); }
    std::string Display(uint32_t index) const { return m_Library.Text(FF_GETPARAMETERDISPLAY, index, m_Id); }

    // Works in place and returns the plugin's status. Overload resolution picks this one for a
    // non-const frame and the copying one below for a const frame, so the constness of the
    // argument decides whether a caller gets a status or pixels.
    uint32_t Process(CPixels& frame) const { return m_Library.Word(FF_PROCESSFRAME, reinterpret_cast<uintptr_t>(frame.data()), m_Id); }
    CPixels Process(const CPixels& in) const
    {
        // The copy is non-const, so the call on the next line reaches the in-place overload and
        // does not recurse. A failed status is recorded but the frame is still returned, so the
        // caller's comparison also runs.
        CPixels frame = in;
        EXPECT_EQ(Process(frame), FF_SUCCESS);
        return frame;
    }
    // Passes the inputs in the order given and their number as the input count, which lets a test
    // offer fewer inputs than the plugin's stated minimum.
    CPixels ProcessCopy(std::vector<const CPixels*> inputs) const
    {
        std::vector<void*> pointers;
        for (const CPixels* in : inputs) pointers.push_back(const_cast<uint8_t*>(in->data()));
        // The output starts as a nonzero pattern, so bytes the plugin leaves unwritten show up as
        // a mismatch rather than passing for black.
        CPixels out(FrameBytes(), 0xA5);
        ProcessFrameCopyStruct copy{uint32_t(pointers.size()), pointers.data(), out.data()};
        EXPECT_EQ(m_Library.Word(FF_PROCESSFRAMECOPY, reinterpret_cast<uintptr_t>(&copy), m_Id), FF_SUCCESS);
        return out;
    }

private:
    const CLibrary& m_Library;
    VideoInfoStruct m_Video;
    uintptr_t m_Id;
};

// std::mt19937 yields the same sequence for a given seed on every platform, so a failing pixel can
// be reproduced. Each byte is the low eight bits of one draw.
CPixels RandomFrame(size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    CPixels frame(bytes);
    for (uint8_t& b : frame) b = uint8_t(random());
    return frame;
}

// ---- Sourcelet -------------------------------------------------------------------------------

constexpr int kBall = 50;

// The ball's red pixels, written independently of the plugin: a pixel is red when its centre
// and the centres of its four neighbours lie inside the circle inscribed in the 50 x 50 square.
bool BallInside(int i, int j)
{
    // The half pixel moves from a pixel's corner to its centre. For (0, 25) the distance is
    // hypot(-24.5, 0.5), about 24.51, so it is inside, while (-1, 25) is rejected by the bounds
    // test before any distance is taken.
    return i >= 0 && j >= 0 && i < kBall && j < kBall && std::hypot(i + 0.5 - 25.0, j + 0.5 - 25.0) < 25.0;
}
bool BallRed(int i, int j)
{
    // Requiring all four neighbours strips the outermost ring. (0, 25) is inside but its left
    // neighbour is not, so it stays black; (1, 25) has all four and is red.
    return BallInside(i, j) && BallInside(i - 1, j) && BallInside(i + 1, j) && BallInside(i, j - 1) && BallInside(i, j + 1);
}

// Draws the expected frame with the ball's square at (x, y), which may be negative or run over an
// edge. The loops visit frame pixels and ask which ball pixel lies there, so clipping needs no
// code: with x = -3, frame column 0 shows ball column 3. All else is zero, including the fourth
// byte of each 32-bit pixel.
CPixels BallFrame(int width, int height, uint32_t depth, int x, int y)
{
    const uint32_t bpp = BytesPerPixel(depth);
    CPixels frame(size_t(width) * height * bpp, 0);
    for (int py = 0; py < height; py++)
        for (int px = 0; px < width; px++)
            if (BallRed(px - x, py - y)) {
                uint8_t* p = &frame[(size_t(py) * width + px) * bpp];
                // In 5-6-5 the red field is the top five bits, which are the upper five bits of
                // the second byte. At the other depths the bytes run B, G, R, so red is byte 2.
                if (depth == FF_DEPTH_16) p[1] = 0xF8; // 0xF800 little endian
                else p[2] = 0xFF;
            }
    return frame;
}

// Opens the library anew for each test. The check sits in SetUp because a fatal failure there
// makes GoogleTest skip the test body, which would otherwise call through a null entry point.
class PluginLibrarySourcelet : public testing::Test {
protected:
    CLibrary m_Lib{PluginPath("Sourcelet")};
    void SetUp() override { ASSERT_TRUE(m_Lib.IsLoaded()); }
};

// Pins the answers a host reads before it makes an instance, and how unsupported requests are
// refused. An index past the last parameter is not an error for names and defaults: it yields
// sixteen blanks and 0.0.
TEST_F(PluginLibrarySourcelet, AnswersItsInformationAndTables)
{
    const PlugInfoStruct& info = m_Lib.Info();
    EXPECT_EQ(info.APIMajorVersion, 1u);
    EXPECT_EQ(info.APIMinorVersion, 0u);
    // The ID and the name are fixed-size fields with no terminator, so each string is built with
    // an explicit length.
    EXPECT_EQ(std::string(info.PluginUniqueID, 4), "DSRC");
    EXPECT_EQ(std::string(info.PluginName, 16), "Globedemo       ");
    EXPECT_EQ(info.PluginType, FF_SOURCE);

    auto* ext = static_cast<const PlugExtendedInfoStruct*>(FF_ResultPointer(m_Lib.Call(FF_GETEXTENDEDINFO)));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    EXPECT_EQ(ext->Description, nullptr);
    ASSERT_NE(ext->About, nullptr);  // free to embed in metaplugins
    EXPECT_NE(std::string(ext->About).find("Copyleft"), std::string::npos);
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);

    EXPECT_EQ(m_Lib.Word(FF_INITIALISE), FF_SUCCESS);
    EXPECT_EQ(m_Lib.Word(FF_DEINITIALISE), FF_SUCCESS);
    EXPECT_EQ(m_Lib.Word(FF_GETNUMPARAMETERS), 1u);
    EXPECT_EQ(m_Lib.Text(FF_GETPARAMETERNAME, 0), "Ball Speed      ");
    EXPECT_EQ(m_Lib.Text(FF_GETPARAMETERNAME, 1), std::string(16, ' '));
    EXPECT_EQ(m_Lib.Float(FF_GETPARAMETERDEFAULT, 0), 0.5f);
    EXPECT_EQ(m_Lib.Float(FF_GETPARAMETERDEFAULT, 1), 0.0f);

    const std::pair<uint32_t, uint32_t> caps[] = {{FF_CAP_16BITVIDEO, 0},         {FF_CAP_24BITVIDEO, 1},
                                                  {FF_CAP_32BITVIDEO, 1},         {FF_CAP_PROCESSFRAMECOPY, 0},
                                                  {FF_CAP_MINIMUMINPUTFRAMES, 1}, {FF_CAP_MAXIMUMINPUTFRAMES, 1},
                                                  {FF_CAP_COPYORINPLACE, 0},      {4, 0}};
    for (auto [number, value] : caps) EXPECT_EQ(m_Lib.Caps(number), value) << "capability " << number;

    CInstance instance(m_Lib, 64, 64, FF_DEPTH_32);
    ASSERT_TRUE(instance.IsValid());
    CPixels frame(instance.FrameBytes());
    // The plugin reports no support for the copying call, so it has to refuse before it looks at
    // the null input list.
    ProcessFrameCopyStruct copy{1, nullptr, frame.data()};
    EXPECT_EQ(m_Lib.Word(FF_PROCESSFRAMECOPY, reinterpret_cast<uintptr_t>(&copy), instance.Id()), FF_FAIL);
    EXPECT_EQ(m_Lib.Word(FF_GETPARAMETERTYPE, 0), FF_FAIL);
    EXPECT_EQ(m_Lib.Word(99), FF_FAIL);
}

// A row must be a multiple of four bytes. 100 pixels at 24 bits make 300 bytes and pass, 101 make
// 303 and fail; at 16 bits 101 pixels make 202 and fail, while at 32 bits any width fits. A width
// of 0 is refused although its empty row would divide evenly.
TEST_F(PluginLibrarySourcelet, InstantiateNeedsKnownDepthAndFourByteRows)
{
    struct {
        uint32_t width, height, depth;
        bool valid;
    } const cases[] = {
        {100, 80, FF_DEPTH_24, true}, {101, 80, FF_DEPTH_24, false}, {101, 80, FF_DEPTH_32, true},
        {100, 80, FF_DEPTH_16, true}, {101, 80, FF_DEPTH_16, false}, {0, 80, FF_DEPTH_32, false},
    };
    for (const auto& c : cases) {
        VideoInfoStruct video{c.width, c.height, c.depth, FF_ORIENTATION_TL};
        plugMainUnion r = m_Lib.Call(FF_INSTANTIATE, reinterpret_cast<uintptr_t>(&video));
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
        if (c.valid) {
            ASSERT_NE(FF_ResultInstance(r), 0u);
            EXPECT_EQ(m_Lib.Word(FF_DEINSTANTIATE, 0, FF_ResultInstance(r)), FF_SUCCESS);
        } else {
            EXPECT_EQ(r.uvalue, 0u); // a set-up failure is 0, not FF_FAIL
        }
    }
    // A depth outside the three known values is answered with FF_FAIL, unlike the geometry
    // failures above, which give 0. FF_ResultInstance hides this difference, so the raw word is
    // compared.
    VideoInfoStruct video{64, 64, 3, FF_ORIENTATION_TL};
    EXPECT_EQ(m_Lib.Word(FF_INSTANTIATE, reinterpret_cast<uintptr_t>(&video)), FF_FAIL);
}

TEST_F(PluginLibrarySourcelet, ParameterDisplayAndRejectedIndex)
{
    CInstance instance(m_Lib, 160, 120, FF_DEPTH_32);
    ASSERT_TRUE(instance.IsValid());
    EXPECT_EQ(instance.GetParam(0), 0.5f);
    EXPECT_EQ(instance.Display(0), "0.5" + std::string(13, ' '));
    EXPECT_EQ(instance.Display(1), std::string(16, ' '));
    EXPECT_EQ(instance.GetParam(1), 0.0f);

    // The refused index must leave the stored speed alone, which the next line confirms by reading
    // 0.5 again.
    EXPECT_EQ(instance.SetParam(1, 1.0f), FF_FAIL);
    EXPECT_EQ(instance.GetParam(0), 0.5f);
    EXPECT_EQ(instance.SetParam(0, 1.0f), FF_SUCCESS);
    EXPECT_EQ(instance.GetParam(0), 1.0f);
    EXPECT_EQ(instance.Display(0), "1" + std::string(15, ' '));

    // Speed 1 moves 10 pixels per frame.
    CPixels frame(instance.FrameBytes());
    // Two frames are needed: the first draws the ball at its start (0, 0), and only the second
    // shows it moved by the new speed.
    instance.Process(frame);
    instance.Process(frame);
    EXPECT_EQ(frame, BallFrame(160, 120, FF_DEPTH_32, 10, 10));
}

// Checks the helper BallFrame, not the plugin, because the other ball tests trust it as their
// reference. The frame is exactly as large as the ball, so nothing is clipped and the count is
// complete.
TEST_F(PluginLibrarySourcelet, BallShape)
{
    // Pins the documented pixel rule: 1836 red pixels, the outline ring black.
    CPixels frame = BallFrame(kBall, kBall, FF_DEPTH_32, 0, 0);
    int red = 0;
    for (size_t i = 0; i < frame.size(); i += 4) red += frame[i + 2] == 0xFF;
    EXPECT_EQ(red, 1836);
    auto isRed = [&](int x, int y) { return frame[(size_t(y) * kBall + x) * 4 + 2] == 0xFF; };
    EXPECT_TRUE(isRed(25, 25));
    EXPECT_FALSE(isRed(0, 25)); // outline
    EXPECT_TRUE(isRed(1, 25));
    EXPECT_FALSE(isRed(49, 25)); // outline
    EXPECT_TRUE(isRed(48, 25));
    EXPECT_FALSE(isRed(20, 0));
    EXPECT_TRUE(isRed(20, 1));
    EXPECT_FALSE(isRed(0, 0));
}

// At speed 0.5 the ball moves round(10^0.5) = 3 pixels per axis and frame, from (0, 0) right
// and down, bouncing where the next step would leave [0, size - 50).
TEST_F(PluginLibrarySourcelet, BallMovesAndBouncesAtEveryDepth)
{
    // The ball's corner may use [0, 110) across and [0, 70) down. At frame 23 y is 69 and a step
    // to 72 would leave, so it turns to 66 while x goes on to 72. At frame 36 x is 108 and 111
    // would leave, so it turns to 105. Keep the rows in ascending frame order, as the loop below
    // only moves forward.
    struct {
        int frame, x, y;
    } const positions[] = {{0, 0, 0}, {1, 3, 3}, {23, 69, 69}, {24, 72, 66}, {36, 108, 30}, {37, 105, 27}};
    for (uint32_t depth : {FF_DEPTH_16, FF_DEPTH_24, FF_DEPTH_32}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        CInstance instance(m_Lib, 160, 120, depth);
        ASSERT_TRUE(instance.IsValid());
        // A nonzero fill shows whether the plugin clears the background. The same buffer is
        // reused, so the previous ball must be erased as well.
        CPixels frame(instance.FrameBytes(), 0x77);
        int next = 0;
        for (const auto& p : positions) {
            // The counter runs on across the table, so the instance sees each frame once. Frame 0
            // takes one call, and reaching frame 23 takes 24 in all.
            for (; next <= p.frame; next++) ASSERT_EQ(instance.Process(frame), FF_SUCCESS);
            ASSERT_EQ(frame, BallFrame(160, 120, depth, p.x, p.y)) << "frame " << p.frame;
        }
    }
}

// With a side of 40 the allowed range [0, -10) is empty, so every step along that axis reverses: 0
// would go to 3 and turns to -3, then -6 turns back to 0. The other axis keeps moving 3 pixels a
// frame, showing that the axes bounce separately.
TEST_F(PluginLibrarySourcelet, FrameSmallerThanTheBallReversesEveryFrame)
{
    struct {
        int width, height;
        int x[4], y[4];
    } const cases[] = {{40, 120, {0, -3, 0, -3}, {0, 3, 6, 9}}, {120, 40, {0, 3, 6, 9}, {0, -3, 0, -3}}};
    for (const auto& c : cases) {
        CInstance instance(m_Lib, c.width, c.height, FF_DEPTH_32);
        ASSERT_TRUE(instance.IsValid());
        CPixels frame(instance.FrameBytes());
        for (int i = 0; i < 4; i++) {
            instance.Process(frame);
            EXPECT_EQ(frame, BallFrame(c.width, c.height, FF_DEPTH_32, c.x[i], c.y[i]))
                << c.width << "x" << c.height << " frame " << i;
        }
    }
}

// The second instance is made after the first has already moved, so a position shared by the whole
// library would show as a wrong start. The first then continues to 6, its third frame, undisturbed
// by the other.
TEST_F(PluginLibrarySourcelet, InstancesMoveIndependently)
{
    CInstance first(m_Lib, 160, 120, FF_DEPTH_24);
    CPixels frame(first.FrameBytes());
    first.Process(frame);
    first.Process(frame);
    CInstance second(m_Lib, 160, 120, FF_DEPTH_24);
    second.Process(frame);
    EXPECT_EQ(frame, BallFrame(160, 120, FF_DEPTH_24, 0, 0));
    first.Process(frame);
    EXPECT_EQ(frame, BallFrame(160, 120, FF_DEPTH_24, 6, 6));
}

// ---- Bundled effects -------------------------------------------------------------------------

TEST(PluginLibraryBundled, InformationAndCapabilities)
{
    struct {
        const char* file;
        const char* id;
        const char* name;
        uint32_t caps[7]; // 16, 24, 32 bit, copy, min and max inputs, copy preference
        uint32_t numParams;
    } const plugins[] = {
        {"Invert", "VINV", "Invert", {1, 1, 1, 1, 1, 1, FF_CAP_PREFER_INPLACE}, 0},
        {"Crossfade", "VXFD", "Crossfade", {1, 1, 1, 1, 2, 2, FF_CAP_PREFER_COPY}, 1},
        {"Trail", "VTRL", "Trail", {1, 1, 1, 1, 2, 2, FF_CAP_PREFER_COPY}, 1},
        {"Blur", "VBLR", "Blur", {0, 1, 1, 1, 1, 1, FF_CAP_PREFER_BOTH}, 1},
    };
    // The order must match the caps column above. The first three entries also have to stay in
    // depth order, because the instance check below indexes caps by the depth constant itself.
    const uint32_t numbers[7] = {FF_CAP_16BITVIDEO,         FF_CAP_24BITVIDEO,         FF_CAP_32BITVIDEO,
                                 FF_CAP_PROCESSFRAMECOPY,   FF_CAP_MINIMUMINPUTFRAMES, FF_CAP_MAXIMUMINPUTFRAMES,
                                 FF_CAP_COPYORINPLACE};
    for (const auto& p : plugins) {
        SCOPED_TRACE(p.file);
        CLibrary lib(PluginPath(p.file));
        ASSERT_TRUE(lib.IsLoaded());
        EXPECT_EQ(lib.Word(FF_INITIALISE), FF_SUCCESS);
        EXPECT_EQ(std::string(lib.Info().PluginUniqueID, 4), p.id);
        std::string name(lib.Info().PluginName, 16);
        EXPECT_EQ(name, p.name + std::string(16 - strlen(p.name), ' '));
        EXPECT_EQ(lib.Info().PluginType, FF_EFFECT);
        for (int i = 0; i < 7; i++) EXPECT_EQ(lib.Caps(numbers[i]), p.caps[i]) << "capability " << numbers[i];
        EXPECT_EQ(lib.Word(FF_GETNUMPARAMETERS), p.numParams);
        // At 32 pixels wide a row is a multiple of four bytes at each depth, so a refusal can only
        // come from the depth.
        for (uint32_t depth : {FF_DEPTH_16, FF_DEPTH_24, FF_DEPTH_32})
            EXPECT_EQ(CInstance(lib, 32, 8, depth).IsValid(), p.caps[depth] != 0) << "depth " << depth;
    }
}

// The odd size of 37 x 11 gives 407 pixels, which leaves a remainder for code that handles several
// pixels at a time. In-place and copying calls must agree to the byte.
TEST(PluginLibraryBundled, InvertFlipsColourChannelsAndKeepsAlpha)
{
    CLibrary lib(PluginPath("Invert"));
    ASSERT_TRUE(lib.IsLoaded());
    for (uint32_t depth : {FF_DEPTH_16, FF_DEPTH_24, FF_DEPTH_32}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        CInstance instance(lib, 37, 11, depth);
        ASSERT_TRUE(instance.IsValid());
        const CPixels in = RandomFrame(instance.FrameBytes(), depth);
        CPixels expected = in;
        // Complementing whole bytes inverts the 5-6-5 fields too, since each field's bits flip
        // where they are. Only at 32 bits is there a byte to spare, the fourth of each pixel.
        for (size_t i = 0; i < expected.size(); i++)
            if (depth != FF_DEPTH_32 || i % 4 != 3) expected[i] = uint8_t(~expected[i]);
        EXPECT_EQ(instance.Process(in), expected);
        EXPECT_EQ(instance.ProcessCopy({&in}), expected);
    }
}

// Channels of one pixel: B, G, R(, A) bytes, or the 5-6-5 fields of a 16-bit pixel.
std::vector<int> Channels(const CPixels& frame, size_t pixel, uint32_t depth)
{
    const uint32_t bpp = BytesPerPixel(depth);
    const uint8_t* p = &frame[pixel * bpp];
    if (depth != FF_DEPTH_16) return std::vector<int>(p, p + bpp);
    // The bytes are joined low byte first: 0x00, 0xF8 give 0xF800, which splits into blue 0, green
    // 0 and red 31.
    int v = p[0] | p[1] << 8;
    return {v & 0x1F, (v >> 5) & 0x3F, v >> 11};
}

// out must lie within one level of a * (1 - m) + b * m, on the side of a, where m is the mix
// in steps of 1/256.
void ExpectBlend(const CPixels& a, const CPixels& b, const CPixels& out, uint32_t depth, double value)
{
    // The mix is compared as the nearest step of 1/256, so 0.3 becomes 77/256, about 0.3008.
    // Without this the ideal would differ from the plugin's by a fraction of a level and the
    // strict bounds below could fail.
    const double mix = std::round(value * 256) / 256;
    for (size_t px = 0; px < a.size() / BytesPerPixel(depth); px++) {
        std::vector<int> ca = Channels(a, px, depth), cb = Channels(b, px, depth), co = Channels(out, px, depth);
        for (size_t c = 0; c < ca.size(); c++) {
            double ideal = ca[c] * (1 - mix) + cb[c] * mix;
            ASSERT_LT(std::abs(co[c] - ideal), 1.0) << "pixel " << px << " channel " << c;
            // Allows rounding only towards a. For a = 10, b = 21 at half mix the ideal is 15.5, so
            // 15 passes and 16 fails; with a and b swapped, 16 passes and 15 fails. The small term
            // absorbs floating-point error when the result is exact.
            ASSERT_LE(std::abs(co[c] - ca[c]), std::abs(ideal - ca[c]) + 1e-9) << "pixel " << px << " channel " << c;
        }
    }
}

TEST(PluginLibraryBundled, CrossfadeBlendsTwoInputs)
{
    CLibrary lib(PluginPath("Crossfade"));
    ASSERT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.Text(FF_GETPARAMETERNAME, 0), "Mix             ");
    for (uint32_t depth : {FF_DEPTH_16, FF_DEPTH_24, FF_DEPTH_32}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        CInstance instance(lib, 33, 7, depth);
        ASSERT_TRUE(instance.IsValid());
        const CPixels a = RandomFrame(instance.FrameBytes(), 1), b = RandomFrame(instance.FrameBytes(), 2);
        for (float mix : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "mix " << mix);
            ASSERT_EQ(instance.SetParam(0, mix), FF_SUCCESS);
            CPixels out = instance.ProcessCopy({&a, &b});
            // The end points must be exact copies: at 1.0 the weight has to reach a full 256/256,
            // or a trace of the first input would remain.
            if (mix == 0.0f) {
                EXPECT_EQ(out, a);
            }
            if (mix == 1.0f) {
                EXPECT_EQ(out, b);
            }
            ExpectBlend(a, b, out, depth, mix);
        }
        EXPECT_EQ(instance.ProcessCopy({&a}), a); // one input passes through
        // The non-const copy selects the in-place overload, whose status can then be compared.
        CPixels frame = a;
        EXPECT_EQ(instance.Process(frame), FF_FAIL); // copy only
    }
}

// Input 0 is the current picture and input 1 the previous output, as in a feedback loop. Rounding
// towards the current picture is what lets the trail vanish: rounding to nearest would hold a
// difference of 2 for good, as 2 x 0.8 = 1.6 rounds back to 2.
TEST(PluginLibraryBundled, TrailFedBackFadesFullyToItsInput)
{
    CLibrary lib(PluginPath("Trail"));
    ASSERT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.Text(FF_GETPARAMETERNAME, 0), "Decay           ");
    for (uint32_t depth : {FF_DEPTH_16, FF_DEPTH_24, FF_DEPTH_32}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        CInstance instance(lib, 20, 10, depth);
        ASSERT_TRUE(instance.IsValid());
        ASSERT_EQ(instance.SetParam(0, 0.8f), FF_SUCCESS);
        const CPixels input = RandomFrame(instance.FrameBytes(), 3);
        CPixels previous = RandomFrame(instance.FrameBytes(), 4);
        CPixels out = instance.ProcessCopy({&input, &previous});
        ExpectBlend(input, previous, out, depth, 0.8);
        // Each pass multiplies the remaining difference by 205/256 and drops the fraction. The
        // largest, 255, goes 204, 163, 130 and so on to 0 in 21 passes, so 60 leaves ample room
        // while still ending if the fade sticks.
        for (int i = 0; i < 60 && out != input; i++) out = instance.ProcessCopy({&input, &out});
        EXPECT_EQ(out, input);
    }
}

// Reference box blur: clamped edges, horizontal then vertical pass, each rounded to nearest.
CPixels ReferenceBlur(const CPixels& in, int width, int height, int bpp, int r)
{
    // Each pass rounds to whole bytes before the next one reads them, so the order of the passes
    // is part of the expected result. Every byte of a pixel is blurred, the fourth one at 32 bits
    // included.
    auto pass = [&](const CPixels& src, bool horizontal) {
        CPixels dst(src.size());
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                for (int c = 0; c < bpp; c++) {
                    int sum = 0;
                    for (int k = -r; k <= r; k++) {
                        // Clamping repeats the edge pixel, so the window always holds 2r + 1
                        // samples and the divisor stays the same even when the radius is larger
                        // than the frame.
                        int sx = horizontal ? std::clamp(x + k, 0, width - 1) : x;
                        int sy = horizontal ? y : std::clamp(y + k, 0, height - 1);
                        sum += src[(size_t(sy) * width + sx) * bpp + c];
                    }
                    // Adding r, half the odd divisor rounded down, rounds to nearest. With r = 2 a
                    // sum of 12 gives 14 / 5 = 2 and a sum of 13 gives 15 / 5 = 3. With r = 0 the
                    // byte is unchanged.
                    dst[(size_t(y) * width + x) * bpp + c] = uint8_t((sum + r) / (2 * r + 1));
                }
        return dst;
    };
    return pass(pass(in, true), false);
}

TEST(PluginLibraryBundled, BlurMatchesReferenceBoxBlur)
{
    CLibrary lib(PluginPath("Blur"));
    ASSERT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.Text(FF_GETPARAMETERNAME, 0), "Radius          ");
    EXPECT_EQ(lib.Float(FF_GETPARAMETERDEFAULT, 0), 0.25f);
    // The expected pixel radius is written out so the rounding is tested too: 0.05 x 32 = 1.6 must
    // become 2. The 5 x 3 case has a window far wider than the frame, and radius 0 must return the
    // input.
    struct {
        int width, height;
        uint32_t depth;
        float radius;
        int pixels; // radius x 32, rounded
    } const cases[] = {
        {41, 23, FF_DEPTH_32, 0.25f, 8}, {41, 23, FF_DEPTH_24, 0.25f, 8}, {5, 3, FF_DEPTH_32, 1.0f, 32},
        {40, 30, FF_DEPTH_24, 0.05f, 2}, {16, 16, FF_DEPTH_32, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " radius " << c.radius);
        CInstance instance(lib, c.width, c.height, c.depth);
        ASSERT_TRUE(instance.IsValid());
        ASSERT_EQ(instance.SetParam(0, c.radius), FF_SUCCESS);
        const CPixels in = RandomFrame(instance.FrameBytes(), 5);
        const CPixels expected = ReferenceBlur(in, c.width, c.height, BytesPerPixel(c.depth), c.pixels);
        EXPECT_EQ(instance.Process(in), expected);
        EXPECT_EQ(instance.ProcessCopy({&in}), expected);
    }
}

// ---- Test-only plugins -----------------------------------------------------------------------

TEST(PluginLibraryTestPlugins, QuirksAreAsDocumented)
{
    CLibrary init(TestPluginPath("InitFails"));
    ASSERT_TRUE(init.IsLoaded());
    EXPECT_EQ(init.Word(FF_INITIALISE), FF_FAIL);

    CLibrary zero(TestPluginPath("InstantiateZero"));
    ASSERT_TRUE(zero.IsLoaded());
    EXPECT_FALSE(CInstance(zero, 32, 32, FF_DEPTH_32).IsValid());

    CLibrary maxZero(TestPluginPath("MaxInputZero"));
    ASSERT_TRUE(maxZero.IsLoaded());
    EXPECT_EQ(maxZero.Caps(FF_CAP_MAXIMUMINPUTFRAMES), 0u);

    CLibrary name16(TestPluginPath("Name16"));
    ASSERT_TRUE(name16.IsLoaded());
    // Read as raw bytes to see past the name field: two 4-byte version words, the ID at offset 8,
    // the name at 12. The name fills all 16 bytes, so the 17th read is the first byte of the
    // plugin type, which a host would pick up if it searched for a terminator.
    const char* info = reinterpret_cast<const char*>(&name16.Info());
    EXPECT_EQ(std::string(info + 8, 4), "AB  ");
    EXPECT_EQ(std::string(info + 12, 17), std::string("ExactlySixteen16\x01", 17));
    // Asks for 20 bytes on purpose. The name takes the first 16 and other text follows directly,
    // so a reader must stop at 16.
    EXPECT_EQ(name16.Text(FF_GETPARAMETERNAME, 0, 0, 20), "SixteenCharParamGarb");
    EXPECT_EQ(name16.Text(FF_GETPARAMETERNAME, 1), "Level           ");

    CLibrary garbage(TestPluginPath("GarbagePointers"));
    ASSERT_TRUE(garbage.IsLoaded());
    EXPECT_EQ(garbage.Word(FF_INITIALISE), FF_SUCCESS);
    // These results are nonzero yet must be judged null, so testing the raw value against zero
    // would take them for addresses. Call is used because Info would dereference the result.
    for (uint32_t code : {FF_GETINFO, FF_GETPARAMETERNAME, FF_GETEXTENDEDINFO}) {
        plugMainUnion r = garbage.Call(code);
        EXPECT_NE(r.uvalue, 0u) << "code " << code;
        EXPECT_EQ(FF_ResultPointer(r), nullptr) << "code " << code;
    }
    EXPECT_FALSE(CInstance(garbage, 32, 32, FF_DEPTH_32).IsValid());

    CLibrary paramName(TestPluginPath("GarbageParamName"));
    ASSERT_TRUE(paramName.IsLoaded());
    EXPECT_NE(FF_ResultPointer(paramName.Call(FF_GETINFO)), nullptr);
    EXPECT_EQ(FF_ResultPointer(paramName.Call(FF_GETPARAMETERNAME, 0)), nullptr);
    EXPECT_TRUE(CInstance(paramName, 32, 32, FF_DEPTH_32).IsValid());

    struct {
        const char* file;
        uint32_t depth;
    } const depthOnly[] = {{"Depth16Only", FF_DEPTH_16}, {"Depth24Only", FF_DEPTH_24}, {"Depth32Only", FF_DEPTH_32}};
    for (const auto& d : depthOnly) {
        CLibrary lib(TestPluginPath(d.file));
        ASSERT_TRUE(lib.IsLoaded()) << d.file;
        // The depth constants double as the capability numbers for those depths, so one value
        // serves both the query and the instance. Trying all three shows that each plugin refuses
        // what it does not announce.
        for (uint32_t depth : {FF_DEPTH_16, FF_DEPTH_24, FF_DEPTH_32}) {
            EXPECT_EQ(lib.Caps(depth), depth == d.depth ? 1u : 0u) << d.file << " depth " << depth;
            EXPECT_EQ(CInstance(lib, 32, 32, depth).IsValid(), depth == d.depth) << d.file << " depth " << depth;
        }
    }
}

TEST(PluginLibraryTestPlugins, CopyPrefPluginsMarkTheCallMade)
{
    for (auto [file, pref] : {std::pair{"CopyPrefCopy", FF_CAP_PREFER_COPY}, std::pair{"CopyPrefInPlace", FF_CAP_PREFER_INPLACE}}) {
        SCOPED_TRACE(file);
        CLibrary lib(TestPluginPath(file));
        ASSERT_TRUE(lib.IsLoaded());
        EXPECT_EQ(lib.Caps(FF_CAP_PROCESSFRAMECOPY), 1u);
        EXPECT_EQ(lib.Caps(FF_CAP_COPYORINPLACE), pref);
        CInstance instance(lib, 8, 4, FF_DEPTH_24);
        const CPixels in(instance.FrameBytes(), 0);
        // The in-place call fills the frame with 0x11 and the copying call with 0x22, so the
        // output alone shows which of the two a host chose.
        EXPECT_EQ(instance.Process(in), CPixels(in.size(), 0x11));
        EXPECT_EQ(instance.ProcessCopy({&in}), CPixels(in.size(), 0x22));
    }
}

TEST(PluginLibraryTestPlugins, SlowPluginStampsFrameCounterOnlyWhenAsked)
{
    CLibrary lib(TestPluginPath("SlowPlugin"));
    ASSERT_TRUE(lib.IsLoaded());
    CInstance instance(lib, 4, 2, FF_DEPTH_32);
    ASSERT_EQ(instance.SetParam(0, 0.0f), FF_SUCCESS);
    const CPixels in = RandomFrame(instance.FrameBytes(), 6);
    EXPECT_EQ(instance.Process(in), in);
    ASSERT_EQ(instance.SetParam(2, 1.0f), FF_SUCCESS);
    for (uint32_t n = 1; n <= 3; n++) { // the unstamped frame above was number 0
        CPixels out = instance.Process(in);
        uint32_t stamp;
        // Only the first four bytes carry the counter, copied out with memcpy because a byte
        // buffer may not be read through a uint32_t pointer. The rest of the frame must still
        // equal the input.
        std::memcpy(&stamp, out.data(), 4);
        EXPECT_EQ(stamp, n);
        EXPECT_TRUE(std::equal(out.begin() + 4, out.end(), in.begin() + 4));
    }
    CInstance tiny(lib, 1, 1, FF_DEPTH_16); // a frame smaller than the stamp
    ASSERT_EQ(tiny.SetParam(0, 0.0f), FF_SUCCESS);
    ASSERT_EQ(tiny.SetParam(2, 1.0f), FF_SUCCESS);
    // The frame is two bytes long and the new instance's counter is 0, so the stamp must be cut to
    // the frame and both bytes become zero.
    CPixels two{0xAB, 0xCD};
    tiny.Process(two);
    EXPECT_EQ(two, (CPixels{0, 0}));
}

TEST(PluginLibraryTestPlugins, CallCheckCountsFramesAndCatchesOverlappingCalls)
{
    CLibrary lib(TestPluginPath("CallCheckPlugin"));
    ASSERT_TRUE(lib.IsLoaded());
    CInstance serial(lib, 8, 8, FF_DEPTH_32);
    CPixels frame(serial.FrameBytes());
    for (int i = 0; i < 20; i++) serial.Process(frame);
    // Parameter 0 is an output here: setting it to 1 must not change what it reports, otherwise
    // the flag for overlapping calls could be raised by hand.
    serial.SetParam(0, 1.0f);
    EXPECT_EQ(serial.GetParam(0), 0.0f);
    EXPECT_EQ(serial.GetParam(1), 20.0f);

    CInstance shared(lib, 8, 8, FF_DEPTH_32);
    // Holds both threads until each is ready. Without it the first could finish its 200 calls
    // before the second starts, and there would be no overlap to detect.
    std::latch start(2);
    auto hammer = [&] {
        // Each thread has its own buffer, so the instance is the only thing they share. Being
        // non-const, it also selects the plain in-place call.
        CPixels own(shared.FrameBytes());
        start.arrive_and_wait();
        for (int i = 0; i < 200; i++) shared.Process(own);
    };
    std::thread a(hammer), b(hammer);
    a.join();
    b.join();
    EXPECT_EQ(shared.GetParam(0), 1.0f);
    // The total must be exactly 2 x 200, so the plugin's counter may not lose frames even while
    // calls overlap.
    EXPECT_EQ(shared.GetParam(1), 400.0f);
}

// ---- Exports ---------------------------------------------------------------------------------

// Names of the symbols a shared library defines for others (its dynamic symbol table).
std::set<std::string> ExportedSymbols(const std::string& path)
{
    // Parses the file as data and never loads it, so it also works for libraries that must not be
    // opened. A file that cannot be read gives an empty set, which then fails the caller's
    // comparison.
    std::ifstream file(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int s = 0; s < header->e_shnum; s++) {
        if (sections[s].sh_type != SHT_DYNSYM) continue;
        // For a symbol table section, sh_link is the index of the section holding its names, and
        // st_name is an offset into that.
        const char* strings = image.data() + sections[sections[s].sh_link].sh_offset;
        auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[s].sh_offset);
        for (size_t i = 0; i < sections[s].sh_size / sizeof(Elf64_Sym); i++) {
            const Elf64_Sym& sym = symbols[i];
            int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports from other libraries, and local ones are invisible
            // outside, so neither counts. Weak definitions do, since other libraries can bind to
            // them.
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK)) names.insert(strings + sym.st_name);
        }
    }
    return names;
}

TEST(PluginLibraryExports, PluginsExportOnlyPlugMain)
{
    int checked = 0;
    for (const char* dir : {VANTOR_PLUGIN_DIR, VANTOR_TEST_PLUGIN_DIR})
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".so") continue;
            const std::string path = entry.path().string();
            const std::string stem = entry.path().stem().string();
            const bool isPlugin = stem != "NoPlugMain";
            // Test libraries named Frei0r... are frei0r plugins.
            const bool frei0r = stem.rfind("Frei0r", 0) == 0;
            const std::set<std::string> want =
                frei0r
                    ? std::set<std::string>{"f0r_init", "f0r_deinit", "f0r_get_plugin_info", "f0r_get_param_info",
                                            "f0r_construct", "f0r_destruct", "f0r_set_param_value",
                                            "f0r_get_param_value", "f0r_update"}
                    : std::set<std::string>{isPlugin ? "plugMain" : "NotPlugMain"};
            // Comparing whole sets catches a leaked extra symbol as well as a missing entry point.
            EXPECT_EQ(ExportedSymbols(path), want) << path;
            // HangInLoad would hang this process for good.
            if (!frei0r && stem != "HangInLoad") {
                EXPECT_EQ(CLibrary(path).IsLoaded(), isPlugin) << path;
            }
            checked++;
        }
    // Guards against an empty or wrong directory, where the loop would check nothing and the test
    // would still pass.
    EXPECT_GE(checked, 6);
}

TEST(PluginLibraryHeader, ResultsAreJudgedOnTheirLow32Bits)
{
    // The third row has FF_FAIL in its low half with stray bits above, and must still count as a
    // failure. The fourth is a valid pointer whose low half is zero: it is not null, yet as a
    // status word it reads as success, so pointer results must be judged by the pointer helpers.
    struct {
        uintptr_t raw;
        bool isNull, isFail, isSuccess;
    } const cases[] = {
        {0, true, false, true},
        {0xFFFFFFFFu, true, true, false},
        {0x00000001FFFFFFFFu, true, true, false},
        {0x00007B0400000000u, false, false, true},  // a real heap address with a zero low half
        {0x00007F0012345678u, false, false, false},
    };
    for (const auto& c : cases) {
        plugMainUnion r;
        r.uvalue = c.raw;
        EXPECT_EQ(FF_ResultPointer(r) == nullptr, c.isNull) << std::hex << c.raw;
        EXPECT_EQ(FF_ResultInstance(r) == 0, c.isNull) << std::hex << c.raw;
        EXPECT_EQ(FF_ResultIsFail(r) != 0, c.isFail) << std::hex << c.raw;
        EXPECT_EQ(FF_ResultIsSuccess(r) != 0, c.isSuccess) << std::hex << c.raw;
    }
    plugMainUnion f;
    // Fills the whole union first, so that storing the float leaves old bits in the upper half.
    // Reading it back must depend on the float's own four bytes only.
    f.uvalue = 0xDEADBEEF00000000u;
    f.fvalue = 0.25f;
    EXPECT_EQ(FF_ResultFloat(f), 0.25f);
}

} // namespace
