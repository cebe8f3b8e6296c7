#pragma once
// The record settings before a recording or a queued job: frame size, rate
// and depth of the file and how long to record, in seconds or frames. Lives
// as long as the main window: its settings are read from the "Rec..."
// values when it is made and written back when it goes.
#include <QDialog>

#include "record/RecordInfo.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class CNumEdit;

class CRecordDlg : public QDialog {
    Q_OBJECT
public:
    enum { UNIT_TIME, UNIT_FRAMES };
    enum { MODE_CUSTOM, MODE_UNLIMITED, MODE_AVI_LENGTH };

    explicit CRecordDlg(QWidget* parent = nullptr);
    ~CRecordDlg() override;

    // The dialog over the engine's frame size and rate; on Accepted the
    // settings are in GetInfo.
    int Run(int engineWidth, int engineHeight, float engineRate);
    const CRecordInfo& GetInfo() const { return m_Info; }

    // "h:mm:ss".
    static QString FormatTime(int seconds);
    // Up to three numbers apart by colons or spaces, from the right:
    // seconds, minutes, hours. False for anything else.
    static bool ParseTime(const QString& text, int& seconds);

protected:
    void accept() override;

private:
    void ReadSettings();
    void WriteSettings() const;
    void ReadDuration();
    void ShowDuration();
    void Refresh();
    void ShowSize(int width, int height);
    void OnUnit(int unit);
    float GetRate() const;

    CRecordInfo m_Info;
    int m_Unit = UNIT_TIME;  // as the edit shows the duration
    int m_EngineWidth = 0, m_EngineHeight = 0;
    float m_EngineRate = 25;
    bool m_DurationChanged = false;

    QLabel* m_InputSize;
    QLabel* m_InputRate;
    QLineEdit* m_Duration;
    QButtonGroup* m_UnitGroup;
    QButtonGroup* m_ModeGroup;
    QCheckBox* m_UseInputSize;
    QComboBox* m_SizePreset;
    QSpinBox* m_Width;
    QSpinBox* m_Height;
    QCheckBox* m_UseInputRate;
    CNumEdit* m_Rate;
    QComboBox* m_Depth;
    QCheckBox* m_QueueJob;
};
