#pragma once
// Converts pictures of one size and pixel format into the host's format of the same size as
// horizontal bands, one member of a band team per band, each band a picture of its own to the
// scaler. Rows convert independently when the size stays, so the
// result is the whole-picture conversion's; bands start on multiples of 16 rows, which keeps
// chroma rows and dither patterns whole. A conversion on the host's call then takes a fraction
// of the whole-picture one.

#include "BandTeam.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

class CBandScaler {
public:
    explicit CBandScaler(CBandTeam& team);
    ~CBandScaler();
    CBandScaler(const CBandScaler&) = delete;
    CBandScaler& operator=(const CBandScaler&) = delete;

    // Whether pictures of this format convert in bands (palette formats do not).
    static bool Suits(AVPixelFormat source);
    // Sets up the bands' scalers unless they are set up for these; false when FFmpeg cannot
    // convert between the formats.
    bool Prepare(int width, int height, AVPixelFormat source, AVPixelFormat target, int matrix, bool fullRange);
    void Convert(const AVFrame& source, uint8_t* target, int targetStride);

private:
    struct CBand {
        SwsContext* Scaler = nullptr;
        int Top = 0, Rows = 0;
    };
    void Free();
    void ConvertBand(const CBand& band) const;

    std::vector<CBand> m_Bands;
    int m_Width = 0, m_Height = 0, m_Matrix = -1;
    AVPixelFormat m_Source = AV_PIX_FMT_NONE, m_Target = AV_PIX_FMT_NONE;
    bool m_Full = false;
    int m_ChromaShift = 0;

    CBandTeam& m_Team;
    // The picture being converted, for the team.
    const AVFrame* m_Picture = nullptr;
    uint8_t* m_Out = nullptr;
    int m_OutStride = 0;
};
