#include "app/MySizingControlBar.h"

#include <QWidget>

CMySizingControlBar::CMySizingControlBar(int index, const QString& title, QWidget* parent)
    : QDockWidget(title, parent), m_Index(index)
{
    setObjectName(GetBarName(index));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setWidget(new QWidget(this));
    hide();
}

QString CMySizingControlBar::GetBarName(int index)
{
    return QString("Bar%1").arg(index);
}
