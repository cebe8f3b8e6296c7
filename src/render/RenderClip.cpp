/*
 * Loads the project into the engine and then opens the optional clip, stopping at the first step
 * that fails.
 */
#include "render/RenderClip.h"

#include "platform/MessageHook.h"

bool SetRenderProject(CClipEngine& engine, const CFFProject& project, const CRenderArgs& args)
{
    // Set before the project, whose own video is played through this library.
    if (!args.m_ClipPlayer.empty()) engine.SetClipPlayerPath(args.m_ClipPlayer);
    if (!engine.SetProject(project)) return false;  // each failed plugin has reported itself
    if (args.m_Clip.empty()) return true;
    const int player = engine.FindClipPlayer();
    const char* clip = args.m_Clip.c_str();
    if (player >= 0 ? engine.SetClip(player, clip) : engine.OpenClipInSlot(0, clip, false)) return true;
    ShowMessage(engine.GetClipErrorText(args.m_Clip));
    return false;
}
