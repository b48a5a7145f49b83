// The terminal the program runs in, taken over for as long as it is the
// screen: raw keys through termios, the alternate screen, no line wrap; and
// given back as it was on every way out (a normal end, std::exit, the
// signals that end the program, a crash), as full-screen programs do.
#pragma once

#include <cstddef>
#include <string>

namespace terminal::tty {

// Standard input and output must both be a terminal; false with one line for
// the user in err otherwise, or when the terminal cannot be set up.
bool open(std::string& err);
bool is_open();
// Gives the terminal back: cooked mode, the main screen, the cursor shown,
// and what was written to standard error meanwhile. Nothing when not open.
void close();

struct Size {
  int cols = 80;
  int rows = 25;
  int width_px = 0;  // 0: the terminal does not say
  int height_px = 0;
};
Size size();

// Writes as much as the terminal takes now without waiting: the bytes
// written, or -1 when the terminal cannot be written any more.
long write_some(const char* bytes, std::size_t n);
// Waits up to `timeout_ms` for the terminal to take more output.
bool wait_writable(int timeout_ms);

// The terminal's input, and a descriptor that becomes readable when one of
// the signals below arrived, for a poll() that must wake for them.
int input_fd();
int wake_fd();
// The terminal's output, for a poll() that waits for it to take more.
int output_fd();

// The signals seen since the last call, each once.
struct Signals {
  bool suspend = false;  // SIGTSTP
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};
Signals take_signals();

// Suspends the program the way a shell expects of a full-screen one: the
// terminal given back, the process stopped; when it is continued, the
// terminal taken over again. The screen must then be drawn anew.
void suspend();
// After a SIGCONT that did not follow suspend() (the process was stopped
// from outside): takes the terminal over again.
void resume();

}  // namespace terminal::tty
