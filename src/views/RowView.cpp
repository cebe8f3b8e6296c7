/*
 * Keeps a header and a stack of row widgets in step from one list of column widths, m_ColState.
 * CreateCols has to succeed first: it takes the geometry from the template, puts stored widths
 * over it when they are usable, and until then SetRowCount refuses. A width change is written to
 * m_ColState, LayoutRows works out the control positions from it, and OnColumnsChanged then brings
 * the scroll range and the header along. Changes of the row count work at the end of m_Rows, so a
 * row's index stays its place in the stack.
 */
#include "views/RowView.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QtEndian>

#include "platform/StringTable.h"
#include "settings/Persist.h"
#include "views/RowDlg.h"
#include "views/RowForm.h"

CRowView::CRowView(const QString& name, QWidget* parent)
    : QWidget(parent),
      m_Name(name),
      m_Form(new CRowForm(this)),
      m_Header(new QHeaderView(Qt::Horizontal, this)),
      m_HeaderModel(new QStandardItemModel(m_Header))
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    m_Header->setModel(m_HeaderModel);
    m_Header->setSectionResizeMode(QHeaderView::Interactive);
    m_Header->setStretchLastSection(false);
    // A column may be 0 wide, both in the stored widths and after a drag; a larger minimum here
    // would leave the header section wider than its column.
    m_Header->setMinimumSectionSize(0);
    m_Header->setDefaultAlignment(Qt::AlignCenter);
    m_Header->setSectionsClickable(false);
    m_Header->setHighlightSections(false);
    m_Header->setFocusPolicy(Qt::NoFocus);
    // A divider drag resizes the section as the mouse moves.
    connect(m_Header, &QHeaderView::sectionResized, this,
            [this](int col, int, int width) { SetColumnWidth(col, width); });
    // The header has not resized the section itself here, as it has in a drag, so SCW_HEADER is
    // needed to make it follow.
    connect(m_Header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int col) { SetColumnWidth(col, -1, SCW_HEADER); });
    connect(m_Form->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CRowView::PositionHeader);
}

CRowView::~CRowView()
{
    // No columns means that CreateCols never succeeded; writing then would replace the stored
    // widths with an empty value.
    if (!m_ColState.empty()) WriteWidths();
    // A deleted widget takes itself out of its parent, so the form does not delete these rows
    // again when it goes.
    for (CRowDlg* row : m_Rows) delete row;
}

// Columns ----------------------------------------------------------------------

bool CRowView::CreateCols(int colCount, const tagCOLINFO* colInfo, const CRowTemplate& tpl)
{
    if (colCount < 1 || !m_ColState.empty()) return false;
    std::vector<COL_STATE> cols(static_cast<size_t>(colCount));
    std::vector<int> left(cols.size());
    for (size_t i = 0; i < cols.size(); i++) {
        COL_STATE& c = cols[i];
        c.CtrlIdx = tpl.Find(colInfo[i].CtrlId);
        if (c.CtrlIdx < 0) return false;
        const CRowTemplate::tagCTRL& ctrl = tpl.Ctrls[static_cast<size_t>(c.CtrlIdx)];
        left[i] = ctrl.Rect.x();
        c.CtrlWidth = ctrl.Rect.width();
        c.SpinIdx = -1;
        c.SpinWidth = c.SpinOffset = 0;
        const size_t next = static_cast<size_t>(c.CtrlIdx) + 1;
        // A spin button belongs to the column only when it comes directly after the edit in the
        // template's order.
        if (ctrl.Kind == CRowTemplate::EDIT && next < tpl.Ctrls.size() && tpl.Ctrls[next].Kind == CRowTemplate::SPIN) {
            c.SpinIdx = static_cast<int>(next);
            c.SpinWidth = tpl.Ctrls[next].Rect.width();
            c.SpinOffset = tpl.Ctrls[next].Rect.x() - (ctrl.Rect.x() + ctrl.Rect.width());
        }
    }
    // Column 0 takes in the margin before its control; the last column
    // reaches the template's right edge.
    for (size_t i = 0; i < cols.size(); i++) {
        const int end = i + 1 < cols.size() ? left[i + 1] : tpl.Size.width();
        if (left[i] < 0 || end < left[i]) return false;
        // With left edges 4 and 100 in a template 160 wide, column 0 becomes 100 wide and column 1
        // becomes 60, which adds up to the template's width.
        cols[i].TemplateWidth = end - (i == 0 ? 0 : left[i]);
    }
    const std::vector<int> saved = ReadWidths(colCount);
    for (size_t i = 0; i < cols.size(); i++) cols[i].CurWidth = saved.empty() ? cols[i].TemplateWidth : saved[i];

    m_Template = &tpl;
    m_ColState = std::move(cols);
    m_LeftMargin = left[0];
    int curSum = 0;
    for (const COL_STATE& c : m_ColState) curSum += c.CurWidth;
    m_RowSize = QSize(curSum, tpl.Size.height());

    // resizeSection emits sectionResized, which would come back into SetColumnWidth for columns
    // still being set up. The model's signals are not blocked, so the header still gets its
    // sections.
    const QSignalBlocker block(m_Header);
    m_HeaderModel->setColumnCount(colCount);
    for (int i = 0; i < colCount; i++) {
        m_HeaderModel->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(LoadStr(colInfo[i].TitleId)));
        m_Header->resizeSection(i, m_ColState[static_cast<size_t>(i)].CurWidth);
    }
    m_Form->SetScrollSize({});
    PositionHeader();
    return true;
}

