/* FreeFrame 1.0 interface as it is used on 64-bit Linux, for the host and for plugins.
 *
 * plugMain takes a 32-bit function code and pointer-wide argument and instance identifier and
 * returns a 64-bit union. Plugins built for this platform differ in how wide they declare the
 * argument and the instance, so the host passes full pointer-wide values and reads results on
 * their low 32 bits (see the FF_Result* helpers at the end). Records keep their natural LP64
 * layout. Plain C, so that plugins written in C can use it too. */
#ifndef VANTOR_FREEFRAME_H
#define VANTOR_FREEFRAME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define FF_STATIC_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define FF_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* Function codes */
#define FF_GETINFO 0u
#define FF_INITIALISE 1u
#define FF_DEINITIALISE 2u
#define FF_PROCESSFRAME 3u
#define FF_GETNUMPARAMETERS 4u
#define FF_GETPARAMETERNAME 5u
#define FF_GETPARAMETERDEFAULT 6u
#define FF_GETPARAMETERDISPLAY 7u
#define FF_SETPARAMETER 8u
#define FF_GETPARAMETER 9u
#define FF_GETPLUGINCAPS 10u
#define FF_INSTANTIATE 11u
#define FF_DEINSTANTIATE 12u
#define FF_GETEXTENDEDINFO 13u
#define FF_PROCESSFRAMECOPY 14u
#define FF_GETPARAMETERTYPE 15u

/* Results */
#define FF_SUCCESS 0u
#define FF_FAIL 0xFFFFFFFFu

/* Capability numbers (getPluginCaps) */
#define FF_CAP_16BITVIDEO 0u
#define FF_CAP_24BITVIDEO 1u
#define FF_CAP_32BITVIDEO 2u
#define FF_CAP_PROCESSFRAMECOPY 3u
#define FF_CAP_MINIMUMINPUTFRAMES 10u
#define FF_CAP_MAXIMUMINPUTFRAMES 11u
#define FF_CAP_COPYORINPLACE 15u

/* Capability values */
#define FF_UNSUPPORTED 0u
#define FF_SUPPORTED 1u
#define FF_CAP_PREFER_NONE 0u
#define FF_CAP_PREFER_INPLACE 1u
#define FF_CAP_PREFER_COPY 2u
#define FF_CAP_PREFER_BOTH 3u

/* Plugin types */
#define FF_EFFECT 0u
#define FF_SOURCE 1u

/* Parameter types (getParameterType) */
#define FF_TYPE_BOOLEAN 0u
#define FF_TYPE_EVENT 1u
#define FF_TYPE_RED 2u
#define FF_TYPE_GREEN 3u
#define FF_TYPE_BLUE 4u
#define FF_TYPE_XPOS 5u
#define FF_TYPE_YPOS 6u
#define FF_TYPE_STANDARD 10u
#define FF_TYPE_TEXT 100u

/* Bit depth codes: 16-bit RGB 565, 24-bit B,G,R, 32-bit B,G,R,A. A depth code is also the
 * capability number that says whether the depth is supported. */
#define FF_DEPTH_16 0u
#define FF_DEPTH_24 1u
#define FF_DEPTH_32 2u

/* Orientation */
#define FF_ORIENTATION_TL 1u /* origin top left, rows top down */
#define FF_ORIENTATION_BL 2u

/* Names and IDs are fixed-size byte fields, blank padded, not necessarily terminated. */
typedef struct PlugInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    uint32_t PluginType;
} PlugInfoStruct;

typedef struct VideoInfoStruct {
    uint32_t FrameWidth;
    uint32_t FrameHeight;
    uint32_t BitDepth;
    uint32_t Orientation;
} VideoInfoStruct;

typedef struct SetParameterStruct {
    uint32_t ParameterNumber;
    float NewParameterValue;
} SetParameterStruct;

/* The clip player's path cannot ride in a float: for its private parameter 666 the
 * setParameter record carries a pointer instead. */
typedef struct SetParameterPathStruct {
    uint32_t ParameterNumber;
    uint32_t Reserved; /* 0 */
    const char* Path;
} SetParameterPathStruct;

typedef struct PlugExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    char* Description;
    char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
} PlugExtendedInfoStruct;

