#include "settings/OptionsInfo.h"

#include <algorithm>

#include "platform/Archive.h"
#include "settings/Persist.h"

namespace {
constexpr uint32_t SCHEMA = 1;
constexpr const char* S = CPersist::SETTINGS;

constexpr tagOPTIONS_INFO DEFAULT_OPTIONS = {
    1, 1, 1, 0,      // save changes warning, unlimited undo, check for updates
    100, 256, 25.0f, // undo levels, history size, view frequency
    1, {0, 0, 0},    // cache thumbnails
    96, 72,          // thumbnail size
    0, 1, 0, 1,      // monitor quality, lock frame rate, multimedia timer, run while loading
    4096,            // frame memory limit
};

void ReadBool(const char* value, uint8_t& b)
{
    b = CPersist::GetInt(S, value, b) != 0;
}
void ReadInt(const char* value, int32_t& n)
{
    n = CPersist::GetInt(S, value, n);
}
}  // namespace

COptionsInfo::COptionsInfo(CDefaultTag) : tagOPTIONS_INFO(DEFAULT_OPTIONS) {}

const COptionsInfo COptionsInfo::m_Defaults{CDefaultTag{}};

COptionsInfo::COptionsInfo() : COptionsInfo(m_Defaults) {}

bool COptionsInfo::operator==(const COptionsInfo& o) const
{
    return static_cast<const tagENGINE_OPTIONS&>(*this) == o && static_cast<const tagOPTIONS_INFO&>(*this) == o &&
           m_Reserved == o.m_Reserved;
}

void COptionsInfo::ReadSettings()
{
    // Engine page.
    ReadInt("FrameWidth", FrameWidth);
    ReadInt("FrameHeight", FrameHeight);
    FrameRate = CPersist::ReadFloat(S, "FrameRate", FrameRate);
    ReadInt("ColorDepth", ColorDepth);
    ReadInt("RandSeed", RandSeed);
    ReadInt("RandUseTime", RandUseTime);
    ReadInt("FrameTimeout", FrameTimeout);
    ReadBool("LockFrameRate", LockFrameRate);
    ReadBool("UseMMTimer", UseMMTimer);
    ReadBool("RunWhileLoading", RunWhileLoading);
    ReadInt("FrameMemoryLimit", FrameMemoryLimit);
    // View page.
    ReadBool("SaveChgsWarn", SaveChgsWarn);
    ReadBool("UndoUnlimited", UndoUnlimited);
    ReadInt("UndoLevels", UndoLevels);
    ReadInt("HistorySize", HistorySize);
    ViewFreq = CPersist::ReadFloat(S, "ViewFreq", ViewFreq);
    ReadBool("CacheThumbs", CacheThumbs);
    int32_t thumb[2];
    int size = sizeof thumb;
    if (CPersist::ReadBinary(S, "ThumbSize", thumb, size) && size == sizeof thumb) {
        ThumbWidth = thumb[0];
        ThumbHeight = thumb[1];
    }
    MonitorQuality = static_cast<uint8_t>(CPersist::GetInt(S, "MonitorQuality", MonitorQuality));
    ReadBool("CheckForUpdates", CheckForUpdates);
}

void COptionsInfo::WriteSettings() const
{
    CPersist::WriteInt(S, "FrameWidth", FrameWidth);
    CPersist::WriteInt(S, "FrameHeight", FrameHeight);
    CPersist::WriteFloat(S, "FrameRate", FrameRate);
    CPersist::WriteInt(S, "ColorDepth", ColorDepth);
    CPersist::WriteInt(S, "RandSeed", RandSeed);
    CPersist::WriteInt(S, "RandUseTime", RandUseTime);
    CPersist::WriteInt(S, "FrameTimeout", FrameTimeout);
    CPersist::WriteInt(S, "LockFrameRate", LockFrameRate);
    CPersist::WriteInt(S, "UseMMTimer", UseMMTimer);
    CPersist::WriteInt(S, "RunWhileLoading", RunWhileLoading);
    CPersist::WriteInt(S, "FrameMemoryLimit", FrameMemoryLimit);
    CPersist::WriteInt(S, "SaveChgsWarn", SaveChgsWarn);
    CPersist::WriteInt(S, "UndoUnlimited", UndoUnlimited);
    CPersist::WriteInt(S, "UndoLevels", UndoLevels);
    CPersist::WriteInt(S, "HistorySize", HistorySize);
    CPersist::WriteFloat(S, "ViewFreq", ViewFreq);
    CPersist::WriteInt(S, "CacheThumbs", CacheThumbs);
    const int32_t thumb[2] = {ThumbWidth, ThumbHeight};
    CPersist::WriteBinary(S, "ThumbSize", thumb, sizeof thumb);
    CPersist::WriteInt(S, "MonitorQuality", MonitorQuality);
    CPersist::WriteInt(S, "CheckForUpdates", CheckForUpdates);
}

void COptionsInfo::Serialize(CArchive& ar)
{
    CEngineOptions::Serialize(ar);
    tagOPTIONS_INFO& rec = *this;
    if (ar.IsStoring()) {
        ar << SCHEMA << uint32_t(sizeof rec);
        ar.Write(&rec, sizeof rec);
        ar << m_Reserved;
        return;
    }
    uint32_t schema, size;
    ar >> schema;
    if (schema > SCHEMA)
        throw CArchiveException(CArchiveException::badIndex, "options of a later version");
    ar >> size;
    const size_t n = std::min<size_t>(size, sizeof rec);
    ar.Read(&rec, n);
    ar.Skip(size - n);
    m_Reserved = ar.ReadString();
}
