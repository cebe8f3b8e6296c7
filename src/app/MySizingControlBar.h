#pragma once
// A dockable bar of the main window. Its content widget comes from the part
// that owns the bar; until then the bar holds an empty placeholder. Views in
// bars refresh only while their bar is visible. The bar's context menu has
// the switch "Dockable": off, the bar cannot dock and floats at the main
// window's client origin.
#include <QDockWidget>

class QAction;

class CMySizingControlBar : public QDockWidget {
    Q_OBJECT
public:
    // The object name "Bar<index>" identifies the bar in the saved state.
    CMySizingControlBar(int index, const QString& title, QWidget* parent);

    static QString GetBarName(int index);

    void SetDockable(bool dockable);
    bool IsDockable() const { return m_Dockable; }
    QAction* GetDockableAction() const { return m_DockableAction; }

private:
    // Floats a bar that cannot dock, at the main window's client origin.
    void KeepFloating();

    bool m_Dockable = true;
    QAction* m_DockableAction;
};