typedef struct ProcessFrameCopyStruct {
    uint32_t numInputFrames;
    void** InputFrames;
    void* OutputFrame;
} ProcessFrameCopyStruct;

/* Host extension for the libraries the host adapts itself (frei0r); never sent to FreeFrame
 * libraries. FF_CAP_RGBA: capability, supported when the plugin works in R, G, B, A. The
 * host sends FF_SETFRAMEINFO with a FrameInfoStruct to an instance just before each process
 * call, so that frames stay in the plugin's order between such plugins and every
 * load-balancing instance gets the frame's time. */
#define FF_CAP_RGBA 1000u
#define FF_SETFRAMEINFO 1000u
#define FF_ORDER_INPUT(i) (1u << (i)) /* input i is R, G, B, A */
#define FF_ORDER_OUTPUT (1u << 31)    /* the output is to be R, G, B, A */

typedef struct FrameInfoStruct {
    double Time;          /* seconds: the stage's frame number over the frame rate */
    uint32_t PixelOrders; /* FF_ORDER_* bits; 0 for B, G, R, A throughout */
    uint32_t Reserved;    /* 0 */
} FrameInfoStruct;

/* The result of plugMain. 32-bit values and floats sit in the low half. */
typedef union plugMainUnion {
    uint32_t ivalue;
    float fvalue;
    void* svalue;
    PlugInfoStruct* PISvalue;
    PlugExtendedInfoStruct* PEISvalue;
    uintptr_t uvalue; /* all 64 bits */
} plugMainUnion;

FF_STATIC_ASSERT(sizeof(PlugInfoStruct) == 32, "PlugInfoStruct layout");
FF_STATIC_ASSERT(offsetof(PlugInfoStruct, PluginUniqueID) == 8, "PlugInfoStruct layout");
FF_STATIC_ASSERT(offsetof(PlugInfoStruct, PluginName) == 12, "PlugInfoStruct layout");
FF_STATIC_ASSERT(sizeof(VideoInfoStruct) == 16, "VideoInfoStruct layout");
FF_STATIC_ASSERT(sizeof(SetParameterStruct) == 8, "SetParameterStruct layout");
FF_STATIC_ASSERT(sizeof(SetParameterPathStruct) == 16, "SetParameterPathStruct layout");
FF_STATIC_ASSERT(sizeof(PlugExtendedInfoStruct) == 40, "PlugExtendedInfoStruct layout");
FF_STATIC_ASSERT(sizeof(ProcessFrameCopyStruct) == 24, "ProcessFrameCopyStruct layout");
FF_STATIC_ASSERT(sizeof(FrameInfoStruct) == 16, "FrameInfoStruct layout");
FF_STATIC_ASSERT(sizeof(plugMainUnion) == 8, "plugMainUnion layout");

/* The one entry point a plugin library exports. */
typedef plugMainUnion (*FF_Main_FuncPtr)(uint32_t functionCode, uintptr_t argument,
                                         uintptr_t instanceID);

__attribute__((visibility("default"))) plugMainUnion plugMain(uint32_t functionCode,
                                                              uintptr_t argument,
                                                              uintptr_t instanceID);

/* Host-side reading of results. A plugin may fill only the low half, so codes are judged on
 * the low 32 bits. A pointer or instance identifier counts as null when it is 0 or its low
 * 32 bits are all ones; a zero low half alone is not null, since real 64-bit heap addresses
 * can have one. */
static inline uint32_t FF_ResultWord(plugMainUnion r) { return (uint32_t)(r.uvalue & 0xFFFFFFFFu); }
static inline int FF_ResultIsSuccess(plugMainUnion r) { return FF_ResultWord(r) == FF_SUCCESS; }
static inline int FF_ResultIsFail(plugMainUnion r) { return FF_ResultWord(r) == FF_FAIL; }
static inline float FF_ResultFloat(plugMainUnion r) { return r.fvalue; }
static inline uintptr_t FF_ResultInstance(plugMainUnion r)
{
    return (r.uvalue == 0 || FF_ResultWord(r) == FF_FAIL) ? 0 : r.uvalue;
}
static inline void* FF_ResultPointer(plugMainUnion r) { return (void*)FF_ResultInstance(r); }

#ifdef __cplusplus
}
#endif

#endif
