// Keys typed in the rows of a row view reach the main window's commands
// through its key filter, with the program running.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

#include "app/DlgKeyFilter.h"
#include "app/MainFrame.h"
#include "app/MySizingControlBar.h"
#include "app/VantorApp.h"
#include "settings/QtTestEnv.h"
#include "views/RowTestTemplate.h"

TEST(RowViewKeyTest, KeysTypedInARowReachTheMainCommandsAndTheRowKeepsItsOwn)
{
    ClearSettings();
    int helpOpened = 0;
    CVantorApp::SetUrlOpener([&](const QUrl&) { return ++helpOpened > 0; });
    auto app = std::make_unique<CVantorApp>();
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame& frame = *app->GetMainFrame();
    CDlgKeyFilter filter(frame);

    auto view = std::make_unique<CTestRowView>("KeyRows");
    filter.Install(view.get());  // before the rows: it follows them as they come
    ASSERT_TRUE(view->CreateCols(std::size(kParmCols), kParmCols, kParmRow));
    ASSERT_TRUE(view->SetRowCount(3));
    view->resize(600, 200);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(view->SetRowCount(6));

    // Space pauses, Shift+M shows or hides the master bar, F1 opens the manual.
    CMySizingControlBar* master = frame.GetBar(CMainFrame::BAR_MASTER);
    auto state = [&] { return std::tuple(frame.GetEngine().IsPaused(), master->isVisibleTo(&frame), helpOpened); };
    const struct {
        int Row;
        int Ctrl;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        bool Command;
    } cases[] = {
        {1, IDC_MOD, Qt::Key_Space, Qt::NoModifier, true},
        {5, IDC_MOD, Qt::Key_Space, Qt::NoModifier, true},  // a row added after the target was set
        {2, IDC_SLIDER, Qt::Key_M, Qt::ShiftModifier, true},
        {4, IDC_WAVE, Qt::Key_F1, Qt::NoModifier, true},
        {3, IDC_FREQ, Qt::Key_Space, Qt::NoModifier, false},  // a plain edit keeps its blanks
        {3, IDC_FREQ, Qt::Key_F1, Qt::NoModifier, true},
    };
    for (const auto& c : cases) {
        QWidget* focus = view->GetRow(c.Row)->GetCtrl(c.Ctrl);
        const std::string name = std::to_string(c.Row) + " " + focus->metaObject()->className() + " " +
                                 QKeySequence(c.Key | c.Mods).toString().toStdString();
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus) << name;
        const auto before = state();
        QTest::keyClick(focus, c.Key, c.Mods);
        EXPECT_EQ(state() != before, c.Command) << name;
    }
    EXPECT_EQ(view->GetRow(3)->GetCtrl<QLineEdit>(IDC_FREQ)->text(), " ");
    EXPECT_FALSE(view->GetRow(1)->GetCtrl<QCheckBox>(IDC_MOD)->isChecked()) << "a key the commands took goes no further";

    // The view's own key still works beside the commands.
    view->SetColumnWidth(1, 200, CRowView::SCW_HEADER);
    QWidget* wave = view->GetRow(2)->GetCtrl(IDC_WAVE);
    wave->setFocus();
    QTest::keyClick(wave, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(view->GetColState(1).CurWidth, view->GetColState(1).TemplateWidth);
    EXPECT_EQ(wave->x(), kParmRow.Ctrls[kParmRow.Find(IDC_WAVE)].Rect.x());

    // A context menu from the keyboard opens at the focused control.
    QWidget* check = view->GetRow(5)->GetCtrl(IDC_MOD);
    check->setFocus();
    QPoint menuAt(-1, -1);
    EXPECT_TRUE(view->FixContextMenuPoint(menuAt));
    EXPECT_EQ(menuAt, check->mapToGlobal(QPoint(10, 10)));
    view->setFocus();
    menuAt = QPoint(-1, -1);
    EXPECT_TRUE(view->FixContextMenuPoint(menuAt));
    EXPECT_EQ(menuAt, view->mapToGlobal(QPoint(10, 10)));
    menuAt = QPoint(5, 6);
    EXPECT_FALSE(view->FixContextMenuPoint(menuAt));
    EXPECT_EQ(menuAt, QPoint(5, 6));

    view.reset();
    app.reset();
    CVantorApp::SetUrlOpener({});
}
