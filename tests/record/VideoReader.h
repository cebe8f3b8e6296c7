#pragma once
// Reads a recording back through FFmpeg's demuxer and decoders, so that the
// writer's tests see the file as any player would.

#include <cstdint>
#include <string>
#include <vector>

struct tagDECODED_VIDEO {
    std::string Error;        // empty when the file was read
    std::string Codec;        // decoder name, e.g. "h264"
    int Width = 0;
    int Height = 0;
    int RateNum = 0;          // frame rate as the file states it
    int RateDen = 1;
    std::vector<bool> KeyFrames;                  // one per packet
    std::vector<std::vector<uint8_t>> Frames;     // top-down, packed rows, BGR24 or BGRA
};

// Decodes every frame of Path into BGRA when BitCount is 32, else BGR24.
tagDECODED_VIDEO DecodeVideo(const std::string& Path, int BitCount);
