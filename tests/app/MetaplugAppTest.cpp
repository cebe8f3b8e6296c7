// The File > Metaplugin commands in the running program: the properties
// travel with the project, and an imported metaplugin becomes the document.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainFrame.h"
#include "app/Resource.h"
#include "app/VantorApp.h"
#include "metaplugin/MetaplugExport.h"
#include "platform/MessageHook.h"
#include "settings/QtTestEnv.h"
#include "views/VantorView.h"

#include "NextDialog.h"

namespace {

// Takes the demo project out to a metaplugin file and back in, inside a started program, then
// tries a file that must be refused. The fixture starts the program on cleared settings and
// gathers the message texts in m_Messages, which the last checks read. The steps build on each
// other: the exported file feeds both the properties box and the import, and the imported document
// is what the refused file must leave alone.
const QString kDemo = QString(VANTOR_SOURCE_DIR) + "/examples/demo.vtp";

class MetaplugAppTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        SetMessageHook([this](const std::string& text) { m_Messages.push_back(text); });
        m_App = std::make_unique<CVantorApp>();
        ASSERT_TRUE(m_App->InitInstance({}));
    }
    void TearDown() override
    {
        // The program goes first: the hook captures this fixture, so it stays in place for
        // messages sent during shutdown and is taken away before the fixture dies.
        m_App.reset();
        SetMessageHook({});
    }
    CMainFrame& Frame() { return *m_App->GetMainFrame(); }

    std::vector<std::string> m_Messages;
    QTemporaryDir m_Dir;
    std::unique_ptr<CVantorApp> m_App;
};

TEST_F(MetaplugAppTest, CommandsAreEnabledAndAnImportedMetapluginBecomesTheDocument)
{
    for (const int cmd : {ID_FILE_METAPLUGIN_EXPORT, ID_FILE_METAPLUGIN_IMPORT, ID_FILE_METAPLUGIN_PROPS}) {
        Frame().UpdateCommandUI();
        EXPECT_TRUE(Frame().GetAction(cmd)->isEnabled()) << cmd;
    }
    // The demo, opened and named as a metaplugin, exported as the command does.
    ASSERT_TRUE(Frame().GetDoc().OnOpenDocument(kDemo));
    Frame().GetEngine().GetMetaplugInfo().m_Name = "Demo";
    CFFProject project;
    Frame().GetProject(project);
    EXPECT_EQ(project.m_MetaplugInfo.m_Name, "Demo");
    // Set on the gathered project before the export, so that the file carries its plugins and the
    // properties box can list Crossfade.so.
    project.m_MetaplugInfo.m_EmbedPlugins = true;
    const QString so = m_Dir.filePath("Imported.so");
    ASSERT_TRUE(ExportMetaplugin(project, so.toStdString(), FindBaseMetaplugin({})));
    // Its properties list what it carries.
    QString shown;
    // Armed before the box opens, because a modal box holds up ShowPluginProperties until accept()
    // closes it. If no box came, shown would stay empty and the checks below would fail.
    OnNextDialog<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    Frame().GetView()->ShowPluginProperties(so.toStdString());
    EXPECT_TRUE(shown.contains("Embedded plugins:")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Crossfade.so")) << shown.toStdString();

    // A new document comes first, so that the four plugins and the name found after the import are
    // not left over from the demo.
    ASSERT_TRUE(Frame().GetDoc().OnNewDocument());
    ASSERT_TRUE(Frame().GetDoc().OnImportMetaplugin(so)) << (m_Messages.empty() ? "" : m_Messages.back());
    EXPECT_EQ(Frame().GetDoc().GetPathName(), QFileInfo(m_Dir.filePath("Imported.vtp")).absoluteFilePath());
    EXPECT_FALSE(Frame().GetDoc().IsModified());
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    EXPECT_EQ(Frame().GetEngine().GetMetaplugInfo().m_Name, "Demo");
    // The target is relative: at 40 frames drawn it is 45, so reaching it shows that rendering
    // goes on with the imported project.
    const uint32_t target = Frame().GetRenderer().GetFrameCount() + 5;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().GetRenderer().GetFrameCount() >= target; }, 20000));

    // A damaged file changes nothing.
    const QString bad = m_Dir.filePath("Bad.so");
    QFile::copy(QString(VANTOR_PLUGIN_DIR) + "/Blur.so", bad);
    EXPECT_FALSE(Frame().GetDoc().OnImportMetaplugin(bad));
    EXPECT_EQ(m_Messages.back(), "'" + bad.toStdString() + "' is not a metaplugin.");
    EXPECT_EQ(Frame().GetEngine().GetPluginCount(), 4);
    EXPECT_EQ(QFileInfo(Frame().GetDoc().GetPathName()).fileName(), "Imported.vtp");
}

}  // namespace
