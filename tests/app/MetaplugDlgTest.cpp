// The metaplugin dialogs through their widgets: a first naming from the file
// and the defaults, the refusals of OK, and the defaults kept in the settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/MetaplugDefaultsDlg.h"
#include "app/MetaplugPropsDlg.h"
#include "platform/MessageHook.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"

namespace {

// Works the properties and defaults dialogs directly, without starting the program, by filling
// their line edits and clicking OK. The properties dialog holds a reference to the caller's
// CMetaplugInfo and writes to it only when OK is accepted, so the tests compare the info before
// and after each click. The defaults dialog writes to the settings instead, which is why SetUp
// clears them: values left by one test would show up as defaults in the next.
class MetaplugDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        SetMessageHook([this](const std::string& text) { m_Messages.push_back(text); });
    }
    void TearDown() override { SetMessageHook({}); }

    // The index is the position among all QLineEdit children, including the one inside a QSpinBox,
    // so adding or moving a field shifts it. The defaults dialog has no name field: its edit 0
    // matches edit 1 of the properties dialog.
    static QLineEdit* Edit(QWidget& dlg, int i) { return dlg.findChildren<QLineEdit*>().at(i); }
    static void ClickOk(QDialog& dlg)
    {
        dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    std::vector<std::string> m_Messages;
};

TEST_F(MetaplugDlgTest, FirstNamingComesFromTheFileAndTheDefaults)
{
    CMetaplugInfo info;
    CMetaplugPropsDlg dlg(info, "A rather long patch name.so", nullptr, nullptr);
    dlg.show();
    EXPECT_EQ(Edit(dlg, 0)->text(), "A rather long pa");  // 16 characters
    EXPECT_EQ(Edit(dlg, 1)->text(), "MVTR");
    EXPECT_EQ(Edit(dlg, 2)->text(), "Metaplugin");
    EXPECT_EQ(Edit(dlg, 3)->text(), "Copyleft");
    EXPECT_EQ(Edit(dlg, 1)->maxLength(), 4);
    ClickOk(dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Changed although nothing was typed: info came in unnamed, and OK stored the proposed values.
    EXPECT_TRUE(dlg.IsChanged());
    EXPECT_EQ(info.m_Name, "A rather long pa");
    EXPECT_EQ(info.m_UniqueID, "MVTR");

    // A named project opens unchanged.
    CMetaplugPropsDlg again(info, "Other.so", nullptr, nullptr);
    // info now has a name, so the file name "Other" must not replace it, and OK finds nothing to
    // change.
    again.show();
    ClickOk(again);
    EXPECT_FALSE(again.IsChanged());
}

TEST_F(MetaplugDlgTest, OkRefusesAnEmptyNameAndNonFreeEmbedding)
{
    CMetaplugInfo info;
    info.m_Name = "Patch";
    info.m_EmbedPlugins = true;
    bool free = false;
    // Asked when OK is clicked, with free read by reference, so flipping it later changes the
    // answer for the same open dialog. Each name starts with a newline because the list is
    // appended straight to the message text.
    CMetaplugPropsDlg dlg(info, "Patch.so", [&free](std::string& nonFree) {
        nonFree = free ? "" : "\nSecret.so\nOther.so";
        return free;
    }, nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    QLineEdit* name = Edit(dlg, 0);
    name->clear();
    ClickOk(dlg);
    EXPECT_TRUE(dlg.isVisible());
    // Exactly one message, though embedding would be refused too: the empty name ends the OK
    // before the plugins are reported.
    ASSERT_EQ(m_Messages.size(), 1u);
    EXPECT_EQ(m_Messages.back(), "Enter a metaplugin name.");

    QTest::keyClicks(name, "Renamed");
    ClickOk(dlg);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(m_Messages.back(), "Can't embed these non-free plugins:\nSecret.so\nOther.so");
    EXPECT_EQ(info.m_Name, "Patch");  // nothing stored while OK is refused

    free = true;
    ClickOk(dlg);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.IsChanged());
    EXPECT_EQ(info.m_Name, "Renamed");
    EXPECT_TRUE(info.m_EmbedPlugins);
}

TEST_F(MetaplugDlgTest, DefaultsAreKeptInTheSettingsAndFillTheProperties)
{
    {
        // The inner scope destroys this dialog before the properties dialog is built, so the
        // values can pass between them only through the settings.
        CMetaplugDefaultsDlg defaults(nullptr);
        defaults.show();
        Edit(defaults, 0)->setText("ABCD");
        Edit(defaults, 2)->setText("GPL, Copyleft");
        ClickOk(defaults);
    }
    EXPECT_EQ(CPersist::GetString(CPersist::SETTINGS, "MetaDefUniqueID"), "ABCD");
    EXPECT_EQ(CPersist::GetString(CPersist::SETTINGS, "MetaDefAbout"), "GPL, Copyleft");

    CMetaplugInfo info;
    info.m_Name = "Named";
    CMetaplugPropsDlg dlg(info, "Named.so", nullptr, nullptr);
    dlg.show();
    // "Defaults..." opens the defaults dialog; its OK fills the three fields.
    QTimer::singleShot(0, [] {
        // Queued before the click below, since that click returns only after the defaults dialog
        // has closed.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Edit 1 here fills edit 2 of the properties dialog; the unique ID stays "ABCD" as saved
        // above.
        d->findChildren<QLineEdit*>().at(1)->setText("From defaults");
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "De&faults...") b->click();
    EXPECT_EQ(Edit(dlg, 1)->text(), "ABCD");
    EXPECT_EQ(Edit(dlg, 2)->text(), "From defaults");
    ClickOk(dlg);
    EXPECT_TRUE(dlg.IsChanged());
    // Typed only in the first defaults dialog, this text has gone through the settings and the
    // reopened dialog into info.
    EXPECT_EQ(info.m_About, "GPL, Copyleft");
}

}  // namespace
