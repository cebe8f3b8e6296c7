// A frei0r filter whose second parameter's name points into no memory.
#include "Frei0rStub.h"

F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    StubInfo(info, 2);
}
F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    info->name = index == 1 ? kUnmappedText : "Amount";
    info->type = F0R_PARAM_DOUBLE;
    info->explanation = "";
}
