#pragma once
// Clipforge, the program's way to FFmpeg: the video file writer (AVI files
// through FFmpeg's encoders), the scaler that fits frames to a recording and
// the properties of a clip.
// Writer calls come in this order: create; set the compressor state
// (optional); open; read the compressor state back (after an open with the
// dialog); add frames; close; open again for the next recording; destroy at
// the end. One handle serves one thread at a time.
//
// Everything that calls FFmpeg lives in a module of its own (see
// ClipforgeModule.h), loaded by the first call that needs it: a run that
// neither records nor reads a clip never loads FFmpeg's libraries. When the
// module can't be loaded, the writer's calls fail with CLIPFORGE_ERR_MODULE
// and the others as they do for a bad argument.

#include <cstdint>
#include <functional>

#include "platform/ArrayEx.h"
#include "record/VideoComprState.h"

class CClipforgeHandle;
typedef CClipforgeHandle* HCLIPFORGE;
class CClipforgeScaler;
typedef CClipforgeScaler* HCLIPFORGE_SCALER;

struct tagCLIPFORGE_PARMS {
    int32_t Width;     // pixels
    int32_t Height;    // pixels
    int32_t BitCount;  // 16 (RGB 565), 24 (B, G, R) or 32 (B, G, R, A)
    float FrameRate;   // frames per second
};

// One frame as a bottom-up bitmap: Bits is the bottom row of the picture and
// Stride the byte distance from a row to the row above it (a device-
// independent bitmap has ClipforgeDibStride, rows padded to 4 bytes).
struct tagCLIPFORGE_BITMAP {
    int32_t Width;
    int32_t Height;
    int32_t BitCount;
    int32_t Stride;
    const void* Bits;
};

// An encoder that the writer offers, for the compressor dialog.
struct tagCLIPFORGE_ENCODER {
    const char* Name;    // the compressor state's name
    const char* Title;   // for people
    bool Lossless;       // decoded frames equal the frames added
    bool HasQuality;     // quality and bit rate apply
    bool HasKeyFrames;   // the key frame interval applies
};

// Results of ClipforgeGetLastError.
enum {
    CLIPFORGE_ERR_NONE,      // no error; after a failed open: the user cancelled the dialog
    CLIPFORGE_ERR_PARMS,     // frame size, bit count, frame rate or path unusable
    CLIPFORGE_ERR_STATE,     // compressor state unusable
    CLIPFORGE_ERR_ENCODER,   // encoder unknown, not in this FFmpeg build, or refusing its settings
    CLIPFORGE_ERR_FILE,      // file can't be created, written or finished
    CLIPFORGE_ERR_FRAME,     // frame doesn't match the file or can't be encoded
    CLIPFORGE_ERR_SEQUENCE,  // called out of order: no file open, or one already open
    CLIPFORGE_ERR_MODULE,    // the module with FFmpeg's side can't be loaded
};

// Lets the user choose and configure the compressor, starting from State;
// returns false when the user cancels. Runs on the thread that opens.
using ClipforgeDialogHook = std::function<bool(const tagCLIPFORGE_PARMS& Parms, CVideoComprState& State)>;

HCLIPFORGE ClipforgeCreate();
void ClipforgeDestroy(HCLIPFORGE h);  // finishes a file still open

bool ClipforgeSetComprState(HCLIPFORGE h, const char* Name, const CVideoComprState::tagPARMS& Parms,
    const CArrayEx<uint8_t>& Data);
bool ClipforgeGetComprState(HCLIPFORGE h, char* Name, int NameSize, CVideoComprState::tagPARMS& Parms,
    CArrayEx<uint8_t>& Data);

// With ShowDialog the dialog hook, when one is set, chooses the compressor;
// without a hook, or without ShowDialog, the state as set is used. The file
// is written beside Path and takes its name when closed without an error, so
// a failed recording leaves what was at Path as it was; a device is written
// in place. After a write error later frames and the close fail with it.
bool ClipforgeOpen(HCLIPFORGE h, const tagCLIPFORGE_PARMS& Parms, const char* Path, bool ShowDialog);
bool ClipforgeAddFrame(HCLIPFORGE h, const tagCLIPFORGE_BITMAP& Bitmap);
// A file closed without frames is a valid AVI file with no frames.
bool ClipforgeClose(HCLIPFORGE h);

// The error of the last call on h; Detail, when given, receives the FFmpeg
// error code behind it (0 when there is none).
int ClipforgeGetLastError(HCLIPFORGE h, int* Detail = nullptr);
// What failed, naming the file or encoder, and why; each cut to Size - 1 bytes.
void ClipforgeGetLastErrorString(HCLIPFORGE h, char* Text, char* Detail, int Size);

void ClipforgeSetDialogHook(ClipforgeDialogHook Hook);
// The encoders of this FFmpeg build that the writer can use.
CArrayEx<tagCLIPFORGE_ENCODER> ClipforgeGetEncoders();
int ClipforgeDibStride(int Width, int BitCount);

// Stretches and converts top-down rows of 16-, 24- or 32-bit pixels (see
// tagCLIPFORGE_PARMS) by area averaging, as a halftone stretch; full chroma
// keeps the colours exact where nothing is stretched. Null for sizes or bit
// counts it can't take.
HCLIPFORGE_SCALER ClipforgeCreateScaler(int SrcWidth, int SrcHeight, int SrcBitCount, int Width, int Height,
    int BitCount);
void ClipforgeScale(HCLIPFORGE_SCALER h, const uint8_t* Src, int SrcStride, uint8_t* Dst, int DstStride);
void ClipforgeDestroyScaler(HCLIPFORGE_SCALER h);  // null is fine

// A clip's video stream, as its container and codec describe it.
struct tagCLIPFORGE_CLIP_INFO {
    int32_t Width;
    int32_t Height;
    int64_t Frames;    // 1 for a picture
    double FrameRate;  // 0 when unknown
    int32_t BitCount;  // of the decoded pixels; 0 when unknown
    char Handler[32];  // the four-character code, else the codec's name
};
// False when the file can't be read as a video or picture.
bool ClipforgeReadClipInfo(const char* Path, tagCLIPFORGE_CLIP_INFO& Info);
