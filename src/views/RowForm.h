#pragma once
// The scrolling area of a row view: its content widget holds the rows and
// is as large as the view's scroll size; its background is the button face.
// It takes no focus itself, so a click on it focuses its view.
#include <QScrollArea>

class CRowForm : public QScrollArea {
    Q_OBJECT
public:
    explicit CRowForm(QWidget* parent);

    // The widget the rows are children of.
    QWidget* GetContent() const { return widget(); }
    void SetScrollSize(const QSize& size);
    QPoint GetScrollPos() const;
    // Clamped to the scroll range.
    void SetScrollPos(const QPoint& pos);
};
