// The window (SDL2; every SDL call of the program lives in this folder): the
// screen shown at the retrace clock of the mode, the window's keys as the
// PC's, the end of the program when the window is closed.
#pragma once

#include <chrono>
#include <memory>

#include "platform/backend.h"

namespace window {

using Clock = std::chrono::steady_clock;

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context);

// A window of this process is open (SDL is the process's, not a session's).
bool is_open();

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
