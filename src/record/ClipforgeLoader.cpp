// Clipforge's calls on the program's side: the first one that needs FFmpeg
// loads the module (see ClipforgeModule.h), for the rest of the process, and
// each passes its call on. A writer handle makes its writer on its first call.
#include <dlfcn.h>

#include <mutex>

#include "platform/AppFolders.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "record/ClipforgeModule.h"

class CClipforgeHandle {
public:
    const tagCLIPFORGE_MODULE* Api = nullptr;  // with Writer
    CClipforge* Writer = nullptr;
    bool Tried = false;  // a call needed the writer
};

namespace {

void ShowProgramMessage(const std::string& Text)
{
    ShowMessage(Text);
}

const tagCLIPFORGE_HOST g_Host = {ShowProgramMessage};

// The dialog hook is the program's: the module gets a copy once loaded.
std::mutex g_HookLock;
ClipforgeDialogHook g_DialogHook;
const tagCLIPFORGE_MODULE* g_HookedModule = nullptr;  // under g_HookLock

struct CModule {
    std::string Path;
    const tagCLIPFORGE_MODULE* Api = nullptr;  // null when it did not load
    std::string Error;                         // the loader's words then
};

CModule LoadModule()
{
    CModule Module;
    Module.Path = GetProgramFolder() + "/" CLIPFORGE_MODULE_FILE;
    void* Lib = dlopen(Module.Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto Init = Lib ? reinterpret_cast<ClipforgeModuleInitFn>(dlsym(Lib, CLIPFORGE_MODULE_ENTRY)) : nullptr;
    if (!Init) {
        const char* Why = dlerror();
        Module.Error = Why ? Why : "";
        if (Lib) dlclose(Lib);
        return Module;
    }
    Module.Api = Init(g_Host);
    std::lock_guard<std::mutex> Lock(g_HookLock);
    Module.Api->SetDialogHook(g_DialogHook);
    g_HookedModule = Module.Api;
    return Module;
}

const CModule& Module()
{
    static const CModule Loaded = LoadModule();
    return Loaded;
}

const tagCLIPFORGE_MODULE* Api()
{
    return Module().Api;
}

// Null when the module did not load.
CClipforge* Writer(HCLIPFORGE h)
{
    h->Tried = true;
    if (!h->Writer && (h->Api = Api())) h->Writer = h->Api->Create();
    return h->Writer;
}

}  // namespace

HCLIPFORGE ClipforgeCreate()
{
    return new CClipforgeHandle;
}

void ClipforgeDestroy(HCLIPFORGE h)
{
    if (h->Writer) h->Api->Destroy(h->Writer);
    delete h;
}

bool ClipforgeSetComprState(HCLIPFORGE h, const char* Name, const CVideoComprState::tagPARMS& Parms,
    const CArrayEx<uint8_t>& Data)
{
    CClipforge* w = Writer(h);
    return w && h->Api->SetComprState(w, Name, Parms, Data);
}

bool ClipforgeGetComprState(HCLIPFORGE h, char* Name, int NameSize, CVideoComprState::tagPARMS& Parms,
    CArrayEx<uint8_t>& Data)
{
    CClipforge* w = Writer(h);
    return w && h->Api->GetComprState(w, Name, NameSize, Parms, Data);
}

bool ClipforgeOpen(HCLIPFORGE h, const tagCLIPFORGE_PARMS& Parms, const char* Path, bool ShowDialog)
{
    CClipforge* w = Writer(h);
    return w && h->Api->Open(w, Parms, Path, ShowDialog);
}

bool ClipforgeAddFrame(HCLIPFORGE h, const tagCLIPFORGE_BITMAP& Bitmap)
{
    CClipforge* w = Writer(h);
    return w && h->Api->AddFrame(w, Bitmap);
}

bool ClipforgeClose(HCLIPFORGE h)
{
    CClipforge* w = Writer(h);
    return w && h->Api->Close(w);
}

int ClipforgeGetLastError(HCLIPFORGE h, int* Detail)
{
    if (h->Writer) return h->Api->GetLastError(h->Writer, Detail);
    if (Detail) *Detail = 0;
    return h->Tried ? CLIPFORGE_ERR_MODULE : CLIPFORGE_ERR_NONE;
}

void ClipforgeGetLastErrorString(HCLIPFORGE h, char* Text, char* Detail, int Size)
{
    if (h->Writer) return h->Api->GetLastErrorString(h->Writer, Text, Detail, Size);
    const bool Failed = h->Tried;
    ClipforgeCopyText(Text, Failed ? FormatStr(IDS_CLIPFORGE_CANT_LOAD, Module().Path) : std::string(), Size);
    ClipforgeCopyText(Detail, Failed ? Module().Error : std::string(), Size);
}

void ClipforgeSetDialogHook(ClipforgeDialogHook Hook)
{
    std::lock_guard<std::mutex> Lock(g_HookLock);
    g_DialogHook = std::move(Hook);
    if (g_HookedModule) g_HookedModule->SetDialogHook(g_DialogHook);
}

CArrayEx<tagCLIPFORGE_ENCODER> ClipforgeGetEncoders()
{
    return Api() ? Api()->GetEncoders() : CArrayEx<tagCLIPFORGE_ENCODER>();
}

int ClipforgeDibStride(int Width, int BitCount)
{
    return (Width * BitCount + 31) / 32 * 4;
}

HCLIPFORGE_SCALER ClipforgeCreateScaler(int SrcWidth, int SrcHeight, int SrcBitCount, int Width, int Height,
    int BitCount)
{
    return Api() ? Api()->CreateScaler(SrcWidth, SrcHeight, SrcBitCount, Width, Height, BitCount) : nullptr;
}

// A scaler comes from the module, so the module is there.
void ClipforgeScale(HCLIPFORGE_SCALER h, const uint8_t* Src, int SrcStride, uint8_t* Dst, int DstStride)
{
    Api()->Scale(h, Src, SrcStride, Dst, DstStride);
}

void ClipforgeDestroyScaler(HCLIPFORGE_SCALER h)
{
    if (h) Api()->DestroyScaler(h);
}

bool ClipforgeReadClipInfo(const char* Path, tagCLIPFORGE_CLIP_INFO& Info)
{
    return Api() && Api()->ReadClipInfo(Path, Info);
}
