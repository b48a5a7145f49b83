// SIGINT, SIGTERM and SIGHUP: the user (or the system) asks the program to
// end. The handler only notes it; the program ends where it already waits
// (a retrace, a key test, a key read), as when the window is closed, so the
// trace is complete and the backend (a terminal) is left as it was.
#pragma once

namespace signals {

// Installs the handlers (once per process; again after a fork is harmless).
// Called at start, before any backend opens: SDL then finds a handler there
// and leaves these signals alone.
void install();

// One of the signals has arrived.
bool caught();
// Which one came first; 0 before any.
int first_caught();

// The read end of a self-pipe that becomes readable at the first signal and
// stays readable: a backend that sleeps in poll() adds it to wake at once.
// -1 before install().
int wake_fd();

// Throws host::Shutdown{0} when a signal has arrived.
void check();

// Forgets a signal that arrived (a new session in the same process: tests).
void reset();

}  // namespace signals
