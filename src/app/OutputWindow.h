#pragma once
// The "Output" window: the renderer's display. With OpenGL, the render thread
// owns a context of its own and draws every frame itself, so a busy user
// interface never holds up the output. Without OpenGL (or with the
// environment variable VANTOR_NO_OPENGL=1) the render thread copies each
// frame into a latest-frame slot and the user-interface thread paints it.
// While the renderer does not draw (stopped, empty or paused) the window
// paints black or the still on the user-interface thread. The picture is
// stretched to the window, or letterboxed when the aspect ratio is kept.
#include <atomic>
#include <cstdint>
#include <memory>

#include <QRect>
#include <QWindow>

#include "engine/Renderer.h"
#include "platform/ArrayEx.h"

class QBackingStore;
class QImage;
class QOpenGLContext;
class QPainter;
class QSocketNotifier;
class CGLFramePainter;

class COutputWindow : public QWindow, public CRenderDisplay {
    Q_OBJECT
public:
    // Becomes the renderer's display; mainWindow (may be null) decides
    // whether full screen is on another screen than the main window.
    explicit COutputWindow(CRenderer& renderer, QWindow* mainWindow = nullptr);
    // Ends the render thread first: nothing may draw into a window that goes.
    ~COutputWindow() override;

    bool UsesOpenGL() const { return m_UseGL; }
    // Applies at once, also while the render thread draws: it reads the flag
    // at every frame.
    void SetKeepAspect(bool keep);
    bool GetKeepAspect() const { return m_KeepAspect.load(std::memory_order_relaxed); }

    // CRenderDisplay
    void SetVideoFormat(int width, int height, int bitCount) override;
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override;
    void Repaint() override;
    bool SwitchFullScreen(bool full) override;
    void RestoreFrame() override;
    bool IsOnOtherMonitor() const override;

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool InitOpenGL();
    void NoteSize();
    void PaintIdle();                  // UI thread, renderer not drawing
    void PaintRaster(bool latest);     // UI thread: the latest frame, or idle
    bool RenderFrameGL(const uint8_t* pixels, uint8_t order);
    void RenderFrameRaster(const uint8_t* pixels, uint8_t order);
    void OnFrameReady();
    QImage FrameImage(const uint8_t* pixels, int width, int height, int bitCount) const;
    void DrawRaster(QPainter& painter, const QRect& rect, const QImage& image) const;

    CRenderer& m_Renderer;
    QWindow* m_MainWindow;
    bool m_UseGL = false;
    bool m_ShownOnce = false;
    QRect m_NormalGeometry;
    Qt::WindowFlags m_NormalFlags;
    QMetaObject::Connection m_ScreenChange;  // while full screen

    // The frame format; changed only while the render thread is parked.
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_BitCount = 0;
    // The drawable size in device pixels, for the render thread.
    std::atomic<int> m_ViewWidth{0};
    std::atomic<int> m_ViewHeight{0};
    std::atomic<bool> m_Exposed{false};
    std::atomic<bool> m_KeepAspect{false};

    // OpenGL: the render thread's context (made on that thread) and one for
    // idle painting on the user-interface thread.
    std::unique_ptr<QOpenGLContext> m_RenderContext;
    std::unique_ptr<CGLFramePainter> m_RenderPainter;
    bool m_RenderGLFailed = false;
    std::unique_ptr<QOpenGLContext> m_IdleContext;
    std::unique_ptr<CGLFramePainter> m_IdlePainter;

    // Raster: three frame slots handed over without locks. The render thread
    // fills m_Back and swaps it with m_Ready; the UI thread swaps m_Ready
    // with m_Front when the fresh bit is set. An eventfd wakes the UI thread.
    static constexpr int FRESH = 4;
    CArrayEx<uint8_t> m_Slot[3];
    int m_Back = 0;
    std::atomic<int> m_Ready{1};
    int m_Front = 2;
    bool m_HasFront = false;
    int m_WakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_WakeNotifier;
    std::unique_ptr<QBackingStore> m_BackingStore;
};
