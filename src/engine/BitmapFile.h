#pragma once
// Frames as uncompressed Windows bitmap files: rows bottom up, each padded to
// four bytes, pixels in frame order (B, G, R for 24 bits, B, G, R and an
// unused byte for 32, 5-6-5 bit fields for 16). Written straight from the
// pixels, row by row; 32-bit frames in R, G, B, A order are swapped a row at
// a time on the way.
#include <cstdint>
#include <cstdio>

// False on a write error or a format no bitmap file can hold.
bool WriteBitmapFile(FILE* fp, const uint8_t* pixels, int width, int height, int bitCount, uint8_t order);
