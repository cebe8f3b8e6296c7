#pragma once
// The content of the monitor bar: the monitor window placed in it with the
// frame's shape, centred, and a context menu of sources, "<default>" (the
// output) and every stage of the run list, the monitored one checked. The
// choice goes to the source hook, which records it and sets the engine's
// monitor slot.
#include <functional>

#include <QWidget>

#include "views/monitor/MonitorWnd.h"

class QMenu;

class CMonitorBar : public QWidget {
    Q_OBJECT
public:
    // Slot -1 is the output.
    using SourceHook = std::function<void(int slot)>;

    CMonitorBar(CEngine& engine, QWidget* parent);

    CMonitorWnd& GetMonitorWnd() { return *m_Wnd; }
    void SetSourceHook(SourceHook hook) { m_OnSource = std::move(hook); }
    void SetSlotQuery(std::function<int()> query);
    void SetFrameSize(int width, int height);
    // A tick of the views' timer: follows the renderer's frame size, then
    // the monitor window takes its frame.
    void Update();
    // Filled for the engine's run list; the items carry the slot they choose.
    void BuildSourceMenu(QMenu& menu);

    // A docked bar starts at a size that shows the picture, not the minimum.
    QSize sizeHint() const override { return {240, 180}; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void PlaceWnd();

    CEngine& m_Engine;
    CMonitorWnd* m_Wnd;
    SourceHook m_OnSource;
    std::function<int()> m_MonitorSlot;
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
};
