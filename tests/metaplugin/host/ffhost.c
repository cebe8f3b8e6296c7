/* A minimal FreeFrame 1.0 host in plain C that links nothing of Vantor: it
 * loads plugin libraries with dlopen and drives them as other hosts do.
 *
 * Usage: ffhost [-n FRAMES] PLUGIN.so [PLUGIN.so...]
 * Twice over, it loads and initialises every plugin, instantiates them side
 * by side at 320x240 and at 640x480 in 32-bit video, processes frames through
 * each in turn with guard bytes around every buffer, moves each parameter,
 * deinstantiates, deinitialises and unloads. It prints one line per plugin,
 * round and size with a checksum of the last frame and how many of its bytes
 * are not zero, and exits non-zero after the first failure. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    GET_INFO = 0, INITIALISE = 1, DEINITIALISE = 2, PROCESS_FRAME = 3, GET_NUM_PARAMETERS = 4,
    GET_PARAMETER_NAME = 5, SET_PARAMETER = 8, GET_PARAMETER = 9, GET_PLUGIN_CAPS = 10, INSTANTIATE = 11,
    DEINSTANTIATE = 12,
};
#define FAIL_WORD 0xFFFFFFFFu
#define GUARD 256
#define MAX_PLUGINS 4

typedef uint64_t (*MainFunc)(uint32_t code, uintptr_t arg, uintptr_t instance);

typedef struct { uint32_t major, minor; char id[4]; char name[16]; uint32_t type; } Info;
typedef struct { uint32_t width, height, depth, orientation; } Video;
typedef struct { uint32_t index; float value; } SetParam;

typedef struct {
    const char* path;
    void* lib;
    MainFunc main;
    char name[17];
    uint32_t type;
    uintptr_t instance;
    uint8_t* block; /* guard, frame, guard */
} Plugin;

static int Fail(const Plugin* p, const char* what)
{
    fprintf(stderr, "ffhost: %s: %s\n", p->path, what);
    return 0;
}

static uint32_t Word(uint64_t r) { return (uint32_t)(r & 0xFFFFFFFFu); }

static int IsNull(uint64_t r) { return r == 0 || Word(r) == FAIL_WORD; }

static int Load(Plugin* p)
{
    p->lib = dlopen(p->path, RTLD_NOW | RTLD_LOCAL);
    if (!p->lib) return Fail(p, dlerror());
    p->main = (MainFunc)dlsym(p->lib, "plugMain");
    if (!p->main) return Fail(p, "no plugMain");
    uint64_t r = p->main(GET_INFO, 0, 0);
    if (IsNull(r)) return Fail(p, "getInfo failed");
    const Info* info = (const Info*)(uintptr_t)r;
    memcpy(p->name, info->name, 16);
    p->name[16] = 0;
    for (int i = 15; i >= 0 && p->name[i] == ' '; i--) p->name[i] = 0;
    p->type = info->type;
    if (Word(p->main(INITIALISE, 0, 0)) != 0) return Fail(p, "initialise failed");
    if (Word(p->main(GET_PLUGIN_CAPS, 2, 0)) != 1) return Fail(p, "no 32-bit video");
    return 1;
}

static int Unload(Plugin* p)
{
    if (Word(p->main(DEINITIALISE, 0, 0)) != 0) return Fail(p, "deinitialise failed");
    if (dlclose(p->lib) != 0) return Fail(p, "dlclose failed");
    p->lib = NULL;
    return 1;
}

static int Instantiate(Plugin* p, uint32_t w, uint32_t h)
{
    Video v = {w, h, 2, 1};
    uint64_t r = p->main(INSTANTIATE, (uintptr_t)&v, 0);
    if (IsNull(r)) return Fail(p, "instantiate failed");
    p->instance = (uintptr_t)r;
    p->block = malloc((size_t)w * h * 4 + 2 * GUARD);
    if (!p->block) return Fail(p, "out of memory");
    memset(p->block, 0xA5, (size_t)w * h * 4 + 2 * GUARD);
    return 1;
}

