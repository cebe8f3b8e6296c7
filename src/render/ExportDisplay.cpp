/*
 * Matches a running frame count against a list of files opened beforehand, and writes a frame when
 * its number comes up. RenderFrame describes the pixels with the size and depth stored by
 * SetVideoFormat, which therefore has to come first. A list entry owns its file handle and sets it
 * to null once closed, so it isn't closed twice.
 */
#include "render/ExportDisplay.h"

#include <cerrno>
#include <cstring>

#include "engine/BitmapFile.h"

CExportDisplay::~CExportDisplay()
{
    for (CExport& e : m_Export)
        if (e.File) std::fclose(e.File);
}

bool CExportDisplay::AddExport(uint32_t frame, const std::string& path, std::string& error)
{
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) {
        error = "'" + path + "': " + std::strerror(errno);
        return false;
    }
    m_Export.Add({frame, path, fp, false});
    return true;
}

void CExportDisplay::RemoveUnwritten()
{
    for (CExport& e : m_Export) {
        // A failed write leaves Written false and File null, so its partial file is removed too.
        if (e.Written) continue;
        if (e.File) std::fclose(e.File);
        e.File = nullptr;
        std::remove(e.Path.c_str());
    }
}

void CExportDisplay::SetVideoFormat(int width, int height, int bitCount)
{
    m_Width = width;
    m_Height = height;
    m_BitCount = bitCount;
}

bool CExportDisplay::RenderFrame(const uint8_t* pixels, uint8_t order)
{
    const uint32_t n = m_Shown.load(std::memory_order_relaxed);
    if (n >= m_Frames) return true;  // shown while the engine stops
    for (CExport& e : m_Export) {
        if (e.Frame != n || e.Written) continue;
        const bool ok = WriteBitmapFile(e.File, pixels, m_Width, m_Height, m_BitCount, order);
        const int err = errno;
        e.Written = std::fclose(e.File) == 0 && ok;
        e.File = nullptr;
        if (!e.Written && m_Error.empty()) m_Error = "'" + e.Path + "': " + std::strerror(err ? err : EIO);
    }
    m_Shown.store(n + 1, std::memory_order_relaxed);
    // Reached once, with n at 99 for 100 frames, since later calls return at the top. The time is
    // stored before the event, so a thread woken by it finds it valid.
    if (n + 1 == m_Frames) {
        m_DoneTime = CClock::now();
        m_Done.Set();
    }
    return true;
}
