// The "Replace Files" dialog as it opens: every column in view.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "app/ReplaceFilesDlg.h"

// Opens the dialog on two paths with no file behind them and measures its list once the window is
// on screen, when the header sections have their final sizes. The long name in the first column
// competes with Status for room, and both must fit the viewport.
TEST(ReplaceFilesDlgTest, OpensWideEnoughForEveryColumn)
{
    CArrayEx<QString> list;
    list.Add("/nowhere/a rather long plugin file name that fills the column.so");
    list.Add("/nowhere/Blur.so");
    CReplaceFilesDlg dlg(list, nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const auto* rows = dlg.findChild<QTreeWidget*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->columnCount(), 2);
    EXPECT_EQ(rows->headerItem()->text(1), "Status");
    const QHeaderView* header = rows->header();
    EXPECT_LE(header->sectionPosition(1) + header->sectionSize(1), rows->viewport()->width())
        << "the Status column is cut at " << rows->viewport()->width();
    EXPECT_EQ(rows->topLevelItem(0)->text(1), "Missing");
}
