// The two ways of showing the emulated PC: a window (SDL2; every SDL call of
// the program lives in window/) and headless (no window, no wall time; its
// keyboard, without a script, is standard input).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace window {

using Clock = std::chrono::steady_clock;

// Opens the window ("KAL", 4:3, resizable). False with one line for the user
// in err when there is no display to open it on.
bool open(std::string& err);
bool is_open();
// Closes the window and SDL; nothing when none is open.
void close();

// Handles the events waiting: keys go to the keyboard, Alt+Enter toggles
// full screen. Throws host::Shutdown{0} once the window has been closed.
// Nothing when no window is open.
void pump();

// One tick of the mode's retrace clock: sleeps until it, handling events
// meanwhile, then shows the screen if it changed.
void retrace();
// Draws the screen (cursor left out) and reads back what the window shows,
// the whole window as 0x00RRGGBB pixels, then shows it. False when no window
// is open or the renderer cannot be read.
bool read_back(std::vector<std::uint32_t>& rgb, int& width, int& height);

// A blocking key read with no key there: sleeps until an event arrives,
// waking only to show the cursor's blink.
void wait_for_input();

// Where the picture goes in a window of the given size: the largest whole
// multiple of 320 x 240 that fits, centred; a window smaller than that gets
// the largest 4:3 rectangle. The text screen is stretched to the same place.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
Rect fit_picture(int window_w, int window_h);

// The retrace clock's next deadline: `deadline` is when the tick is due;
// returns when to wake and moves `deadline` one period on. A clock more than
// a period late starts again from `now` rather than catching up in a burst.
Clock::time_point next_tick(Clock::time_point& deadline, Clock::time_point now,
                            Clock::duration period);

// The cursor's blink: on and off in turns of 16 ticks of the text mode's
// 70 Hz, counted from `since`.
bool cursor_on(Clock::time_point since, Clock::time_point now);
// When cursor_on next changes.
Clock::time_point next_blink(Clock::time_point since, Clock::time_point now);

}  // namespace window

namespace headless {

// Standard input as the keyboard: a byte can be read without waiting.
bool stdin_ready();
// The next byte, waiting for it; -1 at the end of the input.
int stdin_read();
// Forgets what was looked ahead.
void stdin_reset();

}  // namespace headless
