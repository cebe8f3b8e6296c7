// The files a project names, in the order every missing-files text lists them.
#include "document/MissingFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "document/FFProject.h"

TEST(MissingFilesTest, PluginsThenClipsThenTheVideoAndOnlyTheMissingOnesAreListed)
{
    const std::string here = std::filesystem::temp_directory_path().string();  // a path that exists
    CFFProject project;
    project.m_PlugInfo.SetSize(3);
    project.m_PlugInfo[0].m_Path = "/nonexistent/a.so";
    project.m_PlugInfo[0].m_ClipPath = "/nonexistent/clip.avi";
    // slot 1 is empty
    project.m_PlugInfo[2].m_Path = here;
    project.m_VideoPath = "/nonexistent/video.avi";

    // Plugin paths come first, then clip paths, then the video, and empty strings get no entry.
    // Here that gives a.so (slot 0), here (slot 2), clip.avi and the video, so slot 2's path lands
    // at index 1 and the video at index 3.
    CArrayEx<std::string*> fields = GetProjectFileFields(project);
    ASSERT_EQ(fields.GetSize(), 4);
    EXPECT_EQ(fields[1], &project.m_PlugInfo[2].m_Path) << "the fields are the project's own";
    *fields[3] = "/nonexistent/other.avi";
    EXPECT_EQ(project.m_VideoPath, "/nonexistent/other.avi");

    // The path in slot 2 exists, so three of the four files are listed.
    EXPECT_EQ(GetMissingFilesText(GetProjectFiles(project)),
              "Missing files:\n/nonexistent/a.so\n/nonexistent/clip.avi\n/nonexistent/other.avi");
    EXPECT_FALSE(IsMissingFile(""));
    EXPECT_FALSE(IsMissingFile(here));
    EXPECT_EQ(GetMissingFilesText({}), "");
    // With nothing missing the text is empty, without even the heading.
    EXPECT_EQ(GetMissingFilesText(CArrayEx<std::string>{here}), "");
}
