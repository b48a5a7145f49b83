// The window's arithmetic that needs no SDL: where the picture goes, the
// retrace clock, the cursor's blink.
#include <algorithm>

#include "platform/vga.h"
#include "platform/window/window.h"

namespace window {
namespace {

// The VGA blinked the cursor every 16 frames of its 70 Hz text mode.
constexpr Clock::duration kBlinkHalfPeriod =
    std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(16)) / vga::kTextRefreshHz;

}  // namespace

Rect fit_picture(int window_w, int window_h) {
  Rect r;
  if (window_w <= 0 || window_h <= 0) return r;
  const int scale = std::min(window_w / vga::kScreenWidth, window_h / vga::kScreenHeight);
  if (scale >= 1) {
    r.w = vga::kScreenWidth * scale;
    r.h = vga::kScreenHeight * scale;
  } else if (window_w * 3 <= window_h * 4) {
    r.w = window_w;
    r.h = window_w * 3 / 4;
  } else {
    r.h = window_h;
    r.w = window_h * 4 / 3;
  }
  r.x = (window_w - r.w) / 2;
  r.y = (window_h - r.h) / 2;
  return r;
}

Clock::time_point next_tick(Clock::time_point& deadline, Clock::time_point now,
                            Clock::duration period) {
  if (now - deadline > period) deadline = now;
  const Clock::time_point wake = deadline;
  deadline += period;
  return wake;
}

bool cursor_on(Clock::time_point since, Clock::time_point now) {
  return ((now - since) / kBlinkHalfPeriod) % 2 == 0;
}

Clock::time_point next_blink(Clock::time_point since, Clock::time_point now) {
  return since + ((now - since) / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod;
}

}  // namespace window
