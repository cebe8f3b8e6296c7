/*
 * Shows rendered frames in a window of its own, through OpenGL or, where that fails or is turned
 * off, through a raster backing store. With OpenGL the render thread draws with its own context,
 * while the user-interface thread uses a second one for the paused or idle picture. In raster mode
 * the render thread only copies pixels: three slots change hands through one atomic value, and an
 * eventfd wakes the user-interface thread to paint. The window registers itself with the renderer
 * as its display, and must stop it before releasing what the frames use.
 */
#include "app/OutputWindow.h"

#include <cstdio>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QSurfaceFormat>
#include <QThread>

#include "views/AspectFit.h"
#include "app/GLFramePainter.h"
#include "engine/Frame.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"

namespace {
constexpr const char* PLACEMENT_NAME = "Renderer";
}

COutputWindow::COutputWindow(CRenderer& renderer, QWindow* mainWindow)
    : m_Renderer(renderer), m_MainWindow(mainWindow)
{
    setTitle(LoadStr(IDS_OUTPUT_TITLE));
    resize(m_Renderer.GetFrameWidth() > 0 ? m_Renderer.GetFrameWidth() : 320,
           m_Renderer.GetFrameHeight() > 0 ? m_Renderer.GetFrameHeight() : 240);
    // Setting the variable to 1 skips OpenGL altogether; otherwise the raster path is taken only
    // if InitOpenGL() fails.
    m_UseGL = qEnvironmentVariableIntValue("VANTOR_NO_OPENGL") != 1 && InitOpenGL();
    if (!m_UseGL) {
        std::fprintf(stderr, "%s\n", LoadStr(IDS_NO_OPENGL));
        setSurfaceType(QSurface::RasterSurface);
        create();
        m_BackingStore = std::make_unique<QBackingStore>(this);
        // Non-blocking, so neither a write on the render thread nor a read on the user-interface
        // thread can stall.
        m_WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_WakeFd >= 0) {
            m_WakeNotifier = std::make_unique<QSocketNotifier>(m_WakeFd, QSocketNotifier::Read);
            connect(m_WakeNotifier.get(), &QSocketNotifier::activated, this, &COutputWindow::OnFrameReady);
        }
    }
    m_NormalFlags = flags();
    SetVideoFormat(m_Renderer.GetFrameWidth(), m_Renderer.GetFrameHeight(), m_Renderer.GetBitCount());
    // Comes last, so the renderer gets a display whose surface, slots and format are already set
    // up.
    m_Renderer.SetDisplay(this);
}

// The idle context proves that OpenGL works on this window; the render
// thread makes its own context at its first frame.
bool COutputWindow::InitOpenGL()
{
    // Surface type and format take effect when the native window is created, so both must be set
    // before create().
    setSurfaceType(QSurface::OpenGLSurface);
    // The renderer's timer paces the output, not the display's refresh.
    QSurfaceFormat format = requestedFormat();
    format.setSwapInterval(0);
    setFormat(format);
    create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requestedFormat());
    auto painter = std::make_unique<CGLFramePainter>();
    if (!context->create() || !context->makeCurrent(this) || !painter->Init()) {
        // Drops the native window, so that the constructor can create it again with a raster
        // surface.
        destroy();
        return false;
    }
    context->doneCurrent();
    m_IdleContext = std::move(context);
    m_IdlePainter = std::move(painter);
    return true;
}

COutputWindow::~COutputWindow()
{
    // Must come first: the contexts, slots and descriptor released below are used by
    // RenderFrame().
    m_Renderer.Destroy();
    m_Renderer.SetDisplay(nullptr);
    // Leaving full screen before the placement is saved keeps the full-screen geometry out of the
    // settings.
    if (m_Renderer.IsFullScreen()) SwitchFullScreen(false);
    if (m_ShownOnce) CPersist::SaveWindowPlacement(CPersist::SETTINGS, this, PLACEMENT_NAME);
    // The render thread has ended; its context is only released here.
    m_RenderPainter.reset();
    m_RenderContext.reset();
    if (m_WakeFd >= 0) {
        // The notifier goes before the descriptor is closed, so it never watches a closed one.
        m_WakeNotifier.reset();
        ::close(m_WakeFd);
    }
}

