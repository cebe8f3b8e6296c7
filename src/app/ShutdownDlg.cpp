/*
 * Accepts itself once the delay has passed since it was shown, while Cancel rejects it. Showing
 * the dialog starts a clock and a repeating timer, and each tick moves the bar to the elapsed
 * milliseconds until the delay is reached.
 */
#include "app/ShutdownDlg.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include "platform/StringTable.h"

CShutdownDlg::CShutdownDlg(QWidget* parent, int delay) : QDialog(parent), m_Delay(delay)
{
    setWindowTitle(LoadStr(IDS_SHUTDOWN_TITLE));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    auto* text = new QLabel(LoadStr(IDS_SHUTDOWN_TEXT), this);
    text->setWordWrap(true);
    m_Progress = new QProgressBar(this);
    m_Progress->setRange(0, m_Delay);
    m_Progress->setTextVisible(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(text, 0, 1);
    layout->addWidget(m_Progress, 1, 0, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 2);
    m_Timer.setInterval(TICK);
    connect(&m_Timer, &QTimer::timeout, this, &CShutdownDlg::OnTick);
}

void CShutdownDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A repeated show event during the countdown must not restart the clock.
    if (m_Timer.isActive()) return;
    m_Clock.start();
    m_Timer.start();
}

void CShutdownDlg::OnTick()
{
    const qint64 gone = m_Clock.elapsed();
    // QProgressBar ignores a value above its maximum, so a late tick at 10040 ms is cut to 10000
    // to fill the bar.
    m_Progress->setValue(static_cast<int>(std::min<qint64>(gone, m_Delay)));
    if (gone < m_Delay) return;
    m_Timer.stop();
    accept();
}
