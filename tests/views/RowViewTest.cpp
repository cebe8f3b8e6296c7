// Row views on the offscreen platform, driven through their window as the
// user would: the columns taken from a seven-column parameter row, header
// dividers laying out every row, the widths kept across a restart, growing
// and shrinking, row drags and the reset key.
#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QtEndian>

#include "platform/StringTable.h"
#include "settings/Persist.h"
#include "settings/QtTestEnv.h"
#include "views/RowTestTemplate.h"

namespace {
// The initializer runs before main, which is early enough for gtest to call the environment's
// SetUp ahead of the first test. gtest owns and deletes the object; the variable exists only so
// that the call has a place at namespace scope.
[[maybe_unused]] testing::Environment* const g_Env = testing::AddGlobalTestEnvironment(new CQtTestEnv(false));

class RowViewTest : public testing::Test {
protected:
    // Column widths outlive a view under its name, and most tests here share "TestRows". Without
    // the clearing, a width dragged in one test would turn up in the views of the next.
    void SetUp() override { ClearSettings(); }

    // A shown view of n parameter rows.
    std::unique_ptr<CTestRowView> MakeView(int rows, const char* name = "TestRows")
    {
        // The columns come first because SetRowCount refuses to work without them. The checks are
        // EXPECT and not ASSERT since ASSERT needs a function returning void, so a failure is
        // recorded and the caller still gets the view.
        auto view = std::make_unique<CTestRowView>(name);
        EXPECT_TRUE(view->CreateCols(std::size(kParmCols), kParmCols, kParmRow));
        EXPECT_TRUE(view->SetRowCount(rows));
        // 700 is wider than the 556 pixels of a template row, which leaves a strip right of the
        // rows, and 400 is lower than 200 rows, so long lists scroll.
        view->resize(700, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // The rectangle of every control of a row, in template order.
    static std::vector<QRect> Rects(const CRowDlg* row)
    {
        std::vector<QRect> r;
        // Index i here is the index kParmRow.Find returns, so callers look a control up in the
        // result with Find. The rectangles are relative to the row, which lets rows at different
        // heights be compared directly.
        for (size_t i = 0; i < kParmRow.Ctrls.size(); i++) r.push_back(row->GetCtrlAt(static_cast<int>(i))->geometry());
        return r;
    }

    // Mouse events through the window, so that grabs and the header's own
    // handling apply as they do for the user.
    static void Press(QWidget* w, QPoint p) { QTest::mousePress(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), p)); }
    // The event goes to the window; w only supplies the coordinate system. During a drag p may
    // therefore lie outside w, or be given relative to another widget than the one that was
    // pressed.
    static void Move(QWidget* w, QPoint p) { QTest::mouseMove(w->window()->windowHandle(), w->mapTo(w->window(), p)); }
    static void Release(QWidget* w, QPoint p) { QTest::mouseRelease(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), p)); }

    // Drags the right divider of a header column by dx pixels in steps.
    static void DragDivider(CRowView& view, int col, int dx)
    {
        QHeaderView* h = view.GetHeader();
        QWidget* vp = h->viewport();
        // The last pixel inside the section, where the header takes hold of its right divider.
        // Column 1 starts at 100 and is 126 wide, so the press lands at x 225.
        const QPoint start(h->sectionViewportPosition(col) + h->sectionSize(col) - 1, CRowView::HEADER_HEIGHT / 2);
        Press(vp, start);
        // Each step is measured from the start, so rounding does not add up: -70 gives -17, -35,
        // -52 and then exactly -70.
        for (int i = 1; i <= 4; i++) Move(vp, start + QPoint(dx * i / 4, 0));
        Release(vp, start + QPoint(dx, 0));
    }

    static QByteArray StoredWidths(const QString& name)
    {
        // Reads the settings directly, not through CPersist, so the test also pins the key and the
        // byte format. A missing value gives an empty array, which a check of the size catches.
        return QSettings("Zentrovia", "Vantor2").value("Settings/" + name + "CW").toByteArray();
    }
    static void StoreWidths(const QString& name, const std::vector<qint32>& widths)
    {
        QByteArray bytes;
        for (qint32 w : widths) {
            // Four bytes for a width, little-endian whatever the host, as the restart test reads
            // them back. Seven widths make 28 bytes; a list of another length makes a value of the
            // wrong size.
            const qint32 le = qToLittleEndian(w);
            bytes.append(reinterpret_cast<const char*>(&le), 4);
        }
        // The temporary from toUtf8 lives until the end of the full expression, so the key pointer
        // stays valid for the call.
        CPersist::WriteBinary(CPersist::SETTINGS, (name + "CW").toUtf8().constData(), bytes.constData(),
                              static_cast<int>(bytes.size()));
    }
};

}  // namespace

