/*
 * Provides a dock bar whose docking can be switched off by its context menu or by code. Both ways
 * meet in SetDockable(), which keeps the flag, the action and the allowed areas in step and then
 * floats the bar if need be. A bar docked by other means is floated again by a queued call.
 */
#include "app/MySizingControlBar.h"

#include <QAction>
#include <QWidget>

#include "platform/StringTable.h"

CMySizingControlBar::CMySizingControlBar(int index, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_DockableAction(new QAction(LoadStr(IDS_BAR_DOCKABLE), this))
{
    setObjectName(GetBarName(index));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setWidget(new QWidget(this));
    m_DockableAction->setCheckable(true);
    m_DockableAction->setChecked(true);
    connect(m_DockableAction, &QAction::toggled, this, &CMySizingControlBar::SetDockable);
    addAction(m_DockableAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // A bar that cannot dock goes back to floating whatever docked it (a
    // saved layout, the float button), once the docking is over.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (!floating && !m_Dockable) QMetaObject::invokeMethod(this, &CMySizingControlBar::KeepFloating, Qt::QueuedConnection);
    });
    hide();
}

QString CMySizingControlBar::GetBarName(int index)
{
    return QString("Bar%1").arg(index);
}

void CMySizingControlBar::SetDockable(bool dockable)
{
    m_Dockable = dockable;
    // Called from code, this emits toggled and enters SetDockable() once more with the same value.
    // The inner setChecked() changes nothing and emits nothing, so it ends there.
    m_DockableAction->setChecked(dockable);
    setAllowedAreas(dockable ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea);
    KeepFloating();
}

void CMySizingControlBar::KeepFloating()
{
    // A queued call may arrive after the bar was made dockable or floated again, so the state is
    // checked anew.
    if (m_Dockable || isFloating()) return;
    setFloating(true);
    // A floating bar is a window of its own and is placed in screen coordinates, hence the
    // mapping.
    if (parentWidget()) move(parentWidget()->mapToGlobal(QPoint(0, 0)));
}
