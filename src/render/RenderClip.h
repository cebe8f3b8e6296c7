#pragma once
// The project and vantor-render's clip options: the clip player library
// named by --clip-player plays the project's own video and the --clip clip,
// which goes into the project's first clip player, or into a new one
// inserted at slot 0. False after the reason was reported.
#include "control/ClipEngine.h"
#include "document/FFProject.h"
#include "render/RenderArgs.h"

bool SetRenderProject(CClipEngine& engine, const CFFProject& project, const CRenderArgs& args);
