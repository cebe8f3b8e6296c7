/*
 * Stores or loads one batch job through the same calls in either direction, so their order is the
 * byte layout, and looks up the display text of a status.
 */
#include "document/JobInfo.h"

#include "platform/Archive.h"
#include "platform/StringTable.h"

const char* CJobInfo::GetStatusText(int status)
{
    // The status strings are taken as consecutive IDs in enum order: JOB_ERROR is 4, so its text
    // is IDS_JOB_STATUS_WAITING + 4.
    return status >= 0 && status < JOB_STATUSES ? LoadStr(IDS_JOB_STATUS_WAITING + status) : "";
}

void CJobInfo::Serialize(CArchive& ar)
{
    int32_t version = VERSION;
    ar.Exchange(version);
    if (version > VERSION) throw CArchiveException(CArchiveException::badIndex, "job of a later version");
    ar.Exchange(m_OutPath);
    ar.Exchange(m_Name);
    ar.Exchange(m_Source);
    ar.Exchange(m_Dest);
    ar.Exchange(m_StartTime);
    ar.Exchange(m_EndTime);
    ar.Exchange(m_Status);
    ar.Exchange(m_Number);
    // Checked when storing too, so a job with a bad status is refused in both directions.
    if (m_Status < 0 || m_Status >= JOB_STATUSES)
        throw CArchiveException(CArchiveException::badIndex, "job status out of range");
    ar.Exchange(m_ErrorMsg);
    m_Project.Serialize(ar);
    SerializeComprState(ar);
    m_EngineOpts.Serialize(ar);
    m_RecInfo.Serialize(ar);
}

// The same bytes as the state's own form in "ComprState.dat".
void CJobInfo::SerializeComprState(CArchive& ar)
{
    CVideoComprState& s = m_ComprState;
    ar.Exchange(s.m_Name);
    ar.Exchange(s.m_Parms);
    ar.Exchange(s.m_Data);
    if (ar.IsLoading() && (s.m_Parms.Version < 1 || s.m_Parms.Version > CVideoComprState::PARMS_VERSION))
        throw CArchiveException(CArchiveException::badIndex, "compressor settings of a later version");
}
