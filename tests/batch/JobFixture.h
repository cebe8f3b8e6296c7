/*
 * Gives each batch test a fresh temporary folder and builds jobs whose recordings land in it.
 * MakeJob starts from the demo project with its plugins already resolved, then sets the engine and
 * the recorder to the same frame size. ThreeJobs puts a job bound to fail between two sound ones,
 * so a test can tell whether the batch goes on after an error.
 */
#pragma once
// Jobs over the demo project, recorded into a temporary folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "document/JobList.h"
#include "document/PluginSearch.h"

class CJobFixture : public testing::Test {
protected:
    std::filesystem::path m_Dir;

    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so it needs this writable string and not a
        // constant.
        std::string templ = (std::filesystem::temp_directory_path() / "vantor-jobs-XXXXXX").string();
        m_Dir = mkdtemp(templ.data());
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }

    // The demo with its plugins found as a job made from the engine holds them.
    static CFFProject DemoProject()
    {
        CFFProject project;
        const std::string path = std::string(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";
        EXPECT_TRUE(project.Read(path));
        CArrayEx<std::string> folders;
        folders.Add(CPluginSearch::GetBundledFolder());
        CPluginSearch(path, folders).Resolve(project);
        return project;
    }

    CJobInfo MakeJob(const std::string& file, int frames, const char* codec = "mjpeg", int width = 320,
                     int height = 240)
    {
        CJobInfo job;
        job.m_Project = DemoProject();
        job.m_OutPath = (m_Dir / file).string();
        job.m_Source = "demo.vtp";
        job.m_Dest = file;
        job.m_EngineOpts.FrameWidth = width;
        job.m_EngineOpts.FrameHeight = height;
        job.m_RecInfo.FrameWidth = width;
        job.m_RecInfo.FrameHeight = height;
        job.m_RecInfo.BitCount = 24;
        job.m_RecInfo.FrameCount = frames;
        // Integer division: 20 frames give 0 and 50 give 2, so FrameCount carries the length of a
        // short job.
        job.m_RecInfo.Duration = frames / 25;
        job.m_ComprState.m_Name = codec;
        return job;
    }

    // Three jobs; the second names a plugin that is not there.
    CJobList ThreeJobs(const std::string& prefix)
    {
        CJobList list;
        list.Add(MakeJob(prefix + "1.avi", 20));
        CJobInfo broken = MakeJob(prefix + "2.avi", 20);
        // Set after MakeJob has resolved the plugins, so the search cannot replace the bad path.
        // Index 1 needs a demo with at least two plugins.
        broken.m_Project.m_PlugInfo[1].m_Path = (m_Dir / "NoSuchBlur.so").string();
        list.Add(broken);
        list.Add(MakeJob(prefix + "3.avi", 15));
        return list;
    }
};
