/*
 * Turns a project into a metaplugin and back. Export loads the project's plugins first, because
 * the embedding choice, the capabilities and the plugin type are read from the loaded libraries.
 * Import reads the project, settles its plugin paths and writes it out.
 */
#include "render/MetaplugCommand.h"

#include <filesystem>

#include "engine/EngineOptions.h"
#include "metaplugin/MetaplugExport.h"
#include "metaplugin/MetaplugImport.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {

enum { EXIT_FAILED = 1 };

// The properties a metaplugin gets when the project has none yet.
void SetDefaultProperties(CMetaplugInfo& info, const std::string& path)
{
    if (!info.m_Name.empty()) return;
    // "/tmp/glow.so" gives "glow"; longer names keep their first 16 bytes.
    info.m_Name = std::filesystem::path(path).stem().string().substr(0, 16);
    info.m_UniqueID = DEF_UNIQUE_ID;
    info.m_Description = DEF_DESCRIPTION;
    info.m_About = DEF_ABOUT;
}

}  // namespace

int ExportMetaplugCommand(const CRenderArgs& args, CFFProject project)
{
    CMetaplugLibs libs;
    // No engine runs here: a library that hangs gets the default frame time-out.
    if (!libs.Load(project, static_cast<uint32_t>(CEngineOptions::m_Defaults.FrameTimeout))) return EXIT_FAILED;
    // Part of this function's own copy of the project, so what is filled in here does not reach
    // the caller.
    CMetaplugInfo& info = project.m_MetaplugInfo;
    SetDefaultProperties(info, args.m_MetaplugExport);
    std::string nonFree;
    info.m_EmbedPlugins = libs.IsFreePluginSet(nonFree);
    if (!info.m_EmbedPlugins) ShowMessage(LoadStr(IDS_MP_NON_FREE) + nonFree.substr(1) + "\n(linked instead)");
    info.m_Caps = libs.GetCaps();
    info.m_PluginType = libs.HasFreeInput(project) ? 0 : 1;
    // Without a base library the export says so.
    return ExportMetaplugin(project, args.m_MetaplugExport, FindBaseMetaplugin({})) ? 0 : EXIT_FAILED;
}

int ImportMetaplugCommand(const CRenderArgs& args)
{
    CFFProject project;
    if (!ImportMetaplugin(project, args.m_MetaplugImport, true)) return EXIT_FAILED;
    ResolvePluginPaths(project);
    std::error_code ec;
    // A plugin still missing is reported but not fatal: the project is written all the same. With
    // ec, a path that can't be examined counts as missing instead of throwing.
    for (const CFFPlugInfo& slot : project.m_PlugInfo)
        if (!slot.m_Path.empty() && !std::filesystem::is_regular_file(slot.m_Path, ec))
            ShowMessage("plugin '" + slot.m_Path + "' not found; list its folder in METAVANTOR_PATH");
    return project.Write(args.m_Project) ? 0 : EXIT_FAILED;
}
