/*
 * Pushes one options record out to the running program. ApplyOptions settles the colour depth
 * first, because the answer may change the record the engine is then given. The view, thumbnail,
 * monitor and undo settings follow through hooks, each skipped when unset, and the MIDI input is
 * reopened only when the chosen device changes.
 */
#include "settings/ApplyOptions.h"

#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "control/MidiIO.h"
#include "freeframe/FFEngine.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/OptionsInfo.h"

CApplyOptions::CApplyOptions(CFFEngine& engine) : m_Engine(engine), m_Question(&CApplyOptions::AskQuestion) {}

bool CApplyOptions::AskQuestion(const QString& text)
{
    return QMessageBox::question(QApplication::activeWindow(), QString::fromUtf8(LoadStr(IDS_APP_TITLE)), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int CApplyOptions::GetDisplayDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? EngineDepthOf(screen->depth()) : 0;
}

int CApplyOptions::EngineDepthOf(int screenDepth)
{
    switch (screenDepth) {
        case 15:
        case 16:
            return 16;
        case 24:
        case 32:
            return 32;
        default:
            return 0;
    }
}

int CApplyOptions::GetColorDepth(COptionsInfo& options)
{
    const int display = GetDisplayDepth();
    // A display depth of 0 asks nothing. With 24 stored and a 24-bit screen, which counts as 32,
    // the question comes up: Yes stores 32, No keeps 24.
    if (display && display != options.ColorDepth && m_Question(QString::fromUtf8(LoadStr(IDS_COLOR_DEPTH_MISMATCH))))
        options.ColorDepth = display;
    return options.ColorDepth;
}

bool CApplyOptions::ApplyOptions(COptionsInfo& options, int midiDevice, const COptionsInfo* orgInfo)
{
    // The engine: frame format (depth checked against the display), rate,
    // time-out, history, run while loading, memory, the renderer's timer and
    // the seeding.
    GetColorDepth(options);
    CEngineAppOptions app;
    app.LockFrameRate = options.LockFrameRate != 0;
    app.UseMMTimer = options.UseMMTimer != 0;
    app.RunWhileLoading = options.RunWhileLoading != 0;
    app.FrameMemoryLimit = options.FrameMemoryLimit;
    app.HistorySize = options.HistorySize;
    app.PluginVetting = options.m_PluginVetting;
    // The result is held until the end, so a refusal by the engine does not keep the other
    // settings from being applied.
    const bool ok = m_Engine.ApplyOptions(options, app);
    if (m_KeepAspect) m_KeepAspect(options.m_KeepAspect);
    // A rate in updates per second becomes a period: 30 gives 33 ms. The test for a positive rate
    // also keeps the division from zero.
    if (m_ViewTimer && options.ViewFreq > 0) m_ViewTimer(static_cast<int>(std::lround(1000.0 / options.ViewFreq)));
    if (m_Thumbnail) m_Thumbnail(options.ThumbWidth, options.ThumbHeight, options.CacheThumbs != 0);
    ApplyMidiDevice(midiDevice);
    if (m_MonitorQuality) m_MonitorQuality(options.MonitorQuality);
    if (m_UndoLevels) m_UndoLevels(options.UndoUnlimited ? -1 : options.UndoLevels);
    // Without an earlier record both count as off, so the warning hook cannot run, while an
    // enabled update check does.
    const bool wasWarning = orgInfo && orgInfo->SaveChgsWarn, wasChecking = orgInfo && orgInfo->CheckForUpdates;
    if (!options.SaveChgsWarn && wasWarning && m_ChangesWarningOff) m_ChangesWarningOff();
    if (options.CheckForUpdates && !wasChecking && m_UpdateCheck) m_UpdateCheck();
    return ok;
}

void CApplyOptions::ApplyMidiDevice(int device)
{
    // Reopening is skipped for an unchanged choice, so applying other options does not interrupt
    // the input.
    if (!m_Midi || device == m_MidiOpen) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The old input is closed before the new one opens, and for -1 this is all there is to do.
    m_Midi->Close();
    if (device >= 0 && !m_Midi->OpenInput(true, device)) {
        std::string why;
        m_Midi->GetErrorText(why);
        ShowMessage(FormatStr(IDS_CANT_CREATE_MIDI_DEVICE, why));
    }
    // Also after a failure, so that the next apply does not ask again.
    m_MidiOpen = device;
    QGuiApplication::restoreOverrideCursor();
}
