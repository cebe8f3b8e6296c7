// The MIDI tests' JACK server, shared with the control tests.
#include "control/JackServer.cpp"
