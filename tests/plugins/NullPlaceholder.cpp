// The "Null" placeholder source: unique ID "NULL", name "Null"; a project's video clip replaces
// it in slot 0. It leaves the frame as it is.

#include "TestPluginKit.h"

namespace {

constexpr PluginKit::CPluginDesc kPlugin = PluginKit::MakeDesc(
    "NULL", "Null", FF_SOURCE, TestPluginKit::kAllDepthCaps, PluginKit::Create<TestPluginKit::CPassThrough>);

} // namespace

plugMainUnion plugMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID)
{
    return PluginKit::Dispatch(kPlugin, functionCode, argument, instanceID);
}