void COutputWindow::SetVideoFormat(int width, int height, int bitCount)
{
    m_FrameWidth = width;
    m_FrameHeight = height;
    m_BitCount = bitCount;
    if (m_UseGL) return;
    // Rows are packed without padding: 320 x 240 at 16 bits takes 153600 bytes. Missing dimensions
    // give empty slots. The slots are resized without a lock, so no frame may be rendered
    // meanwhile.
    const int size = width > 0 && height > 0 ? width * height * bitCount / 8 : 0;
    for (CArrayEx<uint8_t>& slot : m_Slot) slot.SetSize(size);
    // Forget both the frame on show and one still waiting, since their pixels were laid out for
    // the previous format.
    m_HasFront = false;
    m_Ready.fetch_and(~FRESH);
}

void COutputWindow::SetKeepAspect(bool keep)
{
    // exchange() returns the previous setting, so a repaint is requested only on a real change.
    if (m_KeepAspect.exchange(keep, std::memory_order_relaxed) != keep) Repaint();
}

// Render thread -------------------------------------------------------------

bool COutputWindow::RenderFrame(const uint8_t* pixels, uint8_t order)
{
    if (m_BitCount != 16 && m_BitCount != 24 && m_BitCount != 32) return false;
    if (!m_UseGL) {
        RenderFrameRaster(pixels, order);
        return true;
    }
    return RenderFrameGL(pixels, order);
}

bool COutputWindow::RenderFrameGL(const uint8_t* pixels, uint8_t order)
{
    if (!m_Exposed.load(std::memory_order_acquire)) return true;  // nothing to draw on
    if (m_RenderContext && m_RenderContext->thread() != QThread::currentThread()) {
        // The render thread was made anew: a context serves one thread only.
        m_RenderPainter.reset();
        // The painter is released before the context that its OpenGL objects belong to.
        m_RenderContext.reset();
    }
    if (!m_RenderContext) {
        if (m_RenderGLFailed) return false;
        // Made here, so that it belongs to the render thread.
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(requestedFormat());
        auto painter = std::make_unique<CGLFramePainter>();
        if (!context->create() || !context->makeCurrent(this) || !painter->Init()) {
            // Remembered so that later frames fail at once and don't try to build a context each
            // time.
            m_RenderGLFailed = true;
            return false;
        }
        m_RenderContext = std::move(context);
        m_RenderPainter = std::move(painter);
    } else if (!m_RenderContext->makeCurrent(this)) {
        return false;
    }
    // The view size is in device pixels and is kept up to date by the user-interface thread, which
    // is why it is read atomically.
    m_RenderPainter->Draw(pixels, m_FrameWidth, m_FrameHeight, m_BitCount, order, m_ViewWidth.load(),
                          m_ViewHeight.load(), GetKeepAspect());
    m_RenderContext->swapBuffers(this);
    return true;
}

void COutputWindow::RenderFrameRaster(const uint8_t* pixels, uint8_t order)
{
    // m_Back is the render thread's own slot; the other thread never touches it, so filling it
    // needs no lock.
    CArrayEx<uint8_t>& slot = m_Slot[m_Back];
    const auto bytes = static_cast<size_t>(slot.GetSize());
    // The slots hold B, G, R, A, as the painter expects; the copy swaps if need be.
    if (order == PIXEL_RGBA)
        SwapRedBlue(reinterpret_cast<const uint32_t*>(pixels), reinterpret_cast<uint32_t*>(slot.GetData()), bytes / 4);
    else
        std::memcpy(slot.GetData(), pixels, bytes);
    // Publishes the filled slot and takes the one that was waiting. With back 0 and ready 1, ready
    // becomes 0 with FRESH and back becomes 1. If the waiting frame was never shown it is simply
    // overwritten, so rendering never waits for painting.
    m_Back = m_Ready.exchange(m_Back | FRESH, std::memory_order_acq_rel) & ~FRESH;
    const uint64_t one = 1;
    // The eventfd adds up the writes, so several frames may lead to a single wake-up.
    if (m_WakeFd >= 0) [[maybe_unused]] const ssize_t n = ::write(m_WakeFd, &one, sizeof one);
}

