#pragma once
// The engine layer that plays video clips. A clip plays in a clip player, a
// FreeFrame source plugin loaded into a slot like any other, which takes
// the clip's path through its private parameter. A clip that cannot be
// opened leaves no trace: the player made for it goes again. The clip
// player library is "ClipPlayerPath", by default the program's "Reelix.so"
// beside its other plugins. User-interface thread only.
#include <string>

#include "control/MidiEngine.h"

class CClipEngine : public CMidiEngine {
public:
    // Why the last OpenClipInSlot failed.
    enum {
        CLIP_OK,
        CLIP_ERR_MISSING,     // the file does not exist or cannot be read
        CLIP_ERR_PLAYER,      // the clip player library did not load (its error was shown)
        CLIP_ERR_UNREADABLE,  // the player refused the file
    };

    explicit CClipEngine(CRenderer* renderer);

    static std::string GetDefaultClipPlayerPath();
    const std::string& GetClipPlayerPath() const { return m_ClipPlayerPath; }
    void SetClipPlayerPath(const std::string& path) { m_ClipPlayerPath = path; }

    // A clip player into slot, replacing its stage or inserted before it,
    // with the clip (none: an empty player). False, with the slot as it
    // was, when the player or the clip would not open.
    bool OpenClipInSlot(int slot, const char* clip, bool replace);
    // Gives a slot's clip player another clip; false (the old clip stays)
    // when the player refuses it.
    bool SetClip(int slot, const char* clip);
    // The slot of the first clip player in run order, or -1.
    int FindClipPlayer() const;
    bool IsClipPlayer(int slot) const;
    int GetClipError() const { return m_ClipError; }
    // The message for the clip that just failed to open, with the reason.
    std::string GetClipErrorText(const std::string& path) const;

    // Also opens the project's video clip into slot 0: in place of the
    // "Null" placeholder plugin there, else inserted before it. The project
    // is loaded even when its clip does not open, which is then reported.
    bool SetProject(const CFFProject& project);

    // The properties text of a clip, or false when it cannot be read.
    static bool GetClipProperties(const std::string& path, std::string& text);

protected:
    bool CheckClipFile(const char* clip);

    std::string m_ClipPlayerPath;
    int m_ClipError = CLIP_OK;
};