static int GuardsIntact(const Plugin* p, size_t bytes)
{
    for (size_t i = 0; i < GUARD; i++)
        if (p->block[i] != 0xA5 || p->block[GUARD + bytes + i] != 0xA5) return 0;
    return 1;
}

/* An effect gets a fresh gradient every frame; a source draws over what it got. */
static void FillInput(uint8_t* frame, uint32_t w, uint32_t h, int n)
{
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t* px = frame + ((size_t)y * w + x) * 4;
            px[0] = (uint8_t)(x + n), px[1] = (uint8_t)y, px[2] = (uint8_t)(x ^ y), px[3] = 0xFF;
        }
}

static int MoveParameters(Plugin* p)
{
    uint32_t n = Word(p->main(GET_NUM_PARAMETERS, 0, 0));
    for (uint32_t i = 0; i < n; i++) {
        if (IsNull(p->main(GET_PARAMETER_NAME, i, 0))) return Fail(p, "no parameter name");
        SetParam set = {i, 0.5f};
        if (Word(p->main(SET_PARAMETER, (uintptr_t)&set, p->instance)) != 0) return Fail(p, "setParameter failed");
        uint64_t r = p->main(GET_PARAMETER, i, p->instance);
        float v;
        uint32_t bits = Word(r);
        memcpy(&v, &bits, 4);
        if (v != 0.5f) return Fail(p, "getParameter does not give the value set");
    }
    return 1;
}

static int RunSize(Plugin* plugins, int count, uint32_t w, uint32_t h, int frames, int round)
{
    const size_t bytes = (size_t)w * h * 4;
    for (int i = 0; i < count; i++)
        if (!Instantiate(&plugins[i], w, h) || !MoveParameters(&plugins[i])) return 0;
    for (int f = 0; f < frames; f++) {
        for (int i = 0; i < count; i++) {
            Plugin* p = &plugins[i];
            uint8_t* frame = p->block + GUARD;
            if (p->type == 0) FillInput(frame, w, h, f);
            if (Word(p->main(PROCESS_FRAME, (uintptr_t)frame, p->instance)) != 0) return Fail(p, "processFrame failed");
            if (!GuardsIntact(p, bytes)) return Fail(p, "wrote outside the frame");
        }
    }
    for (int i = 0; i < count; i++) {
        Plugin* p = &plugins[i];
        uint32_t hash = 2166136261u;
        size_t lit = 0;
        for (size_t b = 0; b < bytes; b++) {
            hash = (hash ^ p->block[GUARD + b]) * 16777619u;
            lit += p->block[GUARD + b] != 0;
        }
        printf("%s round=%d size=%ux%u frames=%d crc=%08x lit=%zu\n", p->name, round, w, h, frames, hash, lit);
        if (Word(p->main(DEINSTANTIATE, 0, p->instance)) != 0) return Fail(p, "deinstantiate failed");
        free(p->block);
        p->block = NULL;
    }
    return 1;
}

int main(int argc, char** argv)
{
    int frames = 10, count = 0;
    Plugin plugins[MAX_PLUGINS];
    memset(plugins, 0, sizeof plugins);
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            frames = atoi(argv[++i]);
        else if (count < MAX_PLUGINS)
            plugins[count++].path = argv[i];
    }
    if (count == 0 || frames < 1) {
        fprintf(stderr, "usage: ffhost [-n FRAMES] PLUGIN.so [PLUGIN.so...]\n");
        return 2;
    }
    static const uint32_t sizes[2][2] = {{320, 240}, {640, 480}};
    for (int round = 1; round <= 2; round++) {
        for (int i = 0; i < count; i++)
            if (!Load(&plugins[i])) return 1;
        for (int s = 0; s < 2; s++)
            if (!RunSize(plugins, count, sizes[s][0], sizes[s][1], frames, round)) return 1;
        for (int i = 0; i < count; i++)
            if (!Unload(&plugins[i])) return 1;
    }
    fflush(stdout);
    return 0;
}
