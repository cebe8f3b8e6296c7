#pragma once
// A tab strip that scrolls with the mouse wheel when its tabs do not fit,
// instead of changing the selected tab.
#include <QTabBar>

class CTabCtrlEx : public QTabBar {
    Q_OBJECT
public:
    explicit CTabCtrlEx(QWidget* parent = nullptr);
    // Back to the first tab's end of the strip.
    void ScrollToStart();

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    // The strip's scroll arrow, or null when the tabs fit.
    class QAbstractButton* ScrollButton(bool left) const;
};
