/*
 * Ties exports to frames by number: m_Shown counts the frames shown so far, which is also the
 * number, from 0, of the frame now arriving. AddExport queues the files before the run and
 * RenderFrame fills those whose number matches.
 */
#include "render/ExportDisplay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/BitmapFile.h"

bool CExportDisplay::AddExport(uint32_t frame, const std::string& path, std::string& error)
{
    CReplacingFile file;
    if (!file.Create(path, error)) return false;
    m_Export.Add({frame, std::move(file), false});
    return true;
}

void CExportDisplay::DiscardUnwritten()
{
    for (CExport& e : m_Export)
        if (!e.Written) e.File.Discard();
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
    // With m_Frames 3, frames 0 to 2 count and later ones change nothing, so the event is set
    // once.
    if (n >= m_Frames) return true;  // shown while the engine stops
    for (CExport& e : m_Export) {
        if (e.Frame != n || e.Written) continue;
        FILE* fp = std::fopen(e.File.GetWritePath().c_str(), "wb");
        bool ok = fp && WriteBitmapFile(fp, pixels, m_Width, m_Height, m_BitCount, order);
        // Read before fclose, which may change errno.
        int err = errno;
        if (fp && std::fclose(fp) != 0 && ok) {
            ok = false;
            err = errno;
        }
        std::string error = "'" + e.File.GetTarget() + "': " + std::strerror(err ? err : EIO);
        e.Written = ok && e.File.Commit(error);
        if (!e.Written) {
            e.File.Discard();
            if (m_Error.empty()) m_Error = error;
        }
    }
    m_Shown.store(n + 1, std::memory_order_relaxed);
    if (n + 1 == m_Frames) {
        // Stored before the event is set, so a thread woken by it reads the final time.
        m_DoneTime = CClock::now();
        m_Done.Set();
    }
    return true;
}
