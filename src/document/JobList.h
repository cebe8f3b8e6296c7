#pragma once
// The batch jobs in display order and the number given to the last job
// added, with the job file (.vtj): "VTRJ", int32 version 1, the jobs (a
// count, then each job), int32 last job number. The job control window keeps
// its list in the automatic job file of the application data folder.
#include <cstdint>
#include <string>

#include "document/JobInfo.h"
#include "platform/ArrayEx.h"

class CArchive;

class CJobList {
public:
    enum { VERSION = 1 };
    static constexpr const char* AUTO_FILE = "Vantor2.vtj";

    CArrayEx<CJobInfo> m_Job;
    int32_t m_LastJobNum = 0;

    int GetCount() const { return m_Job.GetSize(); }
    CJobInfo& operator[](int i) { return m_Job[static_cast<size_t>(i)]; }
    const CJobInfo& operator[](int i) const { return m_Job[static_cast<size_t>(i)]; }

    // Gives the job the next number, names an unnamed one "Job <number>"
    // and appends it; returns its index.
    int Add(CJobInfo job);
    // Deleting the last job restarts the numbering; clearing does not.
    void Delete(int index);
    void Clear() { m_Job.RemoveAll(); }
    // Takes the job out and puts it in at to (an index of the list without it).
    void Move(int from, int to);
    // Every job of status from gets status to.
    void SetStatusAll(int from, int to);
    void DeleteAll(int status);
    // The first waiting job in list order, or -1.
    int FindWaiting() const;
    bool Has(int status) const;

    // Throws CArchiveException (wrong magic, later version, bad job,
    // truncated data); a failed load leaves the list as it was.
    void Serialize(CArchive& ar);
    // The job file. On failure error says why (naming the file) and the list
    // is unchanged. Writing replaces the file only once the new one is whole.
    bool Read(const std::string& path, std::string& error);
    bool Write(const std::string& path, std::string& error);

    // The automatic job file in the application data folder; empty when the
    // folder is unknown.
    static std::string GetAutoFilePath();
};