TEST_F(RowViewTest, ColumnsComeFromTheTemplateControlsAndRowsStackUnderTheHeader)
{
    auto view = MakeView(200);
    ASSERT_EQ(view->GetColumnCount(), 7);
    ASSERT_EQ(view->GetRowCount(), 200);
    // Column 0 takes in the margin; each column reaches the next one's
    // control, the last one the template's right edge.
    const int widths[] = {100, 126, 72, 26, 86, 72, 74};
    QHeaderView* header = view->GetHeader();
    ASSERT_EQ(header->count(), 7);
    for (int c = 0; c < 7; c++) {
        EXPECT_EQ(view->GetColState(c).TemplateWidth, widths[c]) << c;
        EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
        EXPECT_EQ(view->GetHeaderModel()->headerData(c, Qt::Horizontal).toString(), LoadStr(kParmCols[c].TitleId)) << c;
    }
    EXPECT_EQ(view->GetColState(2).SpinIdx, kParmRow.Find(IDC_VALUE_SPIN)) << "the value edit's spin button";
    EXPECT_EQ(view->GetColState(1).SpinIdx, -1);
    // The header spans the view's 700 pixels, not just the 556 its columns add up to.
    EXPECT_EQ(header->geometry(), QRect(0, 0, 700, CRowView::HEADER_HEIGHT));
    // 556 is the sum of the seven widths. The height is a margin of 4 above the first row plus 24
    // for each row, 4804 here.
    EXPECT_EQ(view->GetForm()->GetContent()->size(), QSize(556, 4 + 200 * 24));
    for (int i : {0, 1, 199}) {
        const CRowDlg* row = view->GetRow(i);
        EXPECT_EQ(row->geometry(), QRect(0, 4 + i * 24, 556, 24)) << i;
        EXPECT_EQ(row->GetRowIndex(), i);
        EXPECT_TRUE(row->isVisible());
        for (size_t k = 0; k < kParmRow.Ctrls.size(); k++)
            EXPECT_EQ(row->GetCtrlAt(static_cast<int>(k))->geometry(), kParmRow.Ctrls[k].Rect) << i << " " << k;
    }

    // Points in the view: the header, the margin above the rows, a row, right
    // of the rows, and a row after scrolling.
    const struct {
        QPoint Pos;
        int Row;
    } points[] = {
        {{10, 5}, -1}, {{10, 18 + 2}, -1}, {{10, 18 + 4}, 0}, {{555, 18 + 4 + 24 + 23}, 1}, {{600, 18 + 30}, -1},
    };
    // In view coordinates the rows begin at 18 + 4 = 22. The point at y 69 is 47 pixels into them,
    // and 47 / 24 gives row 1; it is that row's bottom right pixel, as x 555 is the last of 556.
    for (const auto& p : points) EXPECT_EQ(view->RowFromPoint(p.Pos), p.Row) << p.Pos.x() << "," << p.Pos.y();
    // 240 is ten rows of 24, so the spot that showed row 0 now shows row 10.
    view->GetForm()->verticalScrollBar()->setValue(240);
    EXPECT_EQ(view->RowFromPoint({10, 18 + 4}), 10);

    // Columns are made once, from controls the template has, left to right.
    CTestRowView other("Other");
    // The refused calls all go to the same view that later accepts its columns, so a failed
    // CreateCols must leave nothing behind that would make the good call fail.
    EXPECT_FALSE(other.SetRowCount(1)) << "no rows before the columns";
    EXPECT_FALSE(other.CreateCols(0, kParmCols, kParmRow));
    const CRowView::tagCOLINFO missing[] = {{IDC_NAME, 0}, {4242, 0}};
    EXPECT_FALSE(other.CreateCols(2, missing, kParmRow));
    const CRowView::tagCOLINFO backwards[] = {{IDC_SLIDER, 0}, {IDC_NAME, 0}};
    EXPECT_FALSE(other.CreateCols(2, backwards, kParmRow));
    EXPECT_TRUE(other.CreateCols(std::size(kParmCols), kParmCols, kParmRow));
    EXPECT_FALSE(other.CreateCols(std::size(kParmCols), kParmCols, kParmRow));
}

