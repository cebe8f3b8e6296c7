// Every program these tests start keeps its data (the plugin vetting's verdicts) in a folder
// of the test run's own, never in the user's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class CDataFolder : public testing::Environment {
public:
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vantor-data-XXXXXX").string();
        m_Dir = mkdtemp(templ.data());
        setenv("XDG_DATA_HOME", m_Dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_Dir); }

private:
    std::filesystem::path m_Dir;
};

[[maybe_unused]] testing::Environment* const g_DataFolder = testing::AddGlobalTestEnvironment(new CDataFolder);

}  // namespace
