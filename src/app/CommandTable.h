#pragma once
// The shell's table of commands: the main menu and the batch menu with their
// texts and keys, each command's string (its status-bar prompt, then after
// "\n" its tooltip where it has one), the toolbar, and which commands work in
// full screen and in batch mode.
#include <span>

#include <QString>

// A menu item: the popup path ("&File|&Video" for a submenu), the command
// (0 for a separator), the item text and the keys, separated by ", ".
struct tagMENU_ITEM {
    const char* Popup;
    int Cmd;
    const char* Text;
    const char* Keys;
};

std::span<const tagMENU_ITEM> GetMainMenu();
// The menu while batch jobs run; its items share the main menu's commands.
std::span<const tagMENU_ITEM> GetBatchMenu();
// The toolbar's commands, 0 for a separator.
std::span<const int> GetToolBarCommands();
// Empty for a command without one.
QString GetCommandString(int cmd);
// The commands that still work in full screen on the main window's screen.
bool IsFullScreenCommand(int cmd);
bool IsBatchCommand(int cmd);
// A menu text without its keys.
QString MenuText(const char* text);
