#pragma once
// What the probe program (vantor-probe) and the vetting that starts it agree
// on. The probe is started as
//   vantor-probe <library> <width> <height> <depth code>
// and writes one line to standard output before each call it makes into the
// plugin ("call <name>", once per frame for the processing calls), so that a
// crash, an exit or a hang is laid at the right call, and one line at its
// end:
//   "pass"                        every call returned and the frames' guards held
//   "guard <call>"                the call wrote into the guard bytes around a frame
//   "fault <signal> <address> <cut>"  written by the fault handler; address in hex,
//                                 cut 1 when it is a 64-bit pointer cut to 32 bits
// A library that fails to load, lacks the format or cannot be instantiated
// passes: the ordinary load reports that in its own words.
#include <cstddef>

namespace VettingProtocol {

inline constexpr char CALL[] = "call";
inline constexpr char PASS[] = "pass";
inline constexpr char GUARD[] = "guard";
inline constexpr char FAULT[] = "fault";

// Each processing call is run this many times, so that faults that wait for
// a plugin's own frame counter or history to fill are seen too.
inline constexpr int FRAMES = 12;
// Bytes before and after every frame that no call may change.
inline constexpr size_t GUARD_BYTES = 64 * 1024;
inline constexpr unsigned char GUARD_FILL = 0xA5;

}  // namespace VettingProtocol
