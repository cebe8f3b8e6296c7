/*
 * Fills m_Picture from the renderer and paints the widget from that picture alone. Update draws
 * the frame waiting in the monitor queue; Refresh draws the still when the output is both paused
 * and monitored. Both end in DrawImage, which stretches to the picture's size, so a resize makes
 * the new picture first and then calls Refresh.
 */
#include "views/monitor/MonitorWnd.h"

#include <QPainter>

#include "engine/Engine.h"
#include "engine/Frame.h"
#include "engine/Renderer.h"

namespace {

QImage::Format FrameFormat(int bitCount, uint8_t order)
{
    switch (bitCount) {
    case 16:
        return QImage::Format_RGB16;
    case 24:
        return order == PIXEL_RGBA ? QImage::Format_RGB888 : QImage::Format_BGR888;
    case 32:
        return order == PIXEL_RGBA ? QImage::Format_RGBX8888 : QImage::Format_RGB32;
    // Any other depth is passed back as invalid, and DrawFrame then draws nothing.
    default:
        return QImage::Format_Invalid;
    }
}

}  // namespace

CMonitorWnd::CMonitorWnd(CEngine& engine, QWidget* parent)
    : QWidget(parent), m_Engine(engine), m_Renderer(*engine.GetRenderer())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMonitorWnd::SetFrameSize(int width, int height)
{
    m_FrameWidth = width;
    m_FrameHeight = height;
}

void CMonitorWnd::Update()
{
    tagFRAME* frame;
    if (m_Renderer.GetMonitorQueue().Read(frame) != QR_SUCCESS) return;
    DrawFrame(*frame);
    // Only after the drawing, because the QImage in DrawFrame wraps the frame's buffer without a
    // copy.
    m_Engine.DropFrame(frame);
    update();
}

// The frame is read where it lies; only the stretch writes pixels.
void CMonitorWnd::DrawFrame(const tagFRAME& frame)
{
    const int bits = m_Renderer.GetBitCount(), w = m_Renderer.GetFrameWidth(), h = m_Renderer.GetFrameHeight();
    const QImage::Format format = FrameFormat(bits, frame.Order);
    if (format == QImage::Format_Invalid || w <= 0 || h <= 0) return;
    // The row length is passed because QImage otherwise assumes rows padded to 4 bytes: 101 pixels
    // of 24 bits take 303 bytes here, not 304.
    DrawImage(QImage(frame.Buf, w, h, w * (bits / 8), format));
}

void CMonitorWnd::DrawImage(const QImage& image)
{
    // There is no picture before the first resizeEvent.
    if (m_Picture.isNull()) return;
    QPainter p(&m_Picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_Quality == 1);
    p.drawImage(m_Picture.rect(), image);
}

void CMonitorWnd::Refresh()
{
    const bool output = !m_MonitorSlot || m_MonitorSlot() < 0;
    if (m_Renderer.IsPausedOut() && output) {
        const CArrayEx<uint8_t>& still = m_Renderer.GetStill();
        const int w = m_Renderer.GetFrameWidth(), h = m_Renderer.GetFrameHeight();
        if (!still.IsEmpty() && w > 0 && h > 0) DrawImage(QImage(still.GetData(), w, h, w * 3, QImage::Format_BGR888));
        repaint();
        return;
    }
    if (!m_Renderer.IsPausedOut() && m_Engine.GetPluginCount() == 0) Clear();
    update();
}

void CMonitorWnd::Clear()
{
    m_Picture.fill(Qt::black);
    update();
}

void CMonitorWnd::SetQuality(int quality)
{
    if (quality == m_Quality) return;
    m_Quality = quality;
    // While running, the next frame drawn takes up the new quality; when paused, the still must be
    // drawn again.
    if (m_Renderer.IsPausedOut()) Refresh();
}

void CMonitorWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // At least 1 by 1, since an empty QImage is null and cannot be painted on.
    m_Picture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_Picture.fill(Qt::black);
    Refresh();
}

void CMonitorWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_Picture);
}
