/*
 * Opens video clips by loading a clip player plugin into a slot and giving it the clip's path.
 * OpenClipInSlot checks the file, loads or inserts the player, then calls SetClip, and takes the
 * player out again if that fails. A failing step leaves its reason in m_ClipError, which
 * GetClipErrorText turns into a message, so the text must be fetched before the next attempt
 * resets it.
 */
#include "control/ClipEngine.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>

#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "record/Clipforge.h"

namespace {

const char kClipPlayerFile[] = "Reelix.so";
const char kPlaceholderName[] = "Null";
// Packed with the first character in the low byte: 0x4C4C554E.
constexpr uint32_t kPlaceholderID = 'N' | 'U' << 8 | 'L' << 16 | 'L' << 24;

}  // namespace

CClipEngine::CClipEngine(CRenderer* renderer) : CMidiEngine(renderer), m_ClipPlayerPath(GetDefaultClipPlayerPath()) {}

std::string CClipEngine::GetDefaultClipPlayerPath()
{
    return (std::filesystem::path(VANTOR_PLUGIN_DIR) / kClipPlayerFile).string();
}

// A missing file is told apart from one the player cannot read, and the
// player is not made for nothing.
bool CClipEngine::CheckClipFile(const char* clip)
{
    // With the error code the check returns false instead of throwing. Opening the file as well
    // finds one that exists but cannot be read. A null clip passes, as it asks for an empty
    // player.
    std::error_code ec;
    if (!clip || std::filesystem::is_regular_file(clip, ec)) {
        if (FILE* fp = clip ? std::fopen(clip, "rb") : nullptr) {
            std::fclose(fp);
            return true;
        }
        if (!clip) return true;
    }
    m_ClipError = CLIP_ERR_MISSING;
    return false;
}

bool CClipEngine::OpenClipInSlot(int slot, const char* clip, bool replace)
{
    m_ClipError = CLIP_OK;
    if (!CheckClipFile(clip)) return false;
    CBatchScope batch(*this);
    SetClipFollows(clip != nullptr);
    const bool ok = replace ? LoadPlugin(slot, m_ClipPlayerPath) : InsertPlugin(slot, m_ClipPlayerPath);
    // Dropped before the result is tested, so a failed load does not leave it set.
    SetClipFollows(false);
    if (!ok) {
        m_ClipError = CLIP_ERR_PLAYER;
        return false;
    }
    if (!clip || SetClip(slot, clip)) return true;
    if (replace)
        UnloadPlugin(slot);
    else
        DeletePlugin(slot);
    return false;
}

bool CClipEngine::SetClip(int slot, const char* clip)
{
    m_ClipError = CLIP_OK;
    if (!CheckClipFile(clip)) return false;
    CFFPluginEx* stage = GetStage(slot);
    if (!stage || !stage->IsClipPlayer()) {
        m_ClipError = CLIP_ERR_PLAYER;
        return false;
    }
    if (stage->SetClipPath(clip)) return true;
    m_ClipError = CLIP_ERR_UNREADABLE;
    return false;
}

std::string CClipEngine::GetClipErrorText(const std::string& path) const
{
    const std::string text = FormatStr(IDS_CANT_OPEN_CLIP, path);
    switch (m_ClipError) {
    case CLIP_ERR_MISSING:
        return text + LoadStr(IDS_CLIP_MISSING);
    case CLIP_ERR_PLAYER:
        return text + FormatStr(IDS_CLIP_NO_PLAYER, m_ClipPlayerPath);
    default:
        // FFmpeg reads MPEG files itself; only AviSynth scripts need AviSynth.
        if (!strcasecmp(std::filesystem::path(path).extension().c_str(), ".avs"))
            return text + LoadStr(IDS_CLIP_NEEDS_AVISYNTH);
        return text + LoadStr(IDS_CLIP_UNREADABLE);
    }
}

bool CClipEngine::IsClipPlayer(int slot) const
{
    const CFFPluginEx* stage = GetStage(slot);
    return stage && stage->IsClipPlayer();
}

int CClipEngine::FindClipPlayer() const
{
    for (const CPlugin* p : GetRunList())
        if (static_cast<const CFFPluginEx*>(p)->IsClipPlayer()) return p->GetSlotIdx();
    return -1;
}

bool CClipEngine::SetProject(const CFFProject& project)
{
    CBatchScope batch(*this);
    if (!CMidiEngine::SetProject(project)) return false;
    if (project.m_VideoPath.empty()) return true;
    // Read before the player goes in and set again afterwards, so that the selection stays on the
    // same stage: after an insertion slot 2 becomes 3, while a negative value is kept.
    int sel = m_CurSel;
    const CFFPluginEx* first = GetStage(0);
    const char* clip = project.m_VideoPath.c_str();
    bool opened;
    if (first && first->GetUniqueID() == kPlaceholderID && first->GetName() == kPlaceholderName) {
        opened = OpenClipInSlot(0, clip, true);
    } else {
        opened = OpenClipInSlot(0, clip, false);
        if (opened && sel >= 0) sel++;  // it moved down one slot
    }
    SetCurSel(sel);
    if (!opened) ShowMessage(GetClipErrorText(project.m_VideoPath));
    return true;
}

bool CClipEngine::GetClipProperties(const std::string& path, std::string& text)
{
    tagCLIPFORGE_CLIP_INFO info;
    if (!ClipforgeReadClipInfo(path.c_str(), info)) return false;
    const std::string name = std::filesystem::path(path).filename().string();
    // 250 frames at 25 a second give 10; a rate of 0 gives 0 rather than a division by it.
    const double length = info.FrameRate > 0 ? info.Frames / info.FrameRate : 0;
    char buf[1024];
    // The arguments must match the string's format in order and type. A text longer than the
    // buffer is cut.
    std::snprintf(buf, sizeof buf, LoadStr(IDS_CLIP_PROPERTIES), name.c_str(), info.Width, info.Height, length,
                  static_cast<int>(info.Frames), info.FrameRate, info.BitCount, info.Handler);
    text = buf;
    return true;
}
