#pragma once
// Converts decoded pictures into the host's frame: its size, pixel format and packed rows.
// Pictures of the host's size convert in bands on a few threads, so a conversion made on the
// host's call stays short; others are scaled by one scaler, rebuilt only when the source changes.
// The old full-range formats are their plain formats with the full range, told to the scaler with
// the matrix the way FFmpeg's own scale filter tells them. Used by one thread at a time.

#include "BandScaler.h"

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

class CFrameConverter {
public:
    CFrameConverter(int width, int height, AVPixelFormat format);
    ~CFrameConverter();
    CFrameConverter(const CFrameConverter&) = delete;
    CFrameConverter& operator=(const CFrameConverter&) = delete;

    // Sets up for pictures like this one; false when FFmpeg cannot convert them.
    bool Prepare(const AVFrame& picture);
    bool Convert(const AVFrame& picture, uint8_t* pixels);

private:
    // Prepare's choice: the bands, the one scaler, or nothing that can convert the picture.
    enum class EWay { Bands, Scaler, None };
    EWay Setup(const AVFrame& picture);

    const int m_Width, m_Height, m_RowBytes;
    const AVPixelFormat m_Out;
    CBandTeam m_Team;
    CBandScaler m_Bands;
    SwsContext* m_Scaler = nullptr;
    int m_Colour = -1;  // matrix and range the scaler was set up for
};
