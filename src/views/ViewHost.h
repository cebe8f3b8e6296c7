#pragma once
// What the views need of the window that holds them, beyond the engine and
// the undo history they are given: the file prompt with its remembered
// folders, a refresh of the commands' enable states after a view edit, and
// what the main engine keeps above the MIDI layer: the monitor's source and
// the clips of clip players.
#include <QString>
#include <string>

class CViewHost {
public:
    virtual ~CViewHost() = default;
    // An existing plugin library chosen by the user; false when cancelled.
    virtual bool PromptPlugin(int titleId, QString& path) = 0;
    virtual void UpdateCommandUI() = 0;
    // The monitored slot, -1 for the output; setting it is false on failure
    // (the reason has been shown).
    virtual int GetMonitorSlot() const = 0;
    virtual bool SetMonitorSlot(int slot) = 0;
    // Gives the slot's clip player another clip, without undo; false (the
    // reason shown) when it does not open.
    virtual bool SetClip(int slot, const std::string& path) = 0;
};
