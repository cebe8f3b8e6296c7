#pragma once
// The main window's File > Metaplugin commands: export the project as a
// metaplugin, import one as the project, and edit the metaplugin
// properties that travel with the project.
class CMainFrame;

namespace MetaplugCommands {

void Export(CMainFrame& frame);
void Import(CMainFrame& frame);
void Properties(CMainFrame& frame);

}  // namespace MetaplugCommands
