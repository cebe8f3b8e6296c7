#pragma once
// A modeless dialog that remembers its placement under its name: restored at
// its first showing, saved when it is destroyed, and always kept reachable.
#include <QDialog>
#include <QString>

class CPersistDlg : public QDialog {
    Q_OBJECT
public:
    CPersistDlg(const char* name, QWidget* parent = nullptr);
    ~CPersistDlg() override;

protected:
    void showEvent(QShowEvent* e) override;
    // A tool window shown again with its restored owner skips the placement.
    bool m_SkipPlacement = false;

private:
    void KeepReachable();

    QByteArray m_Name;
    bool m_ShownOnce = false;
};
