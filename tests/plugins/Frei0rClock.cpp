// A frei0r filter (R, G, B, A, like most): passes its input on and writes the time it was
// given, in milliseconds, into green and alpha of the first pixel, which read the same in
// either pixel order.
#include <cmath>
#include <cstring>

extern "C" {
#include <frei0r.h>
}

#define F0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct CClock {
    size_t Pixels;
};
}  // namespace

F0R_EXPORT int f0r_init() { return 1; }
F0R_EXPORT void f0r_deinit() {}
F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "Clock";
    info->author = "Vantor tests";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = 0;
    info->explanation = "Shows the time it is given";
}
F0R_EXPORT void f0r_get_param_info(f0r_param_info_t*, int) {}
F0R_EXPORT f0r_instance_t f0r_construct(unsigned width, unsigned height)
{
    return new CClock{size_t(width) * height};
}
F0R_EXPORT void f0r_destruct(f0r_instance_t instance) { delete static_cast<CClock*>(instance); }
F0R_EXPORT void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}
F0R_EXPORT void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}
F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* in, uint32_t* out)
{
    std::memcpy(out, in, static_cast<CClock*>(instance)->Pixels * 4);
    const auto ms = static_cast<uint32_t>(std::lround(time * 1000));
    out[0] = (ms & 0xFFu) << 8 | (ms >> 8 & 0xFFu) << 24;
}
