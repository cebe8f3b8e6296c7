#pragma once
// The warning before a finished batch shuts the computer down: it stays on
// top while a progress bar runs out over the delay, and Cancel keeps the
// computer running. Accepted when the time is up.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QProgressBar;

class CShutdownDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DELAY = 10000;  // ms
    static constexpr int TICK = 100;     // ms between updates of the bar

    explicit CShutdownDlg(QWidget* parent = nullptr, int delay = DELAY);

    QProgressBar* GetProgress() const { return m_Progress; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnTick();

    const int m_Delay;
    QProgressBar* m_Progress;
    QTimer m_Timer;
    QElapsedTimer m_Clock;  // the bar follows the time gone, not the count of ticks
};