// User-interface thread -----------------------------------------------------

void COutputWindow::OnFrameReady()
{
    uint64_t count;
    // Reading resets the counter, which stops the notifier from firing again until the next frame.
    [[maybe_unused]] const ssize_t n = ::read(m_WakeFd, &count, sizeof count);
    // A wake-up can come without a new frame, for instance after SetVideoFormat() cleared the
    // flag. Swapping then would bring back an old slot.
    if (!(m_Ready.load(std::memory_order_acquire) & FRESH)) return;
    // Hands back the slot shown so far and takes the fresh one. With front 2 and ready 0 plus
    // FRESH, front becomes 0 and ready 2 without the flag. The three indexes thus stay distinct.
    m_Front = m_Ready.exchange(m_Front, std::memory_order_acq_rel) & ~FRESH;
    m_HasFront = true;
    if (m_Renderer.IsDrawing()) PaintRaster(true);
}

void COutputWindow::NoteSize()
{
    // OpenGL viewports count device pixels: a width of 400 at a ratio of 1.5 gives 600.
    const qreal dpr = devicePixelRatio();
    m_ViewWidth = qRound(width() * dpr);
    m_ViewHeight = qRound(height() * dpr);
}

void COutputWindow::resizeEvent(QResizeEvent* e)
{
    NoteSize();
    if (m_BackingStore) m_BackingStore->resize(e->size());
    QWindow::resizeEvent(e);
}

void COutputWindow::exposeEvent(QExposeEvent*)
{
    NoteSize();
    // The release pairs with the acquire in RenderFrameGL(), so a render thread that sees the
    // window exposed also sees the size noted just before.
    m_Exposed.store(isExposed(), std::memory_order_release);
    if (isExposed()) Repaint();
}

void COutputWindow::showEvent(QShowEvent* e)
{
    // The saved placement is applied at the first show only, so hiding and showing keeps the
    // window where the user left it. The flag also tells the destructor that there is a placement
    // to save.
    if (!m_ShownOnce) {
        m_ShownOnce = true;
        CPersist::RestoreWindowPlacement(CPersist::SETTINGS, this, PLACEMENT_NAME);
    }
    QWindow::showEvent(e);
}

void COutputWindow::Repaint()
{
    // Doesn't paint here: it leads to an UpdateRequest, handled in event(), and requests made in
    // quick succession can be merged.
    requestUpdate();
}

bool COutputWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::UpdateRequest:
        if (!isExposed()) break;
        // In raster mode this thread paints in either state. With OpenGL it paints only while the
        // renderer is idle; during drawing the render thread owns the picture, and its next frame
        // brings the new size or aspect.
        if (!m_UseGL)
            PaintRaster(m_Renderer.IsDrawing());
        else if (!m_Renderer.IsDrawing())
            PaintIdle();
        return true;
    case QEvent::Close:
        // Closing leaves full screen, or only hides the window.
        if (m_Renderer.IsFullScreen())
            m_Renderer.SetFullScreen(false);
        else
            hide();
        // Ignoring the event keeps the window alive, so it can be shown again.
        e->ignore();
        return true;
    default:
        break;
    }
    return QWindow::event(e);
}

void COutputWindow::PaintIdle()
{
    if (!m_IdleContext->makeCurrent(this)) return;
    // The still is drawn as 24-bit whatever m_BitCount says; without one, or when not paused, the
    // view is cleared.
    const CArrayEx<uint8_t>& still = m_Renderer.GetStill();
    if (m_Renderer.IsPausedOut() && !still.IsEmpty())
        m_IdlePainter->Draw(still.GetData(), m_FrameWidth, m_FrameHeight, 24, PIXEL_BGRA, m_ViewWidth, m_ViewHeight,
                            GetKeepAspect());
    else
        m_IdlePainter->Clear(m_ViewWidth, m_ViewHeight);
    m_IdleContext->swapBuffers(this);
    m_IdleContext->doneCurrent();
}

