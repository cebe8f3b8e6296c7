/*
 * Keeps one monitor window fitted inside the bar and turns a menu choice into a call of the source
 * hook. Update compares the renderer's frame size with the one kept here, refits the window when
 * they differ, and then lets the window take its frame. The bar and the window share one slot
 * query, so the checked menu item and the paused picture follow the same answer.
 */
#include "views/monitor/MonitorBar.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "engine/Engine.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"
#include "platform/StringTable.h"
#include "views/AspectFit.h"

CMonitorBar::CMonitorBar(CEngine& engine, QWidget* parent)
    : QWidget(parent), m_Engine(engine), m_Wnd(new CMonitorWnd(engine, this))
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setMinimumSize(32, 24);
}

void CMonitorBar::SetSlotQuery(std::function<int()> query)
{
    // A copy stays here before the original is moved into the window, so these two lines cannot
    // change places.
    m_MonitorSlot = query;
    m_Wnd->SetSlotQuery(std::move(query));
}

void CMonitorBar::SetFrameSize(int width, int height)
{
    m_FrameWidth = width;
    m_FrameHeight = height;
    PlaceWnd();
    m_Wnd->SetFrameSize(width, height);
}

void CMonitorBar::Update()
{
    const CRenderer& r = *m_Engine.GetRenderer();
    if (r.GetFrameWidth() != m_FrameWidth || r.GetFrameHeight() != m_FrameHeight)
        SetFrameSize(r.GetFrameWidth(), r.GetFrameHeight());
    m_Wnd->Update();
}

void CMonitorBar::PlaceWnd()
{
    m_Wnd->setGeometry(FitPicture(m_FrameWidth, m_FrameHeight, width(), height(), true));
}

void CMonitorBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlaceWnd();
}

void CMonitorBar::BuildSourceMenu(QMenu& menu)
{
    // Without a query the output counts as monitored.
    const int current = m_MonitorSlot ? m_MonitorSlot() : -1;
    auto add = [&](const QString& text, int slot) {
        QAction* a = menu.addAction(text);
        a->setCheckable(true);
        a->setChecked(slot == current);
        a->setData(slot);
        a->setStatusTip(LoadStr(IDS_PROMPT_MONITOR_OUTPUT));
    };
    add(LoadStr(IDS_MONITOR_DEFAULT), -1);
    for (const CPlugin* p : m_Engine.GetRunList()) add(QString::fromStdString(p->GetName()), p->GetSlotIdx());
}

void CMonitorBar::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    BuildSourceMenu(menu);
    const QAction* chosen = menu.exec(e->globalPos());
    // exec gives null when the menu is dismissed; the source then stays as it is.
    if (chosen && m_OnSource) m_OnSource(chosen->data().toInt());
}