void CRowView::SetColumnWidth(int col, int width, int flags)
{
    if (col < 0 || col >= GetColumnCount()) return;
    if (width < 0) width = m_ColState[static_cast<size_t>(col)].TemplateWidth;
    ApplyColumnWidth(col, width, 0);
    OnColumnsChanged(col, flags);
}

void CRowView::ResetColumnWidths()
{
    if (m_ColState.empty()) return;
    for (COL_STATE& c : m_ColState) c.CurWidth = c.TemplateWidth;
    LayoutRows(0, 0);
    OnColumnsChanged(0, SCW_HEADER | SCW_ALL_HEADERS);
}

// PositionHeader comes last so that it reads the scroll bar after the new scroll size is set. The
// blocker keeps resizeSection from calling SetColumnWidth again.
void CRowView::OnColumnsChanged(int col, int flags)
{
    m_Form->SetScrollSize(ScrollSize(GetRowCount()));
    update();
    if (flags & SCW_HEADER) {
        const QSignalBlocker block(m_Header);
        for (int i = 0; i < GetColumnCount(); i++)
            if (i == col || (flags & SCW_ALL_HEADERS)) m_Header->resizeSection(i, m_ColState[static_cast<size_t>(i)].CurWidth);
    }
    PositionHeader();
}

void CRowView::ApplyColumnWidth(int col, int width, int firstRow)
{
    COL_STATE& c = m_ColState[static_cast<size_t>(col)];
    if (width == c.CurWidth) return;
    c.CurWidth = width;
    LayoutRows(col, firstRow);
}

// Each control keeps its template gap to the next column, and never gets a
// right edge left of its left edge; a spin button keeps its width and its
// place after its edit.
std::vector<CRowView::CTRL_SPAN> CRowView::GetSpans(int col) const
{
    std::vector<CTRL_SPAN> spans;
    int x = 0;
    for (size_t j = 0; j < m_ColState.size(); j++) {
        const COL_STATE& c = m_ColState[j];
        // Column 0 starts at 0 but its control starts at the margin; in the other columns the
        // control starts where the column does.
        const int left = j == 0 ? m_LeftMargin : x;
        x += c.CurWidth;
        // Columns before col are skipped only after their width has been added to x, so the later
        // ones still get their true place.
        if (static_cast<int>(j) < col) continue;
        // A column 80 wide with a control of 70 has a gap of 10: at a width of 50 the control gets
        // 40, and at a width of 5 it gets 0. In column 0 the gap includes the left margin.
        const int right = std::max(left, left + c.CurWidth - (c.TemplateWidth - c.CtrlWidth));
        spans.push_back({c.CtrlIdx, left, right});
        if (c.SpinIdx >= 0) {
            const int spinLeft = std::max(left, right + c.SpinOffset);
            spans.push_back({c.SpinIdx, spinLeft, spinLeft + c.SpinWidth});
        }
    }
    return spans;
}

