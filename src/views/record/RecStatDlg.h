#pragma once
// The state of the recording in progress: how long it is to be, how much is
// recorded and how many frames the file lost, the time it has taken and the
// time left, refreshed once a second by the main window; with a box to shut
// the computer down at the end and Abort. Remembers its place as
// "RectStatDlg".
#include <QElapsedTimer>

#include "record/RecordInfo.h"
#include "settings/ToolDlg.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

class CRecStatDlg : public CToolDlg {
    Q_OBJECT
public:
    enum { RATE_SAMPLES = 5 };

    explicit CRecStatDlg(QWidget* parent = nullptr);

    // A recording with these settings starts; in a batch no shutdown is offered.
    void Reset(const CRecordInfo& info, bool inBatch);
    // Once a second: the frames recorded so far, those of them the file
    // lost, and the output frame rate measured over the last second.
    void Update(uint32_t frames, uint32_t dropped, float measuredRate);
    // The last update; nothing is left to click.
    void Freeze(uint32_t frames, uint32_t dropped);

    bool IsShutdownChecked() const;
    uint32_t GetFramesShown() const { return m_Frames; }

signals:
    void Abort();

private:
    CRecordInfo m_Info;
    QElapsedTimer m_Clock;
    float m_Rates[RATE_SAMPLES] = {};
    int m_RateCount = 0;  // samples held, at most RATE_SAMPLES
    int m_RateNext = 0;
    uint32_t m_Frames = 0;

    QLabel* m_Duration;
    QLabel* m_Recorded;
    QLabel* m_FrameCount;
    QLabel* m_Dropped;
    QLabel* m_Size;
    QLabel* m_Elapsed;
    QLabel* m_Remaining;
    QProgressBar* m_Progress;
    QCheckBox* m_Shutdown;
    QPushButton* m_AbortBtn;
};
