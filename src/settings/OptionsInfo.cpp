/*
 * Holds the default option values, moves the options record to and from the settings store,
 * compares two records and passes one through an archive. A new record starts as a copy of
 * m_Defaults, and ReadSettings then replaces it value by value, with what the record already holds
 * as the fallback. The settings keep m_KeepAspect and m_PluginVetting but not m_Reserved; the
 * archive does the reverse.
 */
#include "settings/OptionsInfo.h"

#include <cstdint>

#include "platform/Archive.h"
#include "settings/Persist.h"

namespace {
constexpr uint32_t SCHEMA = 1;
constexpr const char* S = CPersist::SETTINGS;

// Filled by position, padding included, so the order must follow the members of tagOPTIONS_INFO.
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
    // Any nonzero number counts as true and is stored as 1, so 2 in the settings reads as 1.
    b = CPersist::GetInt(S, value, b) != 0;
}
// A value outside the limits of its options page (a hand-edited file) keeps
// the present value: a frame rate of 0, say, would give no timer period.
void ReadInt(const char* value, int32_t& n, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX)
{
    const int32_t v = CPersist::GetInt(S, value, n);
    if (v >= lo && v <= hi) n = v;
}
void ReadFloat(const char* value, float& f, float lo, float hi)
{
    const float v = CPersist::ReadFloat(S, value, f);
    // A NaN fails both comparisons, so it too leaves the present value.
    if (v >= lo && v <= hi) f = v;
}
}  // namespace

COptionsInfo::COptionsInfo(CDefaultTag) : tagOPTIONS_INFO(DEFAULT_OPTIONS) {}

// Built through the tag constructor because the default constructor copies this very object.
const COptionsInfo COptionsInfo::m_Defaults{CDefaultTag{}};

COptionsInfo::COptionsInfo() : COptionsInfo(m_Defaults) {}

bool COptionsInfo::operator==(const COptionsInfo& o) const
{
    // The casts pick the comparison of each base; without them the call would come back to this
    // operator and never end. The named padding bytes are compared too.
    return static_cast<const tagENGINE_OPTIONS&>(*this) == o && static_cast<const tagOPTIONS_INFO&>(*this) == o &&
           m_Reserved == o.m_Reserved && m_KeepAspect == o.m_KeepAspect && m_PluginVetting == o.m_PluginVetting;
}

void COptionsInfo::ReadSettings()
{
    // Engine page.
    ReadInt("FrameWidth", FrameWidth, 1);
    ReadInt("FrameHeight", FrameHeight, 1);
    ReadFloat("FrameRate", FrameRate, 0.4f, 1000.0f);
    // Goes through a local because the valid depths are a set, not a range: 20 lies between 16 and
    // 32 but must leave ColorDepth alone.
    int32_t depth = ColorDepth;
    ReadInt("ColorDepth", depth);
    if (depth == 16 || depth == 24 || depth == 32) ColorDepth = depth;
    ReadInt("RandSeed", RandSeed);
    ReadInt("RandUseTime", RandUseTime);
    ReadInt("FrameTimeout", FrameTimeout, 1000, 3600000);
    ReadBool("LockFrameRate", LockFrameRate);
    ReadBool("UseMMTimer", UseMMTimer);
    ReadBool("RunWhileLoading", RunWhileLoading);
    ReadInt("FrameMemoryLimit", FrameMemoryLimit, 1, 4096);
    // View page.
    ReadBool("SaveChgsWarn", SaveChgsWarn);
    ReadBool("UndoUnlimited", UndoUnlimited);
    ReadInt("UndoLevels", UndoLevels, 0);
    ReadInt("HistorySize", HistorySize, 0, 10000000);
    ReadFloat("ViewFreq", ViewFreq, 1.0f, 100.0f);
    ReadBool("CacheThumbs", CacheThumbs);
    int32_t thumb[2];
    int size = sizeof thumb;
    // Both sides change together or not at all: size comes back as the bytes read, so a 4-byte
    // value fails the test for 8.
    if (CPersist::ReadBinary(S, "ThumbSize", thumb, size) && size == sizeof thumb) {
        ThumbWidth = thumb[0];
        ThumbHeight = thumb[1];
    }
    MonitorQuality = static_cast<uint8_t>(CPersist::GetInt(S, "MonitorQuality", MonitorQuality));
    ReadBool("CheckForUpdates", CheckForUpdates);
    m_KeepAspect = CPersist::GetInt(S, "KeepAspect", m_KeepAspect) != 0;
    m_PluginVetting = CPersist::GetInt(S, "PluginVetting", m_PluginVetting) != 0;
}

void COptionsInfo::WriteSettings() const
{
    // Names and value types must match those in ReadSettings. Nothing is checked here; a
    // FrameTimeout of 500 would be written, then ignored by the next read.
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
    CPersist::WriteInt(S, "KeepAspect", m_KeepAspect);
    CPersist::WriteInt(S, "PluginVetting", m_PluginVetting);
}

void COptionsInfo::Serialize(CArchive& ar)
{
    // The qualified name calls the base version; a plain virtual call would recurse.
    CEngineOptions::Serialize(ar);
    // Narrows to the 36-byte block, so that address and size cover neither the engine part nor the
    // strings and flags after it.
    tagOPTIONS_INFO& rec = *this;
    ar.ExchangeSchemaRecord(&rec, sizeof rec, SCHEMA, "options");
    ar.Exchange(m_Reserved);
}
