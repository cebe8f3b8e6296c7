/*
 * Keeps the core's user texts in one constant table and finds them by id. LoadStr scans the table
 * and returns a pointer into it; FormatStr calls LoadStr, copies the text into a string of its own
 * and puts the argument in. ShowMessage with an id also gets its text through LoadStr. The table
 * is never modified, so lookups from several threads need no lock.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct CStringEntry {
    // Compared only for equality, so gaps between ids and ids out of numeric order do no harm.
    int Id;
    // Points at a string literal, which lives as long as the program. Pointers returned by LoadStr
    // therefore stay valid and must not be freed.
    const char* Text;
};

// Entries may stand in any order, but an id should appear once: of two entries with the same id
// the earlier one wins and the later is never reached. Two placeholder styles are mixed here.
// FormatStr fills %1 only; the %2 of the range texts and the printf-style %s and %.3f of the
// property texts pass through it unchanged. As a printf format, IDS_FF_PROP_INFO takes two
// strings, two floating-point numbers and a string, in that order.
const CStringEntry kStrings[] = {
    {IDS_ENGINE_ERR_CREATE_EVENT, "Can't create event."},
    {IDS_ENGINE_ERR_CREATE_QUEUE, "Can't create queue."},
    {IDS_ENGINE_ERR_CREATE_THREAD, "Can't create thread."},
    {IDS_ENGINE_ERR_INIT_THREAD, "Can't initialize thread '%1'."},
    {IDS_ENGINE_ERR_START_THREAD, "Can't start thread '%1'."},
    {IDS_ENGINE_ERR_STOP_THREAD, "Can't stop thread '%1'."},
    {IDS_ENGINE_ERR_WRITE_QUEUE, "Can't write queue."},
    {IDS_ENGINE_ERR_NO_PROCESS_COPY, "Plugin '%1' has multiple inputs but doesn't support process copy."},
    {IDS_ENGINE_ERR_SUCCESS, "Success."},
    {IDS_FF_ERR_KNOWN_BUG, "This version of %1 has a bug which trashes memory.\n"
                           "Please download the patched version from the Vantor web site."},
    {IDS_FF_ERR_PARAM_NAME, "Can't get parameter name for '%1'."},
    {IDS_FF_ERR_PLUGIN_INFO, "Can't get plugin information for '%1'."},
    {IDS_FF_ERR_PLUGIN_NAME, "Can't get plugin name for '%1'."},
    {IDS_FF_ERR_INSTANTIATE, "Can't instantiate plugin '%1'."},
    {IDS_FF_ERR_LOAD, "Can't load plugin '%1'."},
    {IDS_FF_ERR_BIT_DEPTH, "Unsupported bit depth in plugin '%1'."},
    {IDS_FF_ERR_LOADING_PLUGIN, "Error loading plugin '%1'."},
    {IDS_FF_PROP_ABOUT, "\nAuthor/License:\t%s"},
    {IDS_FF_PROP_16BIT, "16-bit Video"},
    {IDS_FF_PROP_24BIT, "24-bit Video"},
    {IDS_FF_PROP_32BIT, "32-bit Video"},
    {IDS_FF_PROP_COPY_OR_IN_PLACE, "Copy/In Place"},
    {IDS_FF_PROP_MAX_FRAMES, "Max. Frames"},
    {IDS_FF_PROP_MIN_FRAMES, "Min. Frames"},
    {IDS_FF_PROP_NO, "No"},
    {IDS_FF_PROP_PREF_BOTH, "Both"},
    {IDS_FF_PROP_PREF_COPY, "Copy"},
    {IDS_FF_PROP_PREF_IN_PLACE, "In Place"},
    {IDS_FF_PROP_PREF_NONE, "None"},
    {IDS_FF_PROP_PROCESS_COPY, "Process Copy"},
    {IDS_FF_PROP_YES, "Yes"},
    {IDS_FF_PROP_DESCRIPTION, "\nDescription:\t%s"},
    {IDS_FF_PROP_INFO, "Plugin Name:\t%s\nUnique ID:\t%s\nAPI Version:\t%.3f\nPlugin Version:\t%.3f\nPlugin Type:\t%s"},
    {IDS_PROPERTIES, "Properties"},
    {IDS_FF_PROP_SOURCE, "Source"},
    {IDS_FF_PROP_EFFECT, "Effect"},
    {IDS_METAPARM_SUFFIX_MOD, "Mod"},
    {IDS_METAPARM_SUFFIX_FREQ, "Freq"},
    {IDS_METAPARM_SUFFIX_PW, "PW"},
    {IDS_METAPARM_SUFFIX_WAVE, "Wave"},
    {IDS_CANT_CREATE_MIDI_DEVICE, "Can't create MIDI device: %1"},
    {IDS_MIDI_PROP_BYPASS, "Bypass"},
    {IDS_MIDI_MASTER_SPEED, "Master Speed"},
    {IDS_MIDI_PROP_MOD_ENABLE, "Mod Enable"},
    {IDS_MIDI_PROP_MOD_FREQ, "Mod Freq"},
    {IDS_MIDI_PROP_MOD_PULSE_WIDTH, "Mod Pulse W"},
    {IDS_MIDI_PROP_MOD_WAVE, "Mod Wave"},
    {IDS_MIDI_PROP_PARAMETER, "Parameter"},
    {IDS_MIDI_GROUP_METAPARM, "Metaparam"},
    {IDS_MIDI_GROUP_MISC, "Misc"},
    {IDS_MIDI_GROUP_PLUGIN, "Plugin"},
    {IDS_CANT_PAUSE_ENGINE, "Can't pause engine."},
    {IDS_CANT_RESUME_ENGINE, "Can't resume engine."},
    {IDS_CANT_START_ENGINE, "Can't start engine."},
    {IDS_CANT_STOP_ENGINE, "Can't stop engine."},
    {IDS_ENGINE_STALLED, "Engine stalled."},
    {IDS_COLOR_DEPTH_MISMATCH, "Engine's color depth doesn't match primary display.\n"
                               "Use primary display's color depth? (Recommended)"},
    {IDS_RESET_ALL, "Reset All"},
    {IDS_RESET_ALL_QUERY, "Restore all options to default settings?"},
    {IDS_PARSE_INT, "Please enter an integer."},
    {IDS_PARSE_REAL, "Please enter a number."},
    {IDS_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {IDS_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
    {IDS_REND_ERR_OFFSCREEN, "Can't create DirectDraw offscreen surface."},
    {IDS_REND_ERR_CREATE_THREAD, "Can't create render thread."},
    {IDS_REND_ERR_CREATE_TIMER, "Can't create timer."},
    {IDS_REND_ERR_TIMER_WAIT, "Render thread timer wait error."},
    {IDS_REC_ERR_CREATE_BITMAP, "Can't create record bitmap."},
    {IDS_REC_ERR_CREATE_QUEUE, "Can't create record input queue."},
    {IDS_REC_ERR_CREATE_THREAD, "Can't create record thread."},
    {IDS_REC_ERR_HOOK, "Can't hook output for recording."},
    {IDS_REC_ERR_RUN_THREAD, "Can't run record thread."},
    {IDS_REC_ERR_UNHOOK, "Can't unhook output for recording."},
    {IDS_FILE_BAD_FORMAT, "'%1': Unexpected file format."},
    {IDS_OUT_OF_MEMORY, "Out of memory."},
    {IDS_MIDI_ERR_NO_SYSTEM, "No MIDI system is available (neither the ALSA sequencer nor JACK)."},
    {IDS_MIDI_ERR_LIST, "The MIDI input devices can't be listed."},
    {IDS_MIDI_ERR_NO_DEVICE, "MIDI input device %1 doesn't exist."},
    {IDS_MIDI_ERR_OPEN_DEVICE, "MIDI input device '%1' can't be opened."},
    {IDS_MIDI_ERR_CREATE_PORT, "MIDI input port '%1' can't be created."},
    {IDS_CANT_CREATE_RENDERER, "Can't create renderer."},
    {IDS_CANT_CREATE_ENGINE, "Can't create engine."},
    {IDS_CANT_CREATE_TIMER, "Can't create timer."},
    {IDS_CANT_SET_EXCLUSIVE, "Can't set exclusive."},
    {IDS_DOC_BAD_FORMAT, "%1 has a bad format."},
    {IDS_FILE_NOT_FOUND, "%1 was not found."},
    {IDS_SAVE_CHANGES, "Save changes to %1?"},
    {IDS_CANT_FIND_HELP, "Can't find help file '%1'."},
    {IDS_CANT_LAUNCH_BROWSER, "Can't launch browser."},
    {IDS_CANT_EXPORT_FRAME, "Can't write the frame to '%1'."},
    {IDS_UNTITLED, "Untitled"},
    {IDS_OUTPUT_TITLE, "Output"},
    {IDS_PAUSE_INDICATOR, "PAUSE"},
    {IDS_REC_INDICATOR, "REC"},
    {IDS_READY, "Ready"},
    {IDS_TITLE_OPEN, "Open"},
    {IDS_TITLE_SAVE_AS, "Save As"},
    {IDS_TITLE_EXPORT, "Export"},
    {IDS_TITLE_RECORD_AS, "Record As"},
    {IDS_TITLE_OPEN_VIDEO, "Open Video"},
    {IDS_BAR_GRAPH, "Graph"},
    {IDS_BAR_PATCH, "Patch"},
    {IDS_BAR_QUEUES, "Queues"},
    {IDS_BAR_HISTORY, "History"},
    {IDS_BAR_MASTER, "Master"},
    {IDS_BAR_FILE_BROWSER, "File Browser"},
    {IDS_BAR_MIDI_SETUP, "MIDI Setup"},
    {IDS_BAR_METAPARMS, "Metaparameters"},
    {IDS_BAR_MONITOR, "Monitor"},
    {IDS_BAR_LOAD_BALANCE, "Load Balance"},
};

}  // namespace

const char* LoadStr(int id)
{
    // Scans from the front, so the cost grows with the entry's place in the table. Code that needs
    // a text repeatedly can keep the pointer.
    auto it = std::find_if(std::begin(kStrings), std::end(kStrings), [id](const CStringEntry& e) { return e.Id == id; });
    // The end check must come before the entry is read. An unknown id yields a valid pointer and
    // not null, which lets FormatStr and ShowMessage build a std::string from the result without a
    // check.
    return it == std::end(kStrings) ? "" : it->Text;
}

// Takes a single argument, and ignores it when the text has no %1. With IDS_PARSE_INT_RANGE and
// "5" the result is "Please enter an integer between 5 and %2.", so the second value is left for
// the caller to fill in.
std::string FormatStr(int id, const std::string& arg)
{
    std::string s = LoadStr(id);
    // The search resumes behind the inserted argument, so a %1 inside arg, such as in a file name,
    // is kept as text and cannot make the loop run forever. For IDS_ENGINE_ERR_STOP_THREAD and
    // "Mix" the marker is found at 19, two characters become three, and the next search starts at
    // 22 and finds nothing.
    for (size_t pos = s.find("%1"); pos != std::string::npos; pos = s.find("%1", pos + arg.size()))
        s.replace(pos, 2, arg);
    return s;
}