void CRowView::LayoutRows(int col, int firstRow)
{
    int width = 0;
    for (const COL_STATE& c : m_ColState) width += c.CurWidth;
    m_RowSize.setWidth(width);
    // One set of spans serves all rows, because AddRows turns away a row made from another
    // template. Only x and width change; each control keeps its own y and height.
    const std::vector<CTRL_SPAN> spans = GetSpans(col);
    // Plain moves: the widgets' repaints merge into one paint of what is
    // shown, and turning updates off and on would walk every widget twice.
    for (size_t r = static_cast<size_t>(firstRow); r < m_Rows.size(); r++) {
        CRowDlg* row = m_Rows[r];
        for (const CTRL_SPAN& s : spans) {
            QWidget* w = row->GetCtrlAt(s.CtrlIdx);
            w->setGeometry(s.Left, w->y(), s.Right - s.Left, w->height());
        }
        row->resize(m_RowSize);
    }
}

void CRowView::PositionHeader()
{
    // Moved left by the horizontal scroll, so that the titles stay over
    // their columns.
    const int x = m_Form->horizontalScrollBar()->value();
    // Scrolled by 30 in a view 200 wide, the header lies at -30 and is 230 wide, so it still
    // reaches the right edge.
    m_Header->setGeometry(-x, 0, width() + x, HEADER_HEIGHT);
}

// Column widths in the settings -------------------------------------------------

QByteArray CRowView::WidthsValueName() const
{
    return (m_Name + QStringLiteral("CW")).toUtf8();
}

// Used only when the value holds exactly one width per column, each a size
// a widget can have; otherwise the template's widths stay.
std::vector<int> CRowView::ReadWidths(int count) const
{
    std::vector<qint32> stored(static_cast<size_t>(count) + 1);  // room to see a longer value
    int size = static_cast<int>(stored.size() * sizeof(qint32));
    // For 7 columns the buffer has 32 bytes, and a value of any size but 28 is turned down.
    if (!CPersist::ReadBinary(CPersist::SETTINGS, WidthsValueName().constData(), stored.data(), size) ||
        size != count * static_cast<int>(sizeof(qint32)))
        return {};
    std::vector<int> widths(static_cast<size_t>(count));
    for (size_t i = 0; i < widths.size(); i++) {
        widths[i] = qFromLittleEndian(stored[i]);
        // One width out of range discards the whole set, so stored and template widths are not
        // mixed.
        if (widths[i] < 0 || widths[i] > QWIDGETSIZE_MAX) return {};
    }
    return widths;
}

void CRowView::WriteWidths() const
{
    std::vector<qint32> stored;
    for (const COL_STATE& c : m_ColState) stored.push_back(qToLittleEndian<qint32>(c.CurWidth));
    CPersist::WriteBinary(CPersist::SETTINGS, WidthsValueName().constData(), stored.data(),
                          static_cast<int>(stored.size() * sizeof(qint32)));
}

// Rows ---------------------------------------------------------------------------

CRowDlg* CRowView::CreateRow(int)
{
    return nullptr;
}

void CRowView::UpdateRow(int) {}

bool CRowView::SetRowCount(int n)
{
    if (n < 0 || !m_Template) return false;
    const int count = GetRowCount();
    // The scroll size is set before the pending position is applied, since that position is
    // limited by the range. Going from 5 rows to 3 then refreshes rows 0 to 2 and removes 3 and 4;
    // going from 3 to 5 refreshes the same three and makes 3 and 4.
    m_Form->SetScrollSize(ScrollSize(n));
    if (n > 0)
        ApplyPendingScroll();
    else
        m_PendingScroll.reset();
    for (int i = 0; i < std::min(n, count); i++) UpdateRow(i);
    if (n < count) RemoveRows(n);
    return n > count ? AddRows(n) : true;
}

QSize CRowView::ScrollSize(int rows) const
{
    // Three rows of height 20 give 4 + 60 = 64.
    return rows > 0 ? QSize(m_RowSize.width(), TOP_MARGIN + rows * m_RowSize.height()) : QSize();
}

bool CRowView::SetRowCountAndScroll(int n, const QPoint& pos)
{
    m_PendingScroll = pos;
    return SetRowCount(n);
}

void CRowView::ApplyPendingScroll()
{
    // The scroll range is known once the form has its size.
    if (!m_PendingScroll || !m_Form->isVisible()) return;
    // Until the form is visible the position stays pending, and showEvent tries again.
    m_Form->SetScrollPos(*m_PendingScroll);
    m_PendingScroll.reset();
}