TEST_F(RowViewTest, DraggingADividerMovesAndStretchesTheControlsOfEveryRow)
{
    auto view = MakeView(200);
    const std::vector<QRect> before = Rects(view->GetRow(0));
    // Column 1 goes from 126 to 166. Its slider takes up the 40 pixels, while whatever stands in
    // later columns shifts by 40 at its old size.
    DragDivider(*view, 1, 40);
    EXPECT_EQ(view->GetHeader()->sectionSize(1), 166);
    EXPECT_EQ(view->GetColState(1).CurWidth, 166);
    const int iName = kParmRow.Find(IDC_NAME), iSlider = kParmRow.Find(IDC_SLIDER);
    for (int r = 0; r < 200; r++) {
        const std::vector<QRect> now = Rects(view->GetRow(r));
        ASSERT_EQ(now[iName], before[iName]) << r << ": the column before stays";
        // Only the right edge moves: adjusted adds 40 to it and leaves the left, top and bottom
        // alone.
        ASSERT_EQ(now[iSlider], before[iSlider].adjusted(0, 0, 40, 0)) << r << ": the slider stretches";
        for (size_t k = iSlider + 1; k < now.size(); k++)
            ASSERT_EQ(now[k], before[k].translated(40, 0)) << r << " " << k << ": the later controls move";
        ASSERT_EQ(view->GetRow(r)->width(), 596);
    }
    EXPECT_EQ(view->GetForm()->GetContent()->width(), 596) << "the scroll width follows";

    // Narrower than the control's gap: the edit and its spin button sit at
    // the column's left edge, never inverted.
    DragDivider(*view, 2, -70);
    // 72 - 70 leaves 2 pixels, less than the edit and its spin button need. The edit's width stops
    // at 0, the spin button keeps its 16 and reaches past the column, and the next column still
    // starts at 268.
    EXPECT_EQ(view->GetColState(2).CurWidth, 2);
    const CRowDlg* row = view->GetRow(150);
    const QRect edit = row->GetCtrl(IDC_VALUE)->geometry(), spin = row->GetCtrl(IDC_VALUE_SPIN)->geometry();
    EXPECT_EQ(edit.x(), 100 + 166);
    EXPECT_EQ(edit.width(), 0);
    EXPECT_EQ(spin.x(), edit.x());
    EXPECT_EQ(spin.width(), 16);
    EXPECT_EQ(row->GetCtrl(IDC_MOD)->x(), 100 + 166 + 2 + 0);

    // A double click on a divider puts that column back.
    QHeaderView* h = view->GetHeader();
    // Taken anew from the header, because the first drag moved this divider to 100 + 166 - 1 =
    // 265.
    const QPoint divider(h->sectionViewportPosition(1) + h->sectionSize(1) - 1, 9);
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, divider);
    EXPECT_EQ(h->sectionSize(1), 126);
    EXPECT_EQ(view->GetRow(199)->GetCtrl(IDC_SLIDER)->geometry(), before[iSlider]);
    EXPECT_EQ(view->GetColState(2).CurWidth, 2) << "the other columns keep theirs";

    // The header follows the rows when they scroll sideways.
    view->resize(300, 400);
    // The columns now add up to 486, so a view 300 wide can scroll by 50. The header moves left by
    // that amount and grows by it, which keeps its right end at the view's edge.
    view->GetForm()->horizontalScrollBar()->setValue(50);
    EXPECT_EQ(h->geometry(), QRect(-50, 0, 350, CRowView::HEADER_HEIGHT));
}

