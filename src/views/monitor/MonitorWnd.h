#pragma once
// The monitor picture: on every tick of the views' timer it takes the frame
// the renderer's monitor queue holds, if any, without waiting, draws it
// stretched into its own picture of the window's size and gives the frame
// back at once, so no stage ever waits for it. A paused output shows the
// renderer's still. Quality 0 stretches fast, 1 smooths.
#include <functional>

#include <QImage>
#include <QWidget>

#include "control/MonitorHook.h"

class CEngine;
class CRenderer;
struct tagFRAME;

class CMonitorWnd : public QWidget, public CMonitorView {
    Q_OBJECT
public:
    CMonitorWnd(CEngine& engine, QWidget* parent);

    // The monitored slot, -1 for the output; the engine's.
    void SetSlotQuery(std::function<int()> query) { m_MonitorSlot = std::move(query); }
    void SetFrameSize(int width, int height);
    // A tick of the views' timer.
    void Update();
    void Refresh() override;
    void Clear() override;
    void SetQuality(int quality);
    int GetQuality() const { return m_Quality; }
    const QImage& GetPicture() const { return m_Picture; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawFrame(const tagFRAME& frame);
    void DrawImage(const QImage& image);

    CEngine& m_Engine;
    CRenderer& m_Renderer;
    std::function<int()> m_MonitorSlot;
    QImage m_Picture;  // of the client size
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_Quality = 0;
};