bool CRowView::AddRows(int n)
{
    const int first = GetRowCount();
    bool ok = true;
    m_Rows.reserve(static_cast<size_t>(n));
    QWidget* content = m_Form->GetContent();
    for (int i = first; i < n; i++) {
        CRowDlg* row = CreateRow(i);
        if (row && &row->GetTemplate() != m_Template) {
            delete row;  // its controls are not the columns' controls
            row = nullptr;
        }
        if (!row) {
            // The rows made before the failure stay in the view; the scroll size, already set for
            // n rows, is cut back below.
            ok = false;
            break;
        }
        row->m_View = this;
        row->m_RowIdx = i;
        row->setParent(content);
        row->move(0, TOP_MARGIN + i * m_RowSize.height());
        row->installEventFilter(this);
        // Key events go to the focused control and a filter does not cover an object's children,
        // so each control present now gets the filter too.
        for (QWidget* w : row->findChildren<QWidget*>()) w->installEventFilter(this);
        m_Rows.push_back(row);
    }
    // New rows come at the template's widths; from the first column that
    // differs, they follow the columns before they are shown.
    for (size_t c = 0; c < m_ColState.size(); c++) {
        if (m_ColState[c].CurWidth == m_ColState[c].TemplateWidth) continue;
        LayoutRows(static_cast<int>(c), first);
        break;
    }
    // setParent hides a widget, so new rows need an explicit show, which comes after the layout.
    for (size_t i = static_cast<size_t>(first); i < m_Rows.size(); i++) m_Rows[i]->show();
    if (!ok) m_Form->SetScrollSize(ScrollSize(GetRowCount()));
    return ok;
}

// A row may be the sender of the signal that shrinks the view, so rows go
// once control is back in the event loop.
void CRowView::RemoveRows(int n)
{
    for (size_t i = static_cast<size_t>(n); i < m_Rows.size(); i++) {
        m_Rows[i]->hide();
        m_Rows[i]->m_View = nullptr;
        m_Rows[i]->deleteLater();
    }
    // The rows leave the list at once, though the widgets live on until the event loop deletes
    // them, so GetRowCount is right on return.
    m_Rows.resize(static_cast<size_t>(n));
}

int CRowView::RowFromPoint(const QPoint& pos) const
{
    const QWidget* viewport = m_Form->viewport();
    // A point over the header or a scroll bar lies outside the viewport and hits no row.
    if (!viewport->rect().contains(viewport->mapFrom(this, pos)) || m_Rows.empty()) return -1;
    const QPoint p = m_Form->GetContent()->mapFrom(this, pos);
    const int i = (p.y() - TOP_MARGIN) / m_RowSize.height();
    // Integer division rounds towards zero, so a point just above the first row would give index 0
    // without the margin test.
    if (p.y() < TOP_MARGIN || i >= GetRowCount()) return -1;
    return m_Rows[static_cast<size_t>(i)]->geometry().contains(p) ? i : -1;
}

QPoint CRowView::GetScrollPos() const
{
    return m_Form->GetScrollPos();
}

bool CRowView::FixContextMenuPoint(QPoint& globalPos) const
{
    if (globalPos != QPoint(-1, -1)) return false;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* content = m_Form->GetContent();
    const bool inRow = focus && focus != content && content->isAncestorOf(focus);
    globalPos = (inRow ? focus : static_cast<const QWidget*>(this))->mapToGlobal(QPoint(10, 10));
    return true;
}

// Keys and layout ---------------------------------------------------------------

bool CRowView::IsResetKey(const QKeyEvent& e)
{
    return e.key() == Qt::Key_Plus && (e.modifiers() & Qt::ControlModifier) && (e.modifiers() & Qt::KeypadModifier);
}

bool CRowView::eventFilter(QObject* obj, QEvent* e)
{
    // Rows: the reset key wherever the focus is in them, before the control.
    if (e->type() == QEvent::KeyPress && obj == QApplication::focusWidget() &&
        IsResetKey(*static_cast<QKeyEvent*>(e))) {
        ResetColumnWidths();
        // True ends the event here: the control does not see the key, and it does not travel up to
        // keyPressEvent, which would reset again.
        return true;
    }
    return QWidget::eventFilter(obj, e);
}

void CRowView::keyPressEvent(QKeyEvent* e)
{
    if (IsResetKey(*e))
        ResetColumnWidths();
    else
        QWidget::keyPressEvent(e);
}

void CRowView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // In a view lower than the header the form gets height 0 instead of a negative one.
    m_Form->setGeometry(0, HEADER_HEIGHT, width(), std::max(0, height() - HEADER_HEIGHT));
    PositionHeader();
}

void CRowView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    ApplyPendingScroll();
}