TEST_F(RowViewTest, TheResetKeyPutsEveryColumnBackFromARowOrTheView)
{
    auto view = MakeView(20);
    // A widget becomes the application's focus widget only while its window is active, and the key
    // must start from the focused widget.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const std::vector<QRect> tpl = Rects(view->GetRow(3));
    QWidget* focusIn[] = {view->GetRow(3)->GetCtrl(IDC_WAVE), view->GetRow(3)->GetCtrl(IDC_FREQ), view.get()};
    for (QWidget* focus : focusIn) {
        view->SetColumnWidth(0, 130, CRowView::SCW_HEADER);
        view->SetColumnWidth(4, 20, CRowView::SCW_HEADER);
        // Makes sure the layout really differs from the template; otherwise the comparison after
        // the key would pass without a reset.
        ASSERT_NE(Rects(view->GetRow(3)), tpl);
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_NE(Rects(view->GetRow(3)), tpl) << "the main keyboard's plus does nothing";
        // The same key and Ctrl as before; the keypad modifier alone tells the two plus keys
        // apart.
        QTest::keyClick(focus, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        EXPECT_EQ(Rects(view->GetRow(3)), tpl) << focus->metaObject()->className();
        EXPECT_EQ(view->GetHeader()->sectionSize(0), 100);
        EXPECT_EQ(view->GetHeader()->sectionSize(4), 86);
        EXPECT_EQ(view->GetRow(3)->width(), 556);
    }
}

TEST_F(RowViewTest, WidthsSurviveARestartAndAStoredValueOfAnotherShapeIsIgnored)
{
    {
        auto view = MakeView(5);
        DragDivider(*view, 3, 30);
        ASSERT_EQ(view->GetColState(3).CurWidth, 56);
    }
    const QByteArray stored = StoredWidths("TestRows");
    ASSERT_EQ(stored.size(), 7 * 4);
    // Column 3 lies at byte 12 and holds 26 + 30 = 56.
    EXPECT_EQ(qFromLittleEndian<qint32>(stored.constData() + 3 * 4), 56);
    QSettings probe("Zentrovia", "Vantor2");
    // Brings pending changes to disk, so that reading the file itself finds them.
    probe.sync();
    QFile file(probe.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "written to the file under the config folder";
    EXPECT_TRUE(file.readAll().contains("TestRowsCW="));

    auto view = MakeView(5);
    EXPECT_EQ(view->GetHeader()->sectionSize(3), 56);
    // Column 4 starts at 100 + 126 + 72 + 26 = 324 in the template, and the wider column 3 pushes
    // it 30 further.
    EXPECT_EQ(view->GetRow(4)->GetCtrl(IDC_WAVE)->x(), 324 + 30) << "new rows follow the stored widths";
    EXPECT_EQ(view->GetRow(4)->GetCtrl(IDC_MOD)->width(), 20 + 30);
    view.reset();

    // One width too few (the template gained a column), one too many, a
    // negative width: the template's widths.
    const std::vector<std::vector<qint32>> bad = {
        {100, 126, 72, 26, 86, 80},
        {100, 126, 72, 26, 86, 72, 74, 9},
        {100, 126, -72, 26, 86, 72, 74},
    };
    for (const auto& widths : bad) {
        StoreWidths("TestRows", widths);
        auto v = MakeView(1);
        // A bad value is dropped as a whole. Were the six widths of the first list taken as far as
        // they go, column 5 would be 80 and not 72.
        for (int c = 0; c < 7; c++) EXPECT_EQ(v->GetColState(c).CurWidth, v->GetColState(c).TemplateWidth) << widths.size() << " " << c;
        EXPECT_EQ(Rects(v->GetRow(0))[kParmRow.Find(IDC_PW)], kParmRow.Ctrls[kParmRow.Find(IDC_PW)].Rect);
    }
}

TEST_F(RowViewTest, GrowingLaysOutOnlyTheNewRowsAndShrinkingKeepsTheRest)
{
    auto view = MakeView(10);
    // 24 more than the template's 126, hence the 24 added to widths and positions below.
    view->SetColumnWidth(1, 150, CRowView::SCW_HEADER);
    // A row moved by its owner keeps its place when the view grows.
    QWidget* moved = view->GetRow(9)->GetCtrl(IDC_WAVE);
    // The layout puts this control at 324 + 24 = 348 and the move takes it to 351. Laying out the
    // old rows again on growth would pull it back.
    moved->move(moved->pos() + QPoint(3, 0));
    const QPoint movedAt = moved->pos();
    view->Updated.clear();
    ASSERT_TRUE(view->SetRowCount(15));
    EXPECT_EQ(moved->pos(), movedAt);
    EXPECT_EQ(view->Updated, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "the rows kept are refreshed";
    for (int r = 10; r < 15; r++) {
        EXPECT_EQ(view->GetRow(r)->GetCtrl(IDC_SLIDER)->width(), 120 + 24) << r;
        EXPECT_EQ(view->GetRow(r)->GetCtrl(IDC_PW)->x(), 482 + 24) << r;
        EXPECT_EQ(view->GetRow(r)->geometry(), QRect(0, 4 + r * 24, 580, 24));
    }

    // Row 12 is the first one beyond the new count of 12. QPointer turns null once the object is
    // destroyed, so it can be asked afterwards without touching a dead row.
    QPointer<CRowDlg> gone = view->GetRow(12);
    const std::vector<QRect> kept = Rects(view->GetRow(11));
    view->Updated.clear();
    ASSERT_TRUE(view->SetRowCount(12));
    EXPECT_EQ(view->GetRowCount(), 12);
    EXPECT_EQ(view->Updated.size(), 12u);
    EXPECT_EQ(Rects(view->GetRow(11)), kept);
    EXPECT_EQ(view->GetForm()->GetContent()->height(), 4 + 12 * 24);
    // Deletion through deleteLater waits for an event loop, and none runs here, so the pending
    // deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "rows beyond the count are deleted";

    ASSERT_TRUE(view->SetRowCount(0));
    // With no rows the margin of 4 and the column widths go too, leaving nothing to scroll.
    EXPECT_EQ(view->GetForm()->GetContent()->size(), QSize(0, 0));
    EXPECT_FALSE(view->SetRowCount(-1));

    // A row that cannot be made fails the call and keeps the rows made.
    view->Creatable = 3;
    EXPECT_FALSE(view->SetRowCount(5));
    EXPECT_EQ(view->GetRowCount(), 3);
    EXPECT_EQ(view->GetForm()->GetContent()->height(), 4 + 3 * 24);
}

TEST_F(RowViewTest, ScrollPositionIsClampedAndWaitsForAViewNotShownYet)
{
    CTestRowView view("TestRows");
    ASSERT_TRUE(view.CreateCols(std::size(kParmCols), kParmCols, kParmRow));
    view.resize(300, 18 + 200);
    // The position is given before show and must be kept until the form has its real scroll range;
    // both 40 and 480 lie inside that range.
    ASSERT_TRUE(view.SetRowCountAndScroll(100, {40, 480}));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.GetScrollPos(), QPoint(40, 480));
    EXPECT_EQ(view.GetHeader()->x(), -40);
    // Ten rows are 244 high against at most 200 visible, so some scrolling remains and 100000 ends
    // at the bar's maximum. The check for more than 0 keeps this from passing on an empty range.
    ASSERT_TRUE(view.SetRowCountAndScroll(10, {0, 100000}));
    const QScrollBar* bar = view.GetForm()->verticalScrollBar();
    EXPECT_EQ(view.GetScrollPos().y(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);
}

TEST_F(RowViewTest, DraggingARowCaptionReportsTheMove)
{
    auto view = MakeView(10);  // the form shows room below the rows
    QWidget* vp = view->GetForm()->viewport();
    // A point on a row's caption, in the form's viewport, dy pixels down.
    auto at = [&](int row, int dy = 0) { return view->GetRow(row)->GetCtrl(IDC_NAME)->mapTo(vp, QPoint(5, 8 + dy)); };
    const struct {
        const char* Name;
        int Src;
        QPoint Drop;
        std::vector<std::pair<int, int>> Drops;
    } cases[] = {
        {"a click without moving", 2, at(2), {}},
        {"two pixels are not a drag", 2, at(2, 2), {}},
        {"onto another row", 2, at(5), {{2, 5}}},
        {"upwards", 7, at(1), {{7, 1}}},
        {"onto itself", 4, at(4, 3), {}},
        {"below all rows", 3, at(9, 60), {{3, 9}}},
        {"outside the form", 3, vp->mapFrom(view.get(), QPoint(20, 5)), {}},
    };
    for (const auto& c : cases) {
        view->Drops.clear();
        const QPoint start = at(c.Src);
        Press(vp, start);
        ASSERT_EQ(view->GetDragState(), CDragRowView::DRAG_PRESSED) << c.Name;
        for (int i = 1; i <= 4; i++) Move(vp, start + (c.Drop - start) * i / 4);
        // Only the vertical distance decides whether a press becomes a drag. A release over the
        // header counts as dragging up to the end and still reports no drop.
        const bool dragging = std::abs(c.Drop.y() - start.y()) > CDragRowView::DRAG_START;
        EXPECT_EQ(view->GetDragState(), dragging ? CDragRowView::DRAG_DRAGGING : CDragRowView::DRAG_PRESSED) << c.Name;
        Release(vp, c.Drop);
        EXPECT_EQ(view->GetDragState(), CDragRowView::DRAG_IDLE) << c.Name;
        EXPECT_EQ(view->Drops, c.Drops) << c.Name;
        // A grab left behind would swallow the application's mouse input, and an override cursor
        // would stay on all its windows, so even a plain click must leave neither.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.Name;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.Name;
    }

    // Below the view the rows scroll down, over the header up; the cursor
    // says where a drop is possible.
    ASSERT_TRUE(view->SetRowCount(30));
    QScrollBar* bar = view->GetForm()->verticalScrollBar();
    const QPoint start = at(2);
    Press(vp, start);
    Move(vp, start + QPoint(0, 10));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
    Move(view.get(), QPoint(20, view->height() + 100));
    // The step is the distance past the view's last pixel: y 500 in a view 400 high is 101 beyond
    // 399. Over the header it is negative, 5 - 18 = -13, and the rows scroll up.
    EXPECT_EQ(view->GetAutoScrollStep(), 101);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
    // No further mouse move is sent; waiting runs the event loop, and the scrolling must carry on
    // by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    Move(view.get(), QPoint(20, 5));
    EXPECT_EQ(view->GetAutoScrollStep(), 5 - CRowView::HEADER_HEIGHT);
    const int bottom = bar->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() < bottom; }, 5000));
    Move(vp, QPoint(20, vp->height() / 2));
    EXPECT_EQ(view->GetAutoScrollStep(), 0);
    // How far the rows scrolled depends on timing, so the row under the pointer is asked for, not
    // assumed. It must differ from row 2, as a drop on the dragged row itself reports nothing.
    const int target = view->RowFromPoint(vp->mapTo(view.get(), QPoint(20, vp->height() / 2)));
    ASSERT_GT(target, 2);
    Release(vp, QPoint(20, vp->height() / 2));
    EXPECT_EQ(view->Drops, (std::vector<std::pair<int, int>>{{2, target}}));

    // Esc, a release that went to another window, and hiding the view each
    // end a drag without a drop.
    const std::function<void()> ends[] = {
        [&] { view->CancelDrag(); },
        [&] {
            const QPoint p = vp->mapTo(view.get(), at(target, 40));
            // A move with no button held shows that the release happened elsewhere. It is sent
            // straight to the view, because QTest still counts the button as pressed and would say
            // so in its own moves.
            QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(view.get(), &move);
        },
        [&] { view->hide(); },
    };
    for (size_t i = 0; i < std::size(ends); i++) {
        view->Drops.clear();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Starts on the target row, which the scrolling above left in sight; row 2 may be out of
        // reach by now.
        Press(vp, at(target));
        Move(vp, at(target, 30));
        ASSERT_EQ(view->GetDragState(), CDragRowView::DRAG_DRAGGING) << i;
        ends[i]();
        EXPECT_EQ(view->GetDragState(), CDragRowView::DRAG_IDLE) << i;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << i;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << i;
        // Pairs the press with its release as long as there is a visible window to take it. Coming
        // after the drag has ended, this release must not report a drop either.
        if (view->isVisible()) Release(vp, at(target, 30));
        EXPECT_TRUE(view->Drops.empty()) << i;
    }
}
