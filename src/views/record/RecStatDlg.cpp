/*
 * Shows a recording's progress in a column of labels and a bar, from figures its owner hands in.
 * Reset copies the recording's settings and restarts the clock and the rate samples; Update works
 * from that state, so a new recording needs its Reset first. Recorded time and percentage come
 * from the frame count at the nominal rate, elapsed time from the clock, and remaining time from a
 * mean of measured rates. Freeze runs one more Update and then disables the shutdown box and the
 * abort button.
 */
#include "views/record/RecStatDlg.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/StringTable.h"
#include "views/record/RecordDlg.h"

CRecStatDlg::CRecStatDlg(QWidget* parent) : CToolDlg("RectStatDlg", parent)
{
    setWindowTitle(LoadStr(IDS_RECSTAT_TITLE));
    auto* form = new QFormLayout;
    auto row = [this, form](int label, const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        form->addRow(LoadStr(label), l);
        return l;
    };
    m_Duration = row(IDS_RECSTAT_DURATION, "Duration");
    m_Recorded = row(IDS_RECSTAT_RECORDED, "Recorded");
    m_FrameCount = row(IDS_RECSTAT_FRAMES, "Frames");
    m_Dropped = row(IDS_RECSTAT_DROPPED, "Dropped");
    m_Size = row(IDS_RECSTAT_SIZE, "Size");
    m_Elapsed = row(IDS_RECSTAT_ELAPSED, "Elapsed");
    m_Remaining = row(IDS_RECSTAT_REMAINING, "Remaining");
    m_Progress = new QProgressBar(this);
    m_Progress->setRange(0, 100);
    m_Shutdown = new QCheckBox(LoadStr(IDS_RECSTAT_SHUTDOWN), this);
    m_AbortBtn = new QPushButton(LoadStr(IDS_RECSTAT_ABORT), this);
    connect(m_AbortBtn, &QPushButton::clicked, this, &CRecStatDlg::Abort);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_Progress);
    layout->addWidget(m_Shutdown);
    layout->addWidget(m_AbortBtn);
}

void CRecStatDlg::Reset(const CRecordInfo& info, bool inBatch)
{
    m_Info = info;
    m_Clock.start();
    m_RateCount = m_RateNext = 0;
    m_Frames = 0;
    const QString zero = CRecordDlg::FormatTime(0);
    m_Duration->setText(info.Unlimited ? LoadStr(IDS_RECSTAT_NA) : CRecordDlg::FormatTime(info.Duration));
    m_Remaining->setText(info.Unlimited ? LoadStr(IDS_RECSTAT_NA) : zero);
    m_Recorded->setText(zero);
    m_Elapsed->setText(zero);
    m_FrameCount->setText("0");
    m_Dropped->setText("0");
    m_Size->setText(QString::asprintf("%d x %d", info.FrameWidth, info.FrameHeight));
    m_Progress->setValue(0);
    m_AbortBtn->setEnabled(true);
    m_AbortBtn->setFocus();
    m_Shutdown->setChecked(false);
    // An unlimited recording has no end of its own to shut down after, and in a batch one job's
    // end is not the end of the work.
    m_Shutdown->setEnabled(!info.Unlimited && !inBatch);
}

void CRecStatDlg::Update(uint32_t frames, uint32_t dropped, float measuredRate)
{
    m_Frames = frames;
    const double recorded = m_Info.FrameRate > 0 ? frames / m_Info.FrameRate : 0;
    if (!m_Info.Unlimited) {
        // A ring of the last RATE_SAMPLES rates: the mean is taken over the samples held, so the
        // first seconds count too. With 25, 25 and 20 held the mean is 23.33, and 700 frames left
        // show as 30 seconds.
        m_Rates[m_RateNext] = measuredRate;
        m_RateNext = (m_RateNext + 1) % RATE_SAMPLES;
        m_RateCount = std::min(m_RateCount + 1, int(RATE_SAMPLES));
        double mean = 0;
        for (int i = 0; i < m_RateCount; i++) mean += m_Rates[i];
        mean /= m_RateCount;
        // Subtracted in 64 bits and held at 0, because a count past the planned one would wrap
        // round in 32 unsigned bits.
        const int64_t left = std::max<int64_t>(0, int64_t(m_Info.FrameCount) - frames);
        m_Remaining->setText(CRecordDlg::FormatTime(mean > 0 ? int(std::lround(left / mean)) : 0));
        if (m_Info.Duration > 0)
            m_Progress->setValue(std::clamp(int(std::lround(recorded / m_Info.Duration * 100)), 0, 100));
    }
    m_Recorded->setText(CRecordDlg::FormatTime(int(std::lround(recorded))));
    m_Elapsed->setText(CRecordDlg::FormatTime(int(std::lround(m_Clock.elapsed() / 1000.0))));
    m_FrameCount->setText(QString::number(frames));
    m_Dropped->setText(QString::number(dropped));
}

void CRecStatDlg::Freeze(uint32_t frames, uint32_t dropped)
{
    Update(frames, dropped, 0);
    m_AbortBtn->setEnabled(false);
    m_Shutdown->setEnabled(false);
}

bool CRecStatDlg::IsShutdownChecked() const
{
    return m_Shutdown->isChecked();
}
