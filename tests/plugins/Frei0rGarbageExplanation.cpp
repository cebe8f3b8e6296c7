// A frei0r filter whose explanation points into no memory.
#include "Frei0rStub.h"

F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    StubInfo(info, 0);
    info->explanation = kUnmappedText;
}
F0R_EXPORT void f0r_get_param_info(f0r_param_info_t*, int) {}
