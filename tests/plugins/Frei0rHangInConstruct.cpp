// A frei0r filter that never returns from f0r_construct, the first time being when the host
// reads its parameters' defaults at initialise.
#define FREI0R_STUB_OWN_CONSTRUCT
#include "Frei0rStub.h"

#include <unistd.h>

F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    StubInfo(info, 0);
}
F0R_EXPORT void f0r_get_param_info(f0r_param_info_t*, int) {}
F0R_EXPORT f0r_instance_t f0r_construct(unsigned, unsigned)
{
    for (;;) pause();
}
