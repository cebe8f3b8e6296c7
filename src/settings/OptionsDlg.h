#pragma once
// The "Options" dialog: the engine, view and MIDI pages over one options
// record, "Reset All", and the "Advanced Engine Options" dialog. The record
// changes only on OK; a typed value outside its limits is refused with a
// message that names the limits, and the field gets the focus.
#include <functional>
#include <string>

#include <QDialog>
#include <QWidget>

#include "platform/ArrayEx.h"
#include "settings/OptionsInfo.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class CEngine;

class CAdvEngineOptsDlg : public QDialog {
    Q_OBJECT
public:
    // usedMB: the memory of the engine's present frame pool.
    CAdvEngineOptsDlg(QWidget* parent, bool runWhileLoading, int frameMemoryLimit, int usedMB);

    bool GetRunWhileLoading() const { return m_RunWhileLoadingVal; }
    int GetFrameMemoryLimit() const { return m_FrameMemoryLimitVal; }

    // (frame size >> 10) × frame count >> 10 of the engine's pool.
    static int GetUsedMB(const CEngine& engine);

public slots:
    void accept() override;

private:
    QCheckBox* m_RunWhileLoading;
    QLineEdit* m_FrameMemoryLimit;
    bool m_RunWhileLoadingVal;
    int m_FrameMemoryLimitVal;
};

class COptsEngineDlg : public QWidget {
    Q_OBJECT
public:
    // Preset frame sizes, listed before "Custom".
    static constexpr int FRAME_SIZES[][2] = {{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1024, 768}};
    static constexpr int MAX_FRAME_SIDE = 16384;

    explicit COptsEngineDlg(QWidget* parent = nullptr);

    void SetEngine(const CEngine* engine) { m_Engine = engine; }
    void SetRecording(bool recording);
    void SetInfo(const COptionsInfo& info);
    // False, after the message, when a field holds no valid value.
    bool GetInfo(COptionsInfo& info);

private:
    void OnFrameSize(int index);
    void OnAdvanced();
    void UpdateControls();

    const CEngine* m_Engine = nullptr;
    bool m_Recording = false;
    QComboBox* m_FrameSize;
    QLineEdit* m_FrameWidth;
    QLineEdit* m_FrameHeight;
    QLineEdit* m_FrameRate;
    QComboBox* m_ColorDepth;
    QLineEdit* m_FrameTimeout;
    QLineEdit* m_RandSeed;
    QCheckBox* m_RandUseTime;
    QCheckBox* m_LockFrameRate;
    QCheckBox* m_PluginVetting;
    QCheckBox* m_UseMMTimer;
    QPushButton* m_Advanced;
    // The advanced dialog's options until the page's OK.
    bool m_RunWhileLoading = true;
    int m_FrameMemoryLimit = 0;
};

class COptsViewDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int THUMB_SIZES[][2] = {{64, 48},   {80, 60},   {96, 72},  {128, 96},
                                             {144, 108}, {160, 120}, {192, 144}};

    explicit COptsViewDlg(QWidget* parent = nullptr);

    void SetInfo(const COptionsInfo& info);
    bool GetInfo(COptionsInfo& info);

private:
    void OnUndoUnlimited(bool unlimited);

    QCheckBox* m_SaveChgsWarn;
    QCheckBox* m_UndoUnlimited;
    QLineEdit* m_UndoLevels;
    QLineEdit* m_HistorySize;
    QLineEdit* m_ViewFreq;
    QCheckBox* m_CacheThumbs;
    QComboBox* m_ThumbSize;
    QComboBox* m_MonitorQuality;
    QCheckBox* m_KeepAspect;
    QCheckBox* m_CheckForUpdates;
};

class COptsMidiDlg : public QWidget {
    Q_OBJECT
public:
    explicit COptsMidiDlg(QWidget* parent = nullptr);

    // The device list; index i of the list is device i.
    void SetDevices(const CArrayEx<std::string>& names);
    void SetDevice(int device);  // -1 for none
    int GetDevice() const;       // the selection, -1 for none

signals:
    void RefreshClicked();

private:
    QComboBox* m_Device;
};

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    using CDeviceLister = std::function<void(CArrayEx<std::string>& names)>;

    explicit COptionsDlg(QWidget* parent = nullptr);

    COptionsInfo& GetInfo() { return m_Info; }
    // The record as it was when the dialog last opened; null before that.
    const COptionsInfo* GetOrgInfo() const { return m_Opened ? &m_OrgInfo : nullptr; }
    // The chosen MIDI input device of the device list, -1 for none.
    int GetMidiDevice() const { return m_MidiDevice; }
    void SetMidiDevice(int device) { m_MidiDevice = device; }

    // The engine whose pool the advanced dialog reports.
    void SetEngine(const CEngine* engine) { m_EnginePage->SetEngine(engine); }
    // While recording, the frame format, rate and time-out are locked.
    void SetRecording(bool recording) { m_EnginePage->SetRecording(recording); }
    // Where the MIDI page gets its device list (none when not set).
    void SetDeviceLister(CDeviceLister lister) { m_DeviceLister = std::move(lister); }
    // "Refresh" runs this first, with the chosen device already none, so that
    // the open device is closed before the list is read again.
    void SetMidiRefreshHook(std::function<void()> hook) { m_MidiRefresh = std::move(hook); }

    // The record from the settings (absent values keep the present ones)
    // and the MIDI device by its stored name.
    void ReadSettings();
    void WriteSettings() const;

    QTabWidget* GetTabs() const { return m_Tabs; }
    QPushButton* GetResetAllButton() const { return m_ResetAll; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ListMidiDevices();
    void OnMidiRefresh();
    void OnResetAll();

    COptionsInfo m_Info;
    COptionsInfo m_OrgInfo;
    int m_MidiDevice = -1;
    CArrayEx<std::string> m_MidiDevices;
    CDeviceLister m_DeviceLister;
    std::function<void()> m_MidiRefresh;
    int m_ActivePage = 0;
    bool m_Opened = false;
    QTabWidget* m_Tabs;
    COptsEngineDlg* m_EnginePage;
    COptsViewDlg* m_ViewPage;
    COptsMidiDlg* m_MidiPage;
    QPushButton* m_ResetAll;
};
