/*
 * Keeps the program's commands as constant tables joined by command number: the menus say where a
 * command appears and which keys it has, kCommandStrings what is said about it, and two short
 * lists fill the toolbar and the full-screen filter. Callers take the menus and toolbar as spans,
 * then use a row's number to ask for its string or whether it is allowed in full screen or during
 * batch jobs. Nothing here is changed at run time, so the functions need no set-up and no order of
 * calls. A new command usually means touching more than one table, since nothing ties them
 * together at compile time.
 */
#include "app/CommandTable.h"

#include <algorithm>
#include <iterator>

#include "app/Resource.h"

namespace {

// Each row holds the menu path, the command, the label and the keys. In a path "|" leads into a
// submenu, so "&File|&Video" is Video inside File, and the path must be spelled alike in all rows
// of one menu, ampersands included. Command 0 with null label and keys is a separator within that
// path. Where a row has keys, the label shows the first after a tab, while the last field lists
// them all, separated by commas: Undo shows Ctrl+Z but also lists Alt+Backspace. Change both
// together, or the menu will show a key that differs from the list.
const tagMENU_ITEM kMainMenu[] = {
    {"&File", ID_FILE_NEW, "&New\tCtrl+N", "Ctrl+N"},
    {"&File", ID_FILE_OPEN, "&Open...\tCtrl+O", "Ctrl+O"},
    {"&File", ID_FILE_SAVE, "&Save\tCtrl+S", "Ctrl+S"},
    {"&File", ID_FILE_SAVE_AS, "Save &As...", nullptr},
    {"&File", 0, nullptr, nullptr},
    {"&File|&Video", ID_FILE_VIDEO_OPEN, "&Open...", nullptr},
    {"&File|&Video", 0, nullptr, nullptr},
    {"&File|&Video", ID_FILE_RECENT_CLIP1, "Recent Video", nullptr},
    {"&File", ID_FILE_EXPORT, "&Export...\tCtrl+E", "Ctrl+E"},
    {"&File", ID_FILE_RECORD, "&Record...\tCtrl+R", "Ctrl+R"},
    {"&File", 0, nullptr, nullptr},
    {"&File|&Metaplugin", ID_FILE_METAPLUGIN_EXPORT, "&Export...", nullptr},
    {"&File|&Metaplugin", ID_FILE_METAPLUGIN_IMPORT, "&Import...", nullptr},
    {"&File|&Metaplugin", ID_FILE_METAPLUGIN_PROPS, "&Properties...", nullptr},
    {"&File", ID_FILE_JOB_CONTROL, "&Job Control\tF4", "F4"},
    {"&File", 0, nullptr, nullptr},
    {"&File", ID_FILE_MRU_FILE1, "Recent File", nullptr},
    {"&File", 0, nullptr, nullptr},
    {"&File", ID_APP_EXIT, "E&xit", nullptr},
    {"&Edit", ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Ctrl+Z, Alt+Backspace"},
    {"&Edit", ID_EDIT_REDO, "&Redo\tCtrl+Y", "Ctrl+Y"},
    {"&Edit", 0, nullptr, nullptr},
    {"&Edit", ID_EDIT_CUT, "Cu&t\tCtrl+X", "Ctrl+X, Shift+Del"},
    {"&Edit", ID_EDIT_COPY, "&Copy\tCtrl+C", "Ctrl+C, Ctrl+Ins"},
    {"&Edit", ID_EDIT_PASTE, "&Paste\tCtrl+V", "Ctrl+V, Shift+Ins"},
    {"&Edit", 0, nullptr, nullptr},
    {"&Edit", ID_EDIT_INSERT, "&Insert...\tIns", "Ins"},
    {"&Edit", ID_EDIT_DELETE, "&Delete\tDel", "Del"},
    {"&Edit", ID_EDIT_INSERT_EMPTY, "Insert &Empty\tAlt+Ins", "Alt+Ins"},
    {"&Edit", 0, nullptr, nullptr},
    {"&Edit", ID_EDIT_OPTIONS, "&Options...\tShift+O", "Shift+O"},
    {"&Edit", ID_EDIT_SYNC_OSCILLATORS, "&Sync Oscillators", nullptr},
    {"&Edit|&Modulation Range", ID_MOD_RANGE_EDIT, "&Edit...", nullptr},
    {"&Edit|&Modulation Range", ID_MOD_RANGE_REMOVE, "&Remove", nullptr},
    {"&Edit|&Modulation Range", 0, nullptr, nullptr},
    {"&Edit|&Modulation Range", ID_MOD_RANGE_SET_START, "Set &Start", nullptr},
    {"&Edit|&Modulation Range", ID_MOD_RANGE_SET_END, "Set &En&d\t", nullptr},
    {"&Edit|&Modulation Range", 0, nullptr, nullptr},
    {"&Edit|&Modulation Range", ID_MOD_RANGE_GOTO_START, "Goto S&tart", nullptr},
    {"&Edit|&Modulation Range", ID_MOD_RANGE_GOTO_END, "Goto E&nd", nullptr},
    {"&Edit", ID_EDIT_PLAYLIST, "Playlist\tShift+A", "Shift+A"},
    {"&Plugin", ID_PLUGIN_LOAD, "&Load...\tCtrl+L", "Ctrl+L"},
    {"&Plugin", ID_PLUGIN_UNLOAD, "&Unload", nullptr},
    {"&Plugin", 0, nullptr, nullptr},
    {"&Plugin", ID_PLUGIN_MONITOR, "&Monitor\tF8", "F8"},
    {"&Plugin", ID_PLUGIN_BYPASS, "&Bypass\tF9", "F9"},
    {"&Plugin", ID_PLUGIN_SOLO, "&Solo", nullptr},
    {"&Plugin", 0, nullptr, nullptr},
    {"&Plugin", ID_PLUGIN_INPUT, "Input", nullptr},
    {"&Plugin", 0, nullptr, nullptr},
    {"&Plugin", ID_PLUGIN_PROPERTIES, "&Properties", nullptr},
    {"&Plugin", 0, nullptr, nullptr},
    {"&Plugin", ID_PLUGIN_RECENT1, "Recent Plugin", nullptr},
    {"&View", ID_VIEW_TOOLBAR, "&Toolbar", nullptr},
    {"&View", ID_VIEW_STATUS_BAR, "&Status Bar", nullptr},
    {"&View", 0, nullptr, nullptr},
    {"&View", ID_VIEW_OUTPUT, "&Output\tShift+U", "Shift+U"},
    {"&View", ID_VIEW_MASTER, "&Master\tShift+M", "Shift+M"},
    {"&View", ID_VIEW_PATCH, "&Patch\tShift+P", "Shift+P"},
    {"&View", ID_VIEW_FILE_BROWSER, "&Files\tShift+F", "Shift+F"},
    {"&View", ID_VIEW_MONITOR, "Mo&nitor\tShift+N", "Shift+N"},
    {"&View", ID_VIEW_MIDI_SETUP, "M&IDI Setup\tShift+I", "Shift+I"},
    {"&View", ID_VIEW_METAPARMS, "M&etaparams\tShift+E", "Shift+E"},
    {"&View", ID_VIEW_RECORD_STATUS, "&Record Status\tShift+R", "Shift+R"},
    {"&View", ID_VIEW_GRAPH, "&Graph\tShift+G", "Shift+G"},
    {"&View", ID_VIEW_HISTORY, "&History\tShift+H", "Shift+H"},
    {"&View", ID_VIEW_QUEUES, "&Queues\tShift+Q", "Shift+Q"},
    {"&View", ID_VIEW_LOAD_BALANCE, "&Load Balance\tShift+L", "Shift+L"},
    {"&Window", ID_WINDOW_FULL_SCREEN, "&Full Screen\tCtrl+F11", "Ctrl+F11"},
    {"&Window", ID_WINDOW_PAUSE, "&Pause\tSpace", "Space"},
    {"&Window", ID_WINDOW_STEP, "&Step\tShift+Space", "Shift+Space"},
    {"&Help", ID_HELP_FINDER, "&Help Topics\tF1", "F1"},
    {"&Help", ID_APP_HOME_PAGE, "Vantor on the &Web", nullptr},
    {"&Help", ID_HELP_CHECK_UPDATES, "Check for &Updates", nullptr},
    {"&Help", 0, nullptr, nullptr},
    {"&Help", ID_APP_ABOUT, "&About Vantor...", nullptr},
};

// The menu while batch jobs run; its items share the main menu's commands.
const tagMENU_ITEM kBatchMenu[] = {
    {"&File", ID_FILE_JOB_CONTROL, "&Job Control", nullptr},
    {"&Help", ID_HELP_FINDER, "&Help Topics\tF1", nullptr},
    {"&Help", ID_APP_HOME_PAGE, "Vantor on the &Web", nullptr},
    {"&Help", 0, nullptr, nullptr},
    {"&Help", ID_APP_ABOUT, "&About Vantor...", nullptr},
};

// The string of each command: its status-bar prompt, then after "\n" its
// tooltip where it has one.
const struct {
    // The lookup key of GetCommandString. Every command in the main menu has a row, and so does
    // ID_CANCEL_MODE, which is in neither menu; separators have none.
    int Cmd;
    // Without "\n" there is only a prompt, as for the modulation range commands. The newline is
    // part of the string handed out, so whoever shows it has to split it there.
    const char* Text;
} kCommandStrings[] = {
    {ID_FILE_NEW, "Create a new project\nNew"},
    {ID_FILE_OPEN, "Open an existing project\nOpen"},
    {ID_FILE_SAVE, "Save the project\nSave"},
    {ID_FILE_SAVE_AS, "Save the project under a new name\nSave As"},
    {ID_FILE_VIDEO_OPEN, "Open a video clip into the current slot\nOpen Video"},
    {ID_FILE_RECENT_CLIP1, "Open this video clip"},
    {ID_FILE_EXPORT, "Save the frame on show as a bitmap\nExport"},
    {ID_FILE_RECORD, "Record the output to a video file\nRecord"},
    {ID_FILE_METAPLUGIN_EXPORT, "Export project as a metaplugin"},
    {ID_FILE_METAPLUGIN_IMPORT, "Import a metaplugin as a project"},
    {ID_FILE_METAPLUGIN_PROPS, "Show metaplugin properties"},
    {ID_FILE_JOB_CONTROL, "Show or hide the job control\nJob Control"},
    {ID_FILE_MRU_FILE1, "Open this project"},
    {ID_APP_EXIT, "Quit the program\nExit"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the action undone last\nRedo"},
    {ID_EDIT_CUT, "Cut the selected plugin to the clipboard\nCut"},
    {ID_EDIT_COPY, "Copy the selected plugin to the clipboard\nCopy"},
    {ID_EDIT_PASTE, "Insert the plugins on the clipboard\nPaste"},
    {ID_EDIT_INSERT, "Insert a plugin before the selected slot\nInsert"},
    {ID_EDIT_DELETE, "Delete the selected plugin\nDelete"},
    {ID_EDIT_INSERT_EMPTY, "Insert an empty slot\nInsert Empty"},
    {ID_EDIT_OPTIONS, "Change the options\nOptions"},
    {ID_EDIT_SYNC_OSCILLATORS, "Synchronize all oscillators"},
    {ID_MOD_RANGE_EDIT, "Edit the parameter's modulation range"},
    {ID_MOD_RANGE_REMOVE, "Remove the parameter's modulation range"},
    {ID_MOD_RANGE_SET_START, "Set the range start to the current value"},
    {ID_MOD_RANGE_SET_END, "Set the range end to the current value"},
    {ID_MOD_RANGE_GOTO_START, "Move the value to the range start"},
    {ID_MOD_RANGE_GOTO_END, "Move the value to the range end"},
    {ID_EDIT_PLAYLIST, "Show or hide the playlist\nPlaylist"},
    {ID_PLUGIN_LOAD, "Load a plugin into the selected slot\nLoad Plugin"},
    {ID_PLUGIN_UNLOAD, "Unload the selected plugin\nUnload Plugin"},
    {ID_PLUGIN_MONITOR, "Monitor the selected plugin's output\nMonitor"},
    {ID_PLUGIN_BYPASS, "Bypass the selected plugin\nBypass"},
    {ID_PLUGIN_SOLO, "Solo the selected plugin\nSolo"},
    {ID_PLUGIN_INPUT, "Connect the selected plugin's input"},
    {ID_PLUGIN_PROPERTIES, "Show the selected plugin's properties\nProperties"},
    {ID_PLUGIN_RECENT1, "Load this plugin"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle Toolbar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle Status Bar"},
    {ID_VIEW_OUTPUT, "Show or hide the output window\nOutput"},
    {ID_VIEW_MASTER, "Show or hide the master bar\nMaster"},
    {ID_VIEW_PATCH, "Show or hide the patch bar\nPatch"},
    {ID_VIEW_FILE_BROWSER, "Show or hide the file browser\nFiles"},
    {ID_VIEW_MONITOR, "Show or hide the monitor bar\nMonitor"},
    {ID_VIEW_MIDI_SETUP, "Show or hide the MIDI setup bar\nMIDI Setup"},
    {ID_VIEW_METAPARMS, "Show or hide the metaparameters bar\nMetaparams"},
    {ID_VIEW_RECORD_STATUS, "Show or hide the record status\nRecord Status"},
    {ID_VIEW_GRAPH, "Show or hide the graph bar\nGraph"},
    {ID_VIEW_HISTORY, "Show or hide the history bar\nHistory"},
    {ID_VIEW_QUEUES, "Show or hide the queues bar\nQueues"},
    {ID_VIEW_LOAD_BALANCE, "Show or hide the load balance bar\nLoad Balance"},
    {ID_WINDOW_FULL_SCREEN, "Show the output in full screen\nFull Screen"},
    {ID_WINDOW_PAUSE, "Pause or resume the output\nPause"},
    {ID_WINDOW_STEP, "Show one more frame while paused\nStep"},
    {ID_HELP_FINDER, "Open the user manual\nHelp Topics"},
    {ID_APP_HOME_PAGE, "Open Vantor's home page\nVantor on the Web"},
    {ID_HELP_CHECK_UPDATES, "Check for a newer version of Vantor\nCheck for Updates"},
    {ID_APP_ABOUT, "Show the program's version\nAbout"},
    {ID_CANCEL_MODE, "Leave full screen or cancel a drag"},
};

// The toolbar, 0 for a separator.
const int kToolBar[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
    ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_WINDOW_PAUSE, ID_FILE_RECORD, 0, ID_APP_ABOUT,
};

// The commands that still work in full screen on the main window's screen.
const int kFullScreenCmds[] = {ID_CANCEL_MODE, ID_WINDOW_PAUSE, ID_WINDOW_STEP, ID_WINDOW_FULL_SCREEN};

}  // namespace

// The span points at the constant table itself and takes its length from the array, so it stays
// valid for the whole run, and rows can be added without changing a count.
std::span<const tagMENU_ITEM> GetMainMenu() { return kMainMenu; }
// A separate table, not a filtered main menu. Its key fields are all null, even for Help Topics,
// whose label still shows F1, so keys can't be read from these rows.
std::span<const tagMENU_ITEM> GetBatchMenu() { return kBatchMenu; }
// The zeros are passed on as they stand, so a caller must treat 0 as a separator before it looks
// up a string: the first group is New, Open and Save, then comes a 0.
std::span<const int> GetToolBarCommands() { return kToolBar; }

// Returns prompt and tooltip in one string: ID_FILE_SAVE gives "Save the project", a newline and
// "Save".
QString GetCommandString(int cmd)
{
    // A plain search from the top where the first match wins, so a second row for the same command
    // would never be seen. The order of the rows has no other effect on the result.
    for (const auto& c : kCommandStrings)
        if (c.Cmd == cmd) return c.Text;
    // An unknown command, or the 0 of a separator, gives an empty string and not an error.
    return {};
}

bool IsFullScreenCommand(int cmd)
{
    // Pause and step pass here but not in IsBatchCommand, while ID_CANCEL_MODE and
    // ID_WINDOW_FULL_SCREEN pass in both. A command added to the list is accepted at once, with no
    // other change in this file.
    return std::find(std::begin(kFullScreenCmds), std::end(kFullScreenCmds), cmd) != std::end(kFullScreenCmds);
}

// The batch menu's commands, and the keys that switch full screen, which
// leave the jobs alone.
bool IsBatchCommand(int cmd)
{
    // The batch menu is searched itself, so a row added to it also allows its command here and the
    // two can't drift apart. ID_HELP_FINDER passes through its row; ID_FILE_SAVE and ID_APP_EXIT
    // have none and are refused. The two commands named outright have no batch menu row, so they
    // must be listed by hand. The separator row carries command 0, so 0 answers true as well.
    return cmd == ID_CANCEL_MODE || cmd == ID_WINDOW_FULL_SCREEN ||
           std::any_of(std::begin(kBatchMenu), std::end(kBatchMenu), [cmd](const tagMENU_ITEM& m) { return m.Cmd == cmd; });
}

// Gives a label without its shortcut part. The ampersands that mark the access keys stay in, so a
// caller that wants plain words has to remove them itself.
QString MenuText(const char* text)
{
    const QString s = text;
    // In "&New\tCtrl+N" the tab is at index 4, so the first four characters, "&New", are returned.
    // Without a tab, as in "Save &As...", indexOf gives -1, and QString::left returns the whole
    // string for a negative length, so that case needs no test of its own. A separator's null
    // label makes a null QString and comes out empty.
    return s.left(s.indexOf('\t'));
}
