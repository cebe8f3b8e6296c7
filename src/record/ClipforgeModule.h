#pragma once
// Between Clipforge's calls (record/ClipforgeLoader.cpp) and the module that
// holds every call into FFmpeg (record/clipforge, vantor-clipforge.so beside
// the programs). FFmpeg's libraries and theirs take longer to load than all
// the rest of a program, so the module is loaded with dlopen on the first
// call that needs it, and kept to the end. Both sides are built together, so
// the table passes C++ types; the module takes nothing else of the program's.
#include <cstring>
#include <string>

#include "record/Clipforge.h"

class CClipforge;  // the module's writer

// What the program lends the module.
struct tagCLIPFORGE_HOST {
    void (*ShowMessage)(const std::string& Text);  // the program's messages
};

// The calls of Clipforge.h, on the module's writer.
struct tagCLIPFORGE_MODULE {
    CClipforge* (*Create)();
    void (*Destroy)(CClipforge* w);
    bool (*SetComprState)(CClipforge* w, const char* Name, const CVideoComprState::tagPARMS& Parms,
        const CArrayEx<uint8_t>& Data);
    bool (*GetComprState)(CClipforge* w, char* Name, int NameSize, CVideoComprState::tagPARMS& Parms,
        CArrayEx<uint8_t>& Data);
    bool (*Open)(CClipforge* w, const tagCLIPFORGE_PARMS& Parms, const char* Path, bool ShowDialog);
    bool (*AddFrame)(CClipforge* w, const tagCLIPFORGE_BITMAP& Bitmap);
    bool (*Close)(CClipforge* w);
    int (*GetLastError)(CClipforge* w, int* Detail);
    void (*GetLastErrorString)(CClipforge* w, char* Text, char* Detail, int Size);
    void (*SetDialogHook)(ClipforgeDialogHook Hook);
    CArrayEx<tagCLIPFORGE_ENCODER> (*GetEncoders)();
    HCLIPFORGE_SCALER (*CreateScaler)(int SrcWidth, int SrcHeight, int SrcBitCount, int Width, int Height,
        int BitCount);
    void (*Scale)(HCLIPFORGE_SCALER h, const uint8_t* Src, int SrcStride, uint8_t* Dst, int DstStride);
    void (*DestroyScaler)(HCLIPFORGE_SCALER h);
    bool (*ReadClipInfo)(const char* Path, tagCLIPFORGE_CLIP_INFO& Info);
};

// The module's one exported function: takes what the host lends for the
// module's life and returns its table.
#define CLIPFORGE_MODULE_FILE "vantor-clipforge.so"
#define CLIPFORGE_MODULE_ENTRY "ClipforgeModuleInit"
using ClipforgeModuleInitFn = const tagCLIPFORGE_MODULE* (*)(const tagCLIPFORGE_HOST& Host);

// Copies at most Size - 1 bytes, never ending inside a UTF-8 sequence.
inline void ClipforgeCopyText(char* Dst, const std::string& Src, int Size)
{
    if (!Dst || Size <= 0) return;
    size_t Len = Src.size() < static_cast<size_t>(Size - 1) ? Src.size() : static_cast<size_t>(Size - 1);
    if (Len < Src.size())
        while (Len > 0 && (static_cast<unsigned char>(Src[Len]) & 0xC0) == 0x80) Len--;
    memcpy(Dst, Src.data(), Len);
    Dst[Len] = '\0';
}
