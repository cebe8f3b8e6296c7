#pragma once
// A table of rows under a column header. The rows are CRowDlg widgets made
// from one row template and stacked in a scrolling form; the header's
// columns start at the left edges of the template's column controls, and
// scroll with the rows. Dragging a header divider moves and stretches the
// controls of that column and those after it in every row while the divider
// moves; a double click on a divider puts its column back to the template's
// width, and Ctrl with the keypad's plus puts every column back. The widths
// are kept in the settings under the view's name followed by "CW" and read
// back when the columns are made. Keys typed in the rows are offered to the
// main window's commands through its key filter.
//
// A derived view makes its rows in CreateRow and fills them in UpdateRow;
// SetRowCount keeps exactly the rows asked for, refreshing those it keeps.
#include <optional>
#include <vector>

#include <QWidget>

#include "views/RowTemplate.h"

class CRowDlg;
class CRowForm;
class QHeaderView;
class QStandardItemModel;

class CRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int HEADER_HEIGHT = 18;
    static constexpr int TOP_MARGIN = 4;  // above the first row

    // SetColumnWidth flags.
    enum {
        SCW_HEADER = 1,       // the header item follows
        SCW_ALL_HEADERS = 2,  // with SCW_HEADER: every header item follows
    };

    struct tagCOLINFO {
        int CtrlId;   // the template control that starts the column
        int TitleId;  // string id of the column's title
    };

    struct COL_STATE {
        int TemplateWidth;
        int CurWidth;
        int CtrlWidth;      // template width of the column's control
        int CtrlIdx;        // the control's index in the template
        int SpinIdx;        // the spin button after the column's edit, or -1
        int SpinWidth;      // template width of that spin button
        int SpinOffset;     // from the edit's right edge to the spin button in the template
    };

    // The name is the start of the settings value of the column widths.
    explicit CRowView(const QString& name, QWidget* parent = nullptr);
    // Writes the column widths.
    ~CRowView() override;

    // Builds the columns once from the template, which must outlive the
    // view; false when the count is below 1, the columns exist, or a
    // column's control is missing or not right of the column before.
    bool CreateCols(int colCount, const tagCOLINFO* colInfo, const CRowTemplate& tpl);
    // Makes the view hold exactly n rows; false for a negative count, before
    // the columns exist, or when a new row could not be made.
    bool SetRowCount(int n);
    // As SetRowCount, then scrolls to the position, clamped to the scroll
    // range; a view not shown yet scrolls when it is shown.
    bool SetRowCountAndScroll(int n, const QPoint& pos);
    // A width below 0 means the template's width.
    void SetColumnWidth(int col, int width, int flags = 0);
    void ResetColumnWidths();

    // The row under a point in the view's coordinates, or -1.
    int RowFromPoint(const QPoint& pos) const;
    // For a context menu opened from the keyboard (a global point of
    // (-1, -1)): the focused row control's top-left, or the view's, plus
    // (10, 10); true when the point was replaced.
    bool FixContextMenuPoint(QPoint& globalPos) const;
    // Keys typed in the view and its rows reach the main window's commands
    // once the owner installs its key filter on the view (it follows the
    // rows as they come).

    int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
    CRowDlg* GetRow(int row) const { return m_Rows[static_cast<size_t>(row)]; }
    int GetColumnCount() const { return static_cast<int>(m_ColState.size()); }
    const COL_STATE& GetColState(int col) const { return m_ColState[static_cast<size_t>(col)]; }
    const CRowTemplate* GetTemplate() const { return m_Template; }
    QSize GetRowSize() const { return m_RowSize; }
    CRowForm* GetForm() const { return m_Form; }
    QHeaderView* GetHeader() const { return m_Header; }
    QStandardItemModel* GetHeaderModel() const { return m_HeaderModel; }
    QPoint GetScrollPos() const;

protected:
    // A new row made from the view's template, or null; the base makes none.
    virtual CRowDlg* CreateRow(int row);
    // Refreshes a row from the model; the base does nothing.
    virtual void UpdateRow(int row);

    bool eventFilter(QObject* obj, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Where one control goes across a row.
    struct CTRL_SPAN {
        int CtrlIdx;
        int Left;
        int Right;
    };

    static bool IsResetKey(const QKeyEvent& e);
    std::vector<int> ReadWidths(int count) const;
    void WriteWidths() const;
    QByteArray WidthsValueName() const;

    void ApplyColumnWidth(int col, int width, int firstRow);
    // Lays out the controls of column col and after it in the rows from
    // firstRow on, and sets the row width.
    void LayoutRows(int col, int firstRow);
    std::vector<CTRL_SPAN> GetSpans(int col) const;
    // The scroll width, the header items as the flags say, and the header.
    void OnColumnsChanged(int col, int flags);
    void PositionHeader();
    QSize ScrollSize(int rows) const;
    bool AddRows(int n);
    void RemoveRows(int n);
    void ApplyPendingScroll();

    QString m_Name;
    CRowForm* m_Form;
    QHeaderView* m_Header;
    QStandardItemModel* m_HeaderModel;
    const CRowTemplate* m_Template = nullptr;
    std::vector<CRowDlg*> m_Rows;
    std::vector<COL_STATE> m_ColState;
    QSize m_RowSize;
    int m_LeftMargin = 0;
    std::optional<QPoint> m_PendingScroll;
};
