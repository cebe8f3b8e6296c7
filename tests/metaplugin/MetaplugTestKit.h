/*
 * Gives each metaplugin test its own folder and points the data and cache locations into it
 * through the environment, so programs started by a test inherit them too. Messages shown by the
 * code under test are collected in order through a hook that lives from SetUp to TearDown. The
 * path helpers build library names from folders set by the build, and their results can be passed
 * to ProjectOf for a small project.
 */
#pragma once
// Shared pieces of the metaplugin tests: a temporary folder, the messages
// shown, the bundled plugins and a project over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/FFProject.h"
#include "platform/Archive.h"
#include "platform/MessageHook.h"

namespace fs = std::filesystem;

inline std::string BundledPlugin(const std::string& name)
{
    return std::string(VANTOR_PLUGIN_DIR) + "/" + name + ".so";
}

inline std::string TestPlugin(const std::string& name)
{
    return std::string(VANTOR_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

inline std::vector<uint8_t> Bytes(const fs::path& p)
{
    return ReadFileBytes(p.string());
}

// A fresh folder per test, the application data folder inside it, and the
// messages the code under test shows.
class CMetaplugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Dir = fs::temp_directory_path() /
                ("vantor-mp-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(m_Dir);
        fs::create_directories(m_Dir);
        setenv("XDG_DATA_HOME", (m_Dir / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_Dir / "cache").c_str(), 1);
        // Clears what the caller's environment or an earlier test has set.
        unsetenv("METAVANTOR_PATH");
        SetMessageHook([this](const std::string& text) { m_Messages.push_back(text); });
    }
    void TearDown() override
    {
        // The hook holds this fixture's address, so it must go before the fixture does.
        SetMessageHook({});
        // After a failure the folder stays for inspection.
        if (!HasFailure()) fs::remove_all(m_Dir);
    }
    std::string LastMessage() const { return m_Messages.empty() ? std::string() : m_Messages.back(); }

    // Makes one slot per path, in order; an empty path gives an empty slot.
    static CFFProject ProjectOf(const std::vector<std::string>& paths)
    {
        CFFProject p;
        for (const std::string& path : paths) {
            CFFPlugInfo slot;
            slot.m_Path = path;
            CFFPlugInfo::tagFFPARM_INFO parm;
            parm.Value = 0.25f;
            parm.RangeStart = parm.RangeEnd = -1;
            slot.m_Parm.Add(parm);
            p.m_PlugInfo.Add(slot);
        }
        p.m_CurSel = 0;
        p.m_MetaplugInfo.m_Name = "Test";
        p.m_MetaplugInfo.m_UniqueID = "TST1";
        return p;
    }

    fs::path m_Dir;
    std::vector<std::string> m_Messages;
};
