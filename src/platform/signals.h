// SIGINT, SIGTERM and SIGHUP: the user (or the system) asks the program to
// end. The handler only notes it; the program ends where it already waits
// (a retrace, a key test, a key read), as when the window is closed, so the
// trace is complete and the backend (a terminal) is left as it was.
#pragma once

#include <cstddef>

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

// How a write_beside() ended.
enum class Written { All, Error, GivenUp };

// Writes the bytes to fd (a pipe, a terminal, anything poll() can wait on)
// so that a reader that stopped reading cannot hold off a signal's ending:
// each piece waits in poll() beside the self-pipe and is small enough
// (PIPE_BUF) that it then never blocks. Once a signal has arrived it waits
// at most a second more for room, then gives up (GivenUp, the rest
// unwritten). Error: a write failed (errno says why; a reader gone: EPIPE).
Written write_beside(int fd, const char* bytes, std::size_t n);

// Forgets a signal that arrived (a new session in the same process: tests).
void reset();

}  // namespace signals
