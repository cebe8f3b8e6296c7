#pragma once
// A dockable bar of the main window. Its content widget comes from the part
// that owns the bar; until then the bar holds an empty placeholder. Views in
// bars refresh only while their bar is visible.
#include <QDockWidget>

class CMySizingControlBar : public QDockWidget {
    Q_OBJECT
public:
    // The object name "Bar<index>" identifies the bar in the saved state.
    CMySizingControlBar(int index, const QString& title, QWidget* parent);

    int GetIndex() const { return m_Index; }
    static QString GetBarName(int index);

private:
    int m_Index;
};
