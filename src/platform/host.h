// What the emulated PC gets from the machine it runs on: the settings of the
// environment, the retrace clock, the keyboard, the console's destinations,
// snapshots and the backend that shows the screen.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Thrown from any platform call when the program must end at once (the
// window was closed, the key script is used up, a signal came, the trace
// cannot be written); caught by the entry.
struct Shutdown {
  int status;
};

// Powers on a new session of the emulated PC (pc::Session), set up from
// KAL_VIDEO, KAL_KEYS, KAL_TRACE, KAL_SNAPSHOTS and KAL_WINDOW_SNAPSHOTS; a
// session still running is ended first. On a bad setting it prints one line
// to standard error and ends the process with status 2; so does a trace
// that would overwrite `object_file` (the file the program reads, when
// known). Standard input, output or error found closed is opened on
// /dev/null first, and SIGINT, SIGTERM, SIGHUP end the program from then
// on as a closed window does (signals.h).
void start(const char* object_file = nullptr);
// Writes "exit STATUS" to the trace and ends the session: the backend
// closes, then the trace. Returns the status to end with: STATUS, or 2
// when the trace could not be written whole.
int finish(int status);

// Ends the process at once from where it cannot unwind (the X library's
// handler of a lost connection): `line` on standard error, the trace's exit
// line written and the trace closed, nothing else undone.
[[noreturn]] void abandon(int status, const std::string& line);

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
