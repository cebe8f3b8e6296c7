/*
 * Writes one frame as a bitmap: the header is assembled in memory and written in one piece, then
 * the rows follow from last to first, each with its padding. Format and size are checked before
 * the first byte goes out. The stream stays open and belongs to the caller.
 */
#include "engine/BitmapFile.h"

#include <cstring>
#include <vector>

#include "engine/Frame.h"

namespace {

constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;
constexpr int32_t PIXELS_PER_METRE = 2835;  // 72 dpi

// Appends little-endian values to a header buffer.
class CHeader {
public:
    void U16(uint16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    const uint8_t* Data() const { return m_Buf; }
    size_t Size() const { return m_Size; }

private:
    void Put(const void* v, size_t n)
    {
        // Copies the host's bytes unchanged, so the little-endian layout relies on a little-endian
        // machine.
        std::memcpy(m_Buf + m_Size, v, n);
        m_Size += n;
    }
    // Room for the longest header, 14 + 40 + 12 bytes; Put does not check, so another field needs
    // a larger buffer.
    uint8_t m_Buf[66];
    size_t m_Size = 0;
};

}  // namespace

bool WriteBitmapFile(FILE* fp, const uint8_t* pixels, int width, int height, int bitCount, uint8_t order)
{
    if (width <= 0 || height <= 0 || (bitCount != 16 && bitCount != 24 && bitCount != 32)) return false;
    const uint64_t rowBytes = uint64_t(width) * (bitCount / 8);
    // Rounds up to a multiple of four: 5 pixels of 24 bits take 15 bytes and get a stride of 16.
    const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
    const bool fields = bitCount == 16;
    const uint32_t offset = 14 + 40 + (fields ? 12 : 0);
    const uint64_t imageBytes = stride * uint64_t(height);
    // The header's size fields have 32 bits, hence the 64-bit arithmetic before this test.
    if (offset + imageBytes > UINT32_MAX) return false;

    CHeader h;
    h.U16(0x4D42);  // "BM"
    h.U32(static_cast<uint32_t>(offset + imageBytes));
    h.U32(0);
    h.U32(offset);
    h.U32(40);
    h.U32(static_cast<uint32_t>(width));
    h.U32(static_cast<uint32_t>(height));  // positive: bottom-up rows
    h.U16(1);
    h.U16(static_cast<uint16_t>(bitCount));
    h.U32(fields ? BI_BITFIELDS : BI_RGB);
    h.U32(static_cast<uint32_t>(imageBytes));
    h.U32(PIXELS_PER_METRE);
    h.U32(PIXELS_PER_METRE);
    h.U32(0);
    h.U32(0);
    if (fields) {
        h.U32(0xF800);
        h.U32(0x07E0);
        h.U32(0x001F);
    }
    if (std::fwrite(h.Data(), 1, h.Size(), fp) != h.Size()) return false;
    static const uint8_t pad[3] = {};
    const size_t padBytes = static_cast<size_t>(stride - rowBytes);
    // Stays empty when no swap is needed, which the loop uses as its flag.
    std::vector<uint32_t> swapped(bitCount == 32 && order == PIXEL_RGBA ? size_t(width) : 0);
    for (int y = height; y-- > 0;) {
        // Source rows are packed without padding, so they advance by rowBytes, not stride.
        const uint8_t* row = pixels + uint64_t(y) * rowBytes;
        if (!swapped.empty()) {
            SwapRedBlue(reinterpret_cast<const uint32_t*>(row), swapped.data(), swapped.size());
            row = reinterpret_cast<const uint8_t*>(swapped.data());
        }
        if (std::fwrite(row, 1, rowBytes, fp) != rowBytes) return false;
        if (padBytes && std::fwrite(pad, 1, padBytes, fp) != padBytes) return false;
    }
    // Buffered data may fail to reach the file only now, so the flush decides the result.
    return std::fflush(fp) == 0;
}
