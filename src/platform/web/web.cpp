// The page's canvas as the PC's screen and keyboard: the screen through the
// DAC at the retrace clock's ticks, the canvas's keys as the PC's key codes.
// The waits give the browser its turn (Asyncify unwinds the program's stack
// and winds it up again), so the program's blocking calls stay blocking.
#include "platform/web/web.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyscript.h"
#include "platform/session.h"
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

// The screen as RGBA bytes, the canvas's own order.
void to_rgba(const std::uint8_t* indices, std::size_t n, const vga::Colours& colours,
             std::vector<std::uint8_t>& rgba) {
  rgba.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = colours[indices[i]];
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(c >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(c >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(c);
    rgba[i * 4 + 3] = 0xFF;
  }
}

class Web final : public pc::Backend {
 public:
  explicit Web(const pc::BackendContext& context)
      : screen_(context.screen), keyboard_(context.keyboard) {}
  ~Web() override {
    if (!open_) return;
    // The closing screen stays on the canvas, without the cursor (nothing
    // more can be typed); the page shows the end over it.
    ended_ = true;
    present();
    kal_web_close();
  }
  Web(const Web&) = delete;
  Web& operator=(const Web&) = delete;

  bool open(std::string& err) override {
    if (kal_web_open() == 0) {
      err = "KAL_VIDEO=web: the page gave the program no canvas to draw on";
      return false;
    }
    open_ = true;
    opened_ms_ = emscripten_get_now();
    return true;
  }

  void retrace() override {
    if (open_ && kal_web_tick(1000.0 / screen_.refresh_hz()) != 0) kal_web_retrace();
  }

  void present() override {
    if (!open_) return;
    const bool cursor = cursor_on(emscripten_get_now());
    if (shown_ && screen_.generation() == shown_generation_ && cursor == shown_cursor_) return;
    const vga::IndexedScreen picture = screen_.indexed(cursor);
    to_rgba(picture.pixels,
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
            screen_.dac_colours(), rgba_);
    kal_web_show(rgba_.data(), picture.width, picture.height);
    shown_ = true;
    shown_generation_ = screen_.generation();
    shown_cursor_ = cursor;
  }

  bool key_ready() override { return !keys_.empty(); }

  int key_read() override {
    while (keys_.empty()) {
      present();
      const double now = emscripten_get_now();
      kal_web_wait_key(screen_.mode() == vga::Mode::Text ? ms_to_next_blink(now)
                                                         : kGraphicsKeyWaitMs);
    }
    const std::uint8_t b = keys_.front();
    keys_.pop_front();
    return b;
  }

  // A key typed on the canvas, as the PC's bytes; nobody reads them while a
  // key script is the keyboard.
  void push(std::uint8_t byte) {
    if (keyboard_) keys_.push_back(byte);
  }

 private:
  bool cursor_on(double now_ms) const {
    return !ended_ && screen_.mode() == vga::Mode::Text &&
           std::fmod(std::floor((now_ms - opened_ms_) / kBlinkHalfPeriodMs), 2.0) == 0.0;
  }

  double ms_to_next_blink(double now_ms) const {
    const double since = now_ms - opened_ms_;
    return (std::floor(since / kBlinkHalfPeriodMs) + 1) * kBlinkHalfPeriodMs - since;
  }

  vga::Vga& screen_;
  const bool keyboard_;
  bool open_ = false;
  bool ended_ = false;
  double opened_ms_ = 0;
  bool shown_ = false;
  std::uint64_t shown_generation_ = 0;
  bool shown_cursor_ = false;
  std::vector<std::uint8_t> rgba_;
  std::deque<std::uint8_t> keys_;
};

Web* current() { return dynamic_cast<Web*>(pc::current().backend.get()); }

}  // namespace

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context) {
  return std::make_unique<Web>(context);
}

bool hand_over_picture(const char* name, const std::uint32_t* rgb, int width, int height) {
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgba(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(rgb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(rgb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(rgb[i]);
    rgba[i * 4 + 3] = 0xFF;
  }
  return kal_web_picture(name, rgba.data(), width, height) != 0;
}

}  // namespace web

// Called by library.js for each key typed on the canvas: kind 0 a control
// byte, 1 a character's code point, 2 an extended key by its place in Up,
// Down, Left, Right, F1 ... F10.
extern "C" EMSCRIPTEN_KEEPALIVE void kal_web_key(int kind, int value) {
  web::Web* backend = web::current();
  if (backend == nullptr) return;
  switch (kind) {
    case 0: backend->push(static_cast<std::uint8_t>(value)); break;
    case 1: {
      // A character the code page lacks is dropped, as in the window.
      const int byte = cp437::from_code_point(static_cast<std::uint32_t>(value));
      if (byte >= 0x20) backend->push(static_cast<std::uint8_t>(byte));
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
      backend->push(0);
      backend->push(scan);
      break;
    }
    default: break;
  }
}
