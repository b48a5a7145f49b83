// What the emulated PC gets from the machine it runs on: the settings of the
// environment, the retrace clock, the keyboard, the console's destinations,
// snapshots and the backend that shows the screen.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Thrown from any platform call when the program must end at once (the
// window was closed, the key script is used up); caught by the entry.
struct Shutdown {
  int status;
};

// Powers on a new session of the emulated PC (pc::Session), set up from
// KAL_VIDEO, KAL_KEYS, KAL_TRACE, KAL_SNAPSHOTS and KAL_WINDOW_SNAPSHOTS; a
// session still running is ended first. On a bad setting it prints one line
// to standard error and ends the process with status 2.
void start();
// Writes "exit STATUS" to the trace and ends the session: the backend
// closes, then the trace.
void finish(int status);

// The first call of anything that uses the display (kit, palette ports,
// text screen). From then on console text goes to the text screen, and the
// backend is opened (status 2 when it cannot be).
void use_display();
bool display_in_use();

// One vertical retrace: the count goes up by one; the backend waits for the
// next tick of the mode's clock (a window does) and shows the screen.
void wait_retrace();
std::uint64_t retrace_count();

// Called by the kit after the retrace of a page flip.
void page_flipped();
std::uint64_t flip_count();

}  // namespace host