QImage COutputWindow::FrameImage(const uint8_t* pixels, int width, int height, int bitCount) const
{
    // The image wraps the pixels without copying, so they must outlive it. The row length is
    // passed because QImage would otherwise assume rows aligned to four bytes: 322 pixels at 24
    // bits are 966 bytes here, not 968.
    const QImage::Format format = bitCount == 16   ? QImage::Format_RGB16
                                  : bitCount == 24 ? QImage::Format_BGR888
                                                   : QImage::Format_RGB32;
    return QImage(pixels, width, height, width * bitCount / 8, format);
}

void COutputWindow::DrawRaster(QPainter& painter, const QRect& rect, const QImage& image) const
{
    const QRect pic = FitPicture(image.width(), image.height(), rect.width(), rect.height(), GetKeepAspect());
    if (pic != rect) painter.fillRect(rect, Qt::black);  // the bars
    painter.drawImage(pic, image);
}

void COutputWindow::PaintRaster(bool latest)
{
    // The parameter picks the source: the newest frame while drawing, or the paused still. If the
    // wanted one isn't there, the window goes black.
    if (!m_BackingStore || !isExposed()) return;
    const QRect rect(QPoint(0, 0), size());
    m_BackingStore->beginPaint(rect);
    {
        QPainter painter(m_BackingStore->paintDevice());
        const CArrayEx<uint8_t>& still = m_Renderer.GetStill();
        if (latest && m_HasFront)
            DrawRaster(painter, rect, FrameImage(m_Slot[m_Front].GetData(), m_FrameWidth, m_FrameHeight, m_BitCount));
        else if (!latest && m_Renderer.IsPausedOut() && !still.IsEmpty())
            DrawRaster(painter, rect, FrameImage(still.GetData(), m_FrameWidth, m_FrameHeight, 24));
        else
            painter.fillRect(rect, Qt::black);
    }
    // The painter's block has closed by now; painting must have ended before endPaint() and
    // flush().
    m_BackingStore->endPaint();
    m_BackingStore->flush(rect);
}

// Full screen: a frameless, top-most window over the whole screen the window
// is on; the display mode is never changed.
bool COutputWindow::SwitchFullScreen(bool full)
{
    if (full) {
        // The window is shown and un-minimized first, so that the geometry saved below is its
        // normal one.
        if (!isVisible()) show();
        if (windowStates() & Qt::WindowMinimized) showNormal();
        QScreen* s = screen();
        if (!s) return false;
        // Geometry and flags are saved before either is changed; RestoreFrame() depends on them.
        m_NormalGeometry = geometry();
        m_NormalFlags = flags();
        setFlags(m_NormalFlags | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(s->geometry());
        showFullScreen();
        setCursor(Qt::BlankCursor);
        // A change of the display mode ends full screen.
        m_ScreenChange = connect(s, &QScreen::geometryChanged, this, [this] { m_Renderer.SetFullScreen(false); });
    } else {
        // Disconnected before the window is restored, so a later change of the screen can't call
        // for leaving full screen again.
        disconnect(m_ScreenChange);
        RestoreFrame();
        unsetCursor();
    }
    // Lets the pending window events run before returning, so other handlers of this window may
    // run inside this call.
    QCoreApplication::processEvents();
    return true;
}

void COutputWindow::RestoreFrame()
{
    setFlags(m_NormalFlags);
    showNormal();
    // A geometry that was never saved is an invalid rectangle and is not applied.
    if (m_NormalGeometry.isValid()) setGeometry(m_NormalGeometry);
}

bool COutputWindow::IsOnOtherMonitor() const
{
    // Without a main window to compare with, the answer is false.
    return m_MainWindow && m_MainWindow->screen() != screen();
}
