#pragma once
// vantor-render's metaplugin commands, so that exports can be scripted. Both
// report through the message hook and give the process's exit status.
#include "document/FFProject.h"
#include "render/RenderArgs.h"

// Writes the project (its plugin paths already found) as the metaplugin
// args.m_MetaplugExport. Without properties of its own the metaplugin is
// named after its file and gets the default ID and texts; the plugins travel
// inside it when every one says it is free, else it links them and says why.
int ExportMetaplugCommand(const CRenderArgs& args, CFFProject project);

// Reads the metaplugin args.m_MetaplugImport into the project file
// args.m_Project, unpacking its plugins and finding missing ones.
int ImportMetaplugCommand(const CRenderArgs& args);
