// The program's "Keep aspect ratio" option reaches the output window: the
// stored option at start, a changed one when the options are applied.
#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/OutputWindow.h"
#include "app/VantorApp.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"

TEST(KeepAspectAppTest, TheOptionReachesTheOutputWindowAtStartAndWhenApplied)
{
    ClearSettings();
    CPersist::WriteInt(CPersist::SETTINGS, "KeepAspect", 1);
    auto app = std::make_unique<CVantorApp>();
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame& frame = *app->GetMainFrame();
    EXPECT_TRUE(frame.GetOutputWnd()->GetKeepAspect());
    frame.GetOptions().m_KeepAspect = false;
    frame.ApplyOptions();
    EXPECT_FALSE(frame.GetOutputWnd()->GetKeepAspect());
    app.reset();
}
