// Batches run unattended: a job whose plugin is missing ends with an error
// naming it and the others are recorded; vantor-render --jobs does the same
// from a job file; a writer slower than the engine loses no frame.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "JobFixture.h"
#include "Probe.h"
#include "batch/HeadlessBatch.h"
#include "platform/MessageHook.h"

namespace {

struct CRun {
    int Status;
    std::string Out, Err;
};

CRun RunRender(const std::string& args, const std::filesystem::path& dir)
{
    const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string cmd = std::string("'") + VANTOR_RENDER_EXE + "' " + args + " >'" + out.string() + "' 2>'" +
                            err.string() + "'";
    const int r = std::system(cmd.c_str());
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(r) ? WEXITSTATUS(r) : -1, read(out), read(err)};
}

}  // namespace

class BatchTest : public CJobFixture {
protected:
    void ExpectRecorded(const std::string& file, long frames)
    {
        const tagPROBE p = Probe((m_Dir / file).string());
        EXPECT_EQ(p.Codec, "mjpeg") << file;
        EXPECT_EQ(p.Width, 320) << file;
        EXPECT_EQ(p.Height, 240) << file;
        EXPECT_EQ(p.Frames, frames) << file;
    }
};

TEST_F(BatchTest, MissingPluginFailsItsJobAndTheOthersRecord)
{
    // Nothing may reach a message box: the batch takes every message.
    int shown = 0;
    SetMessageHook([&shown](const std::string&) { shown++; });
    CJobList list = ThreeJobs("w");
    std::vector<int> ended;
    CHeadlessBatch batch;
    EXPECT_FALSE(batch.Run(list, [&ended](const CJobInfo& job) { ended.push_back(job.m_Number); }));
    SetMessageHook({});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(list[0].m_Status, CJobInfo::JOB_DONE) << list[0].m_ErrorMsg;
    EXPECT_EQ(list[1].m_Status, CJobInfo::JOB_ERROR);
    EXPECT_EQ(list[1].m_ErrorMsg.rfind("Missing files:", 0), 0u) << list[1].m_ErrorMsg;
    EXPECT_NE(list[1].m_ErrorMsg.find("NoSuchBlur.so"), std::string::npos) << list[1].m_ErrorMsg;
    EXPECT_EQ(list[2].m_Status, CJobInfo::JOB_DONE) << list[2].m_ErrorMsg;
    for (const CJobInfo& job : list.m_Job) {
        EXPECT_NE(job.m_StartTime, 0);
        EXPECT_GE(job.m_EndTime, job.m_StartTime);
    }
    ExpectRecorded("w1.avi", 20);
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "w2.avi"));
    ExpectRecorded("w3.avi", 15);
}

TEST_F(BatchTest, RenderJobsGivesTheSameFilesAndFails)
{
    CJobList list = ThreeJobs("r");
    list.Add(MakeJob("postponed.avi", 5));
    list[3].m_Status = CJobInfo::JOB_POSTPONED;
    const std::string path = (m_Dir / "jobs.vtj").string();
    std::string error;
    ASSERT_TRUE(list.Write(path, error)) << error;

    const CRun run = RunRender("--jobs '" + path + "'", m_Dir);
    EXPECT_EQ(run.Status, 1) << run.Err;
    ExpectRecorded("r1.avi", 20);
    ExpectRecorded("r3.avi", 15);
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "r2.avi"));
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "postponed.avi"));
    // One line per job that ran, in order.
    std::istringstream out(run.Out);
    std::string line[4];
    for (std::string& l : line) std::getline(out, l);
    EXPECT_EQ(line[0].rfind("Job 1 'Job 1': Done", 0), 0u) << run.Out;
    EXPECT_EQ(line[1].rfind("Job 2 'Job 2': Error: Missing files:", 0), 0u) << run.Out;
    EXPECT_NE(line[1].find("NoSuchBlur.so"), std::string::npos) << run.Out;
    EXPECT_EQ(line[2].rfind("Job 3 'Job 3': Done", 0), 0u) << run.Out;
    EXPECT_TRUE(line[3].empty()) << run.Out;

    // A damaged list runs nothing and says why.
    std::ofstream(m_Dir / "broken.vtj") << "VTRJ";
    const CRun broken = RunRender("--jobs '" + (m_Dir / "broken.vtj").string() + "'", m_Dir);
    EXPECT_EQ(broken.Status, 1);
    EXPECT_NE(broken.Err.find("broken.vtj"), std::string::npos) << broken.Err;
}

TEST_F(BatchTest, SlowWriterLosesNoFrame)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "instrumented, lossless 1080p encoding outlasts the test's time";
#endif
    // Lossless 1080p keeps the writer busy for longer than a frame lasts:
    // the recorder holds the chain back instead of dropping frames.
    CJobList list;
    CJobInfo job = MakeJob("hd.avi", 10, "ffv1", 1920, 1080);
    job.m_EngineOpts.FrameTimeout = 120000;  // a slow build must not count as a stall
    list.Add(job);
    CHeadlessBatch batch;
    ASSERT_TRUE(batch.Run(list)) << list[0].m_ErrorMsg;
    EXPECT_EQ(list[0].m_Status, CJobInfo::JOB_DONE);
    const tagPROBE p = Probe((m_Dir / "hd.avi").string());
    EXPECT_EQ(p.Codec, "ffv1");
    EXPECT_EQ(p.Width, 1920);
    EXPECT_EQ(p.Frames, 10);
}
