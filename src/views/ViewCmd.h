#pragma once
// Command ids of the commands the parameter view carries out: the slot and
// parameter items of the Edit and Plugin menus, and the items made when a
// menu opens (monitoring one plugin's output, connecting an input to one
// source).
enum : int {
    ID_EDIT_DELETE = 32773,
    ID_EDIT_INSERT = 32774,
    ID_EDIT_INSERT_EMPTY = 32775,
    ID_MOD_RANGE_EDIT = 32776,
    ID_MOD_RANGE_GOTO_END = 32777,
    ID_MOD_RANGE_GOTO_START = 32778,
    ID_MOD_RANGE_REMOVE = 32779,
    ID_MOD_RANGE_SET_END = 32780,
    ID_MOD_RANGE_SET_START = 32781,
    ID_EDIT_SYNC_OSCILLATORS = 32784,
    ID_PLUGIN_BYPASS = 32845,
    ID_PLUGIN_INPUT = 32846,
    ID_PLUGIN_LOAD = 32847,
    ID_PLUGIN_MONITOR = 32848,
    ID_PLUGIN_RECENT1 = 32849,
    ID_PLUGIN_PROPERTIES = 32853,
    ID_PLUGIN_SOLO = 32854,
    ID_PLUGIN_UNLOAD = 32855,
    ID_PLUGIN_ISOLATE = 32856,
    ID_PLUGIN_RESTART = 32857,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    // The Metaparam submenu of a parameter row: + property 0..4, then the
    // slot's bypass and every parameter.
    ID_METAPARM_FIRST = 0xB000,
    ID_METAPARM_BYPASS = ID_METAPARM_FIRST + 5,
    ID_METAPARM_ALL = ID_METAPARM_FIRST + 6,
    ID_MONITOR_FIRST = 0xC000,
    ID_MONITOR_LAST = 0xCFFF,
    ID_INPUT_FIRST = 0xD000,
    ID_INPUT_LAST = 0xDFFF,
};
