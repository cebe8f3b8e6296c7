/*
 * Keeps the batch jobs in order, numbers them and moves the whole list to and from the job file.
 * Read and Write wrap Serialize, which handles both directions, and turn its exceptions into an
 * error text and a false result. Loading fills a separate list and storing goes through a
 * temporary file, so a failure on either side leaves the earlier state standing.
 */
#include "document/JobList.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/AppFolders.h"
#include "platform/Archive.h"
#include "platform/StringTable.h"

namespace {

constexpr char JOB_MAGIC[4] = {'V', 'T', 'R', 'J'};

}  // namespace

int CJobList::Add(CJobInfo job)
{
    // Numbers start at 1 and are not reused while jobs remain: with jobs 1, 2 and 3, deleting 2
    // makes the next one 4.
    job.m_Number = ++m_LastJobNum;
    if (job.m_Name.empty()) job.m_Name = FormatStr(IDS_JOB_NAME, std::to_string(job.m_Number));
    m_Job.Add(std::move(job));
    return GetCount() - 1;
}

void CJobList::Delete(int index)
{
    m_Job.RemoveAt(index);
    if (m_Job.IsEmpty()) m_LastJobNum = 0;
}

void CJobList::Move(int from, int to)
{
    // The job is taken out before its slot is removed, and to counts in the shortened list: for A
    // B C D, Move(0, 2) gives B C A D.
    CJobInfo job = std::move(m_Job[static_cast<size_t>(from)]);
    m_Job.RemoveAt(from);
    m_Job.InsertAt(to, std::move(job));
}

void CJobList::SetStatusAll(int from, int to)
{
    for (CJobInfo& job : m_Job)
        if (job.m_Status == from) job.m_Status = to;
}

void CJobList::DeleteAll(int status)
{
    std::erase_if(m_Job, [status](const CJobInfo& job) { return job.m_Status == status; });
    if (m_Job.IsEmpty()) m_LastJobNum = 0;
}

int CJobList::FindWaiting() const
{
    for (int i = 0; i < GetCount(); i++)
        if ((*this)[i].m_Status == CJobInfo::JOB_WAITING) return i;
    return -1;
}

bool CJobList::Has(int status) const
{
    return std::any_of(m_Job.begin(), m_Job.end(), [status](const CJobInfo& job) { return job.m_Status == status; });
}

void CJobList::Serialize(CArchive& ar)
{
    char magic[4];
    // One buffer serves both directions: storing writes the magic from it and loading overwrites
    // it, so the comparison below can fail only on a load.
    std::copy(std::begin(JOB_MAGIC), std::end(JOB_MAGIC), magic);
    ar.Exchange(magic);
    if (!std::equal(std::begin(magic), std::end(magic), std::begin(JOB_MAGIC)))
        throw CArchiveException(CArchiveException::badIndex, "not a job list");
    int32_t version = VERSION;
    ar.Exchange(version);
    if (version > VERSION) throw CArchiveException(CArchiveException::badIndex, "job list of a later version");
    if (ar.IsStoring()) {
        ar.ExchangeObjects(m_Job, [&ar](CJobInfo& job) { job.Serialize(ar); });
        ar.Exchange(m_LastJobNum);
        return;
    }
    // Into a list of its own, so that a failure keeps this one; each job
    // takes bytes, so a false count runs out of data.
    CJobList loaded;
    ar.ExchangeObjects(loaded.m_Job, [&ar](CJobInfo& job) { job.Serialize(ar); });
    ar.Exchange(loaded.m_LastJobNum);
    // A job left in progress by a run that ended during its batch was not
    // finished; it must not stay undeletable.
    loaded.SetStatusAll(CJobInfo::JOB_IN_PROGRESS, CJobInfo::JOB_ABORTED);
    *this = std::move(loaded);
}

bool CJobList::Read(const std::string& path, std::string& error)
{
    try {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        CArchive ar(bytes.data(), bytes.size());
        Serialize(ar);
        return true;
    } catch (const CFileException& e) {
        error = e.what();
    } catch (const CArchiveException& e) {
        error = FormatStr(IDS_JOB_FILE_BAD, path) + " " + e.what() + ".";
    }
    return false;
}

bool CJobList::Write(const std::string& path, std::string& error)
{
    // The temporary file lies beside the target, so the rename stays within one folder, and the
    // process ID keeps two running programs from writing the same one.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    try {
        CArchive ar;
        // The list is serialized in memory first, so an archive error comes up before any file is
        // written.
        Serialize(ar);
        WriteFileBytes(temp, ar.GetBuffer().data(), ar.GetBuffer().size());
    } catch (const CFileException& e) {
        std::remove(temp.c_str());
        error = e.what();
        return false;
    } catch (const CArchiveException& e) {
        std::remove(temp.c_str());
        error = FormatStr(IDS_JOB_FILE_CANT_WRITE, path) + " " + e.what() + ".";
        return false;
    }
    std::error_code ec;
    // The rename puts the new file in place of the old in one step; until then the old one is
    // untouched.
    std::filesystem::rename(temp, path, ec);
    if (!ec) return true;
    std::remove(temp.c_str());
    error = FormatStr(IDS_JOB_FILE_CANT_WRITE, path) + " " + ec.message() + ".";
    return false;
}

std::string CJobList::GetAutoFilePath()
{
    const std::string folder = GetAppDataFolder();
    return folder.empty() ? std::string() : folder + "/" + AUTO_FILE;
}
