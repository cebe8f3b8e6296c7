// Answers a plugin gives that the host must not trust: records behind wild pointers, and an
// exit() from inside a plugin call. (Counts out of bounds are in FFHostTest's failure table.)
#include <gtest/gtest.h>

#include <string>

#include "FFTestRig.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFPlugin.h"
#include "platform/PluginCall.h"

namespace {

TEST(HostileAnswers, WildRecordPointersGiveNoTextInsteadOfAFault)
{
    CFFPlugin lib;
    ASSERT_TRUE(lib.Load(TestPluginPath("WildInfo")));
    PlugInfoStruct info;
    EXPECT_FALSE(lib.GetInfo(info));
    std::string text;
    EXPECT_FALSE(lib.GetParamName(0, text));
    // The extended record itself is readable; its description and about texts are not.
    PlugExtendedInfoStruct ext;
    ASSERT_TRUE(lib.GetExtendedInfo(ext));
    std::string caption;
    ASSERT_TRUE(CFFPlugin::GetProperties(TestPluginPath("WildInfo"), text, caption));
    EXPECT_EQ(text.find("Description"), std::string::npos) << text;
    EXPECT_EQ(text.find("About"), std::string::npos) << text;
}

// The plugin calls exit(3) in its first frame: the program ends with its own status and
// names the library, instead of ending quietly with the plugin's status.
TEST(HostileAnswersDeathTest, ExitFromPluginCodeNamesThePlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = TestPluginPath("ExitInFrame");
    auto run = [&] {
        CFFPlugin lib;
        if (!lib.Load(path)) return;
        CFFInstance instance;
        const VideoInfoStruct video{16, 16, FF_DEPTH_32, FF_ORIENTATION_TL};
        if (!instance.Instantiate(&lib, video)) return;
        std::vector<uint8_t> frame(16 * 16 * 4);
        instance.ProcessFrame(frame.data());
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(PLUGIN_EXIT_STATUS),
                "Plugin '" + path + "' called exit\\(\\) and ended the program");
}

// An exit outside any plugin call is the program's own and keeps its status.
TEST(HostileAnswersDeathTest, ExitOutsidePluginCallsKeepsItsStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        CFFPlugin lib;
        if (lib.Load(TestPluginPath("SlowPlugin"))) std::exit(3);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(3), "");
}

}  // namespace
