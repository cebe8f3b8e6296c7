#pragma once
// Every user-visible text of the core, by string id.
#include <string>

enum : int {
    IDS_ENGINE_ERR_CREATE_EVENT = 220,
    IDS_ENGINE_ERR_CREATE_QUEUE = 221,
    IDS_ENGINE_ERR_CREATE_THREAD = 222,
    IDS_ENGINE_ERR_INIT_THREAD = 223,
    IDS_ENGINE_ERR_START_THREAD = 224,
    IDS_ENGINE_ERR_STOP_THREAD = 226,
    IDS_ENGINE_ERR_WRITE_QUEUE = 227,
    IDS_ENGINE_ERR_NO_PROCESS_COPY = 228,
    IDS_ENGINE_ERR_SUCCESS = 229,
    IDS_FF_ERR_KNOWN_BUG = 238,
    IDS_FF_ERR_PARAM_NAME = 239,
    IDS_FF_ERR_PLUGIN_INFO = 240,
    IDS_FF_ERR_PLUGIN_NAME = 241,
    IDS_FF_ERR_INSTANTIATE = 242,
    IDS_FF_ERR_LOAD = 243,
    IDS_FF_ERR_BIT_DEPTH = 244,
    IDS_FF_ERR_LOADING_PLUGIN = 245,
    IDS_CANT_START_ENGINE = 345,
    IDS_CANT_STOP_ENGINE = 346,
    IDS_ENGINE_STALLED = 349,
    IDS_CANT_PAUSE_ENGINE = 340,
    IDS_CANT_RESUME_ENGINE = 341,
    IDS_REND_ERR_OFFSCREEN = 401,
    IDS_REND_ERR_CREATE_THREAD = 404,
    IDS_REND_ERR_CREATE_TIMER = 405,
    IDS_REND_ERR_TIMER_WAIT = 407,
    IDS_OUT_OF_MEMORY = 900,  // the platform's standard out-of-memory message
};

// The text of a string id; an empty text for an unknown id.
const char* LoadStr(int id);

// The text with every "%1" replaced by arg.
std::string FormatStr(int id, const std::string& arg);
