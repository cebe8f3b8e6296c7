// The job file: a round trip keeps every field; damaged, oversized and newer
// files are refused with a message naming the file, and the list stays.
#include <fstream>
#include <iterator>

#include "JobFixture.h"
#include "platform/Archive.h"

namespace {

std::vector<uint8_t> Bytes(CJobList& list)
{
    CArchive ar;
    list.Serialize(ar);
    return ar.GetBuffer();
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void ExpectSame(const CJobInfo& a, const CJobInfo& b)
{
    EXPECT_EQ(a.m_OutPath, b.m_OutPath);
    EXPECT_EQ(a.m_Name, b.m_Name);
    EXPECT_EQ(a.m_Source, b.m_Source);
    EXPECT_EQ(a.m_Dest, b.m_Dest);
    EXPECT_EQ(a.m_StartTime, b.m_StartTime);
    EXPECT_EQ(a.m_EndTime, b.m_EndTime);
    EXPECT_EQ(a.m_Status, b.m_Status);
    EXPECT_EQ(a.m_Number, b.m_Number);
    EXPECT_EQ(a.m_ErrorMsg, b.m_ErrorMsg);
    // How the project file named its plugins is not part of the archive.
    CFFProject project = a.m_Project;
    project.m_PluginNames = b.m_Project.m_PluginNames;
    EXPECT_TRUE(project == b.m_Project);
    EXPECT_TRUE(a.m_ComprState == b.m_ComprState);
    EXPECT_TRUE(static_cast<const tagENGINE_OPTIONS&>(a.m_EngineOpts) == b.m_EngineOpts);
    EXPECT_TRUE(static_cast<const tagRECORD_INFO&>(a.m_RecInfo) == b.m_RecInfo);
}

}  // namespace

class JobListTest : public CJobFixture {};

TEST_F(JobListTest, RoundTripKeepsEveryField)
{
    CJobList list = ThreeJobs("rt");
    list[0].m_Status = CJobInfo::JOB_DONE;
    list[0].m_StartTime = 1700000000;
    list[0].m_EndTime = 1700000123;
    list[1].m_Status = CJobInfo::JOB_ERROR;
    list[1].m_ErrorMsg = "Missing files:\nsomewhere";
    list[2].m_ComprState.m_Parms.Quality = 42;
    list[2].m_ComprState.m_Data.Add('x');
    list[2].m_RecInfo.UseInpFrameRate = 0;
    list[2].m_EngineOpts.FrameRate = 12.5f;
    const std::string path = (m_Dir / "list.vtj").string();
    std::string error;
    ASSERT_TRUE(list.Write(path, error)) << error;

    CJobList back;
    ASSERT_TRUE(back.Read(path, error)) << error;
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.m_LastJobNum, 3);
    for (int i = 0; i < 3; i++) ExpectSame(back[i], list[i]);
    EXPECT_EQ(back[1].m_Name, "Job 2");
    // Byte for byte what was read, so that nothing is lost or added.
    const std::vector<uint8_t> file = ReadFileBytes(path);
    EXPECT_EQ(Bytes(back), file);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VTRJ");
}

TEST_F(JobListTest, BadFilesAreRefusedAndTheListStays)
{
    CJobList good = ThreeJobs("bad");
    const std::vector<uint8_t> bytes = Bytes(good);
    // Bytes from at on, length of them, give way to with.
    auto patched = [&bytes](size_t at, size_t length, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = bytes;
        b.erase(b.begin() + at, b.begin() + at + length);
        b.insert(b.begin() + at, with.begin(), with.end());
        return b;
    };
    // The first job's version follows the magic, the list version and the job count (2 bytes).
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Why;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2), "end of archive"},
        {"garbage", std::vector<uint8_t>(300, 0x5A), "not a job list"},
        {"empty", {}, "end of archive"},
        {"oversized count", patched(8, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), ""},
        {"newer list", patched(4, 4, {2, 0, 0, 0}), "later version"},
        {"newer job", patched(10, 4, {3, 0, 0, 0}), "later version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path path = m_Dir / "bad.vtj";
        WriteBytes(path, c.Bytes);
        CJobList list;
        list.Add(MakeJob("kept.avi", 5));
        std::string error;
        EXPECT_FALSE(list.Read(path.string(), error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.Why), std::string::npos) << error;
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list[0].m_Dest, "kept.avi");
        EXPECT_EQ(list.m_LastJobNum, 1);
    }
}

TEST_F(JobListTest, NumberingAndStatusesAfterLoad)
{
    CJobList list;
    list.Add(MakeJob("a.avi", 5));
    list.Add(MakeJob("b.avi", 5));
    list.Clear();  // the counter stays
    EXPECT_EQ(list[list.Add(MakeJob("c.avi", 5))].m_Name, "Job 3");
    list.Delete(0);  // the last one: numbering starts again
    EXPECT_EQ(list[list.Add(MakeJob("d.avi", 5))].m_Name, "Job 1");

    // A job left in progress by a run that ended mid-batch comes back aborted.
    list[0].m_Status = CJobInfo::JOB_IN_PROGRESS;
    const std::string path = (m_Dir / "crash.vtj").string();
    std::string error;
    ASSERT_TRUE(list.Write(path, error)) << error;
    CJobList back;
    ASSERT_TRUE(back.Read(path, error)) << error;
    EXPECT_EQ(back[0].m_Status, CJobInfo::JOB_ABORTED);
}
