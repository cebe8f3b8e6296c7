#pragma once
// A frei0r filter that does nothing, for the test plugins that differ only in what their
// f0r_get_plugin_info and f0r_get_param_info hand over: each defines those two, and
// f0r_construct too when it defines FREI0R_STUB_OWN_CONSTRUCT.
#include <cstdint>

extern "C" {
#include <frei0r.h>
}

#define F0R_EXPORT extern "C" __attribute__((visibility("default")))

// An address no process has mapped.
inline const char* const kUnmappedText = reinterpret_cast<const char*>(uintptr_t{8});

// Plugin info that is valid as it stands, with params parameters.
inline void StubInfo(f0r_plugin_info_t* info, int params)
{
    info->name = "Stub";
    info->author = "Vantor tests";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = params;
    info->explanation = "Does nothing";
}

F0R_EXPORT int f0r_init()
{
    return 1;
}
F0R_EXPORT void f0r_deinit() {}
#ifndef FREI0R_STUB_OWN_CONSTRUCT
F0R_EXPORT f0r_instance_t f0r_construct(unsigned, unsigned)
{
    return reinterpret_cast<f0r_instance_t>(1);
}
#endif
F0R_EXPORT void f0r_destruct(f0r_instance_t) {}
F0R_EXPORT void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}
F0R_EXPORT void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}
F0R_EXPORT void f0r_update(f0r_instance_t, double, const uint32_t*, uint32_t*) {}
