// The page's canvas as the PC's screen and keyboard: the screen through the
// DAC at the retrace clock's ticks, the canvas's keys as the PC's key codes.
// The browser's side (drawing, frame callbacks, key events) is library.js.
#include "platform/web/web.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/vga.h"

extern "C" {
int kal_web_open();
void kal_web_close();
void kal_web_show(const std::uint8_t* rgba, int width, int height);
int kal_web_tick(double period_ms);
void kal_web_retrace();
void kal_web_wait_key(double ms);
int kal_web_picture(const char* name, const std::uint8_t* rgba, int width, int height);
}

namespace web {
namespace {

// The VGA blinked the cursor every 16 frames of its 70 Hz text mode.
constexpr double kBlinkHalfPeriodMs = 16 * 1000.0 / vga::kTextRefreshHz;
// In graphics mode nothing changes while the program waits for a key; it
// looks again now and then all the same.
constexpr double kGraphicsKeyWaitMs = 1000;

struct State {
  bool open = false;
  double opened_ms = 0;
  std::uint64_t shown_generation = 0;
  bool shown_cursor = false;
  bool shown_once = false;
  // The screen as the canvas's RGBA bytes.
  std::vector<std::uint8_t> rgba;
};

State g;

bool cursor_on(double now_ms) {
  return vga::mode() == vga::Mode::Text &&
         std::fmod(std::floor((now_ms - g.opened_ms) / kBlinkHalfPeriodMs), 2.0) == 0.0;
}

double ms_to_next_blink(double now_ms) {
  const double since = now_ms - g.opened_ms;
  return (std::floor(since / kBlinkHalfPeriodMs) + 1) * kBlinkHalfPeriodMs - since;
}

void to_rgba(const vga::IndexedScreen& screen, const vga::Colours& dac,
             std::vector<std::uint8_t>& rgba) {
  const std::size_t n =
      static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height);
  rgba.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = dac[screen.pixels[i]];
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(c >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(c);
    rgba[i * 4 + 3] = 0xFF;
  }
}

void show(bool cursor) {
  const vga::IndexedScreen screen = vga::indexed(cursor);
  to_rgba(screen, vga::dac_colours(), g.rgba);
  kal_web_show(g.rgba.data(), screen.width, screen.height);
  g.shown_generation = vga::generation();
  g.shown_cursor = cursor;
  g.shown_once = true;
}

void show_if_changed() {
  const bool cursor = cursor_on(emscripten_get_now());
  if (g.shown_once && vga::generation() == g.shown_generation && cursor == g.shown_cursor) return;
  show(cursor);
}

}  // namespace

bool open() {
  if (kal_web_open() == 0) return false;
  g = State{};
  g.open = true;
  g.opened_ms = emscripten_get_now();
  return true;
}

bool is_open() { return g.open; }

void close() {
  if (!g.open) return;
  // The closing screen is what the page shows when the program has ended.
  show_if_changed();
  kal_web_close();
  g = State{};
}

void retrace() {
  if (kal_web_tick(1000.0 / vga::refresh_hz()) != 0) kal_web_retrace();
  show_if_changed();
}

void wait_for_input() {
  show_if_changed();
  const double now = emscripten_get_now();
  kal_web_wait_key(vga::mode() == vga::Mode::Text ? ms_to_next_blink(now) : kGraphicsKeyWaitMs);
  show_if_changed();
}

bool hand_over_picture(const char* name, const std::uint32_t* rgb, int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(rgb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(rgb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(rgb[i]);
    rgba[i * 4 + 3] = 0xFF;
  }
  return kal_web_picture(name, rgba.data(), width, height) != 0;
}

}  // namespace web

// Called by library.js for each key typed on the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE void kal_web_key(int kind, int value) {
  switch (kind) {
    case 0: keyboard::push_window_key(static_cast<std::uint8_t>(value)); break;
    case 1: {
      // A character the code page lacks is dropped, as in the window.
      const int byte = cp437::from_code_point(static_cast<std::uint32_t>(value));
      if (byte >= 0x20) keyboard::push_window_key(static_cast<std::uint8_t>(byte));
      break;
    }
    case 2: {
      static constexpr std::uint8_t kArrows[] = {keyscript::kScanUp, keyscript::kScanDown,
                                                 keyscript::kScanLeft, keyscript::kScanRight};
      std::uint8_t scan = 0;
      if (value >= 0 && value < 4) {
        scan = kArrows[value];
      } else if (value >= 4 && value < 14) {
        scan = static_cast<std::uint8_t>(keyscript::kScanF1 + (value - 4));
      } else {
        break;
      }
      keyboard::push_window_key(0);
      keyboard::push_window_key(scan);
      break;
    }
    default: break;
  }
}
