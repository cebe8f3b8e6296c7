#pragma once
// One batch job: a recording to make later, with everything it needs (the
// project, engine options, record settings, compressor and output file) and
// what became of it. Its archive form is part of the job file.
#include <cstdint>
#include <string>

#include "document/FFProject.h"
#include "engine/EngineOptions.h"
#include "record/RecordInfo.h"
#include "record/VideoComprState.h"

class CArchive;

class CJobInfo {
public:
    enum { VERSION = 2 };
    enum EStatus {
        JOB_WAITING,      // runs in the next batch
        JOB_POSTPONED,    // kept, skipped by batches
        JOB_IN_PROGRESS,  // the one a batch runs; at most one
        JOB_ABORTED,      // skipped or aborted by the user
        JOB_ERROR,        // failed; m_ErrorMsg says why
        JOB_DONE,         // recorded
        JOB_STATUSES
    };

    std::string m_OutPath;    // the file to write
    std::string m_Name;
    std::string m_Source;     // file name of the project document, no folder
    std::string m_Dest;       // file name of the output, no folder
    int64_t m_StartTime = 0;  // seconds since 1970 UTC, 0 for none
    int64_t m_EndTime = 0;
    int32_t m_Status = JOB_WAITING;
    int32_t m_Number = 0;     // given when added
    std::string m_ErrorMsg;
    CFFProject m_Project;
    CVideoComprState m_ComprState;
    CEngineOptions m_EngineOpts;
    CRecordInfo m_RecInfo;

    // "Waiting", "Postponed", ...; empty for a value out of range.
    static const char* GetStatusText(int status);

    // Throws CArchiveException: a later job version, compressor settings
    // version or a status out of range (badIndex), truncated data (endOfFile).
    void Serialize(CArchive& ar);

private:
    void SerializeComprState(CArchive& ar);
};
