// The SDL2 window that is the PC's screen and keyboard: shows the text
// screen or the visible page through the DAC at the retrace clock's ticks,
// turns the window's keys into the PC's key codes, ends the program when
// the window is closed.
#include "platform/window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keyscript.h"
#include "platform/quote.h"
#include "platform/signals.h"
#include "platform/snapshot.h"
#include "platform/vga.h"
#include "platform/window/picture.h"
#include "platform/window/x_server.h"

namespace window {
namespace {

// "KAL - cube.K04": the object file's name, without its folders.
std::string title_for(const std::string& object_file) {
  if (object_file.empty()) return "KAL";
  const std::size_t slash = object_file.find_last_of('/');
  const std::string name = slash == std::string::npos ? object_file : object_file.substr(slash + 1);
  return "KAL - " + quote::shown(name);
}

// The one window the process can have open: SDL is the process's.
bool g_open = false;

const std::string kHint = "; set KAL_VIDEO=headless to run without a window";

// SDL falls back to these when there is no display; only the user's own
// SDL_VIDEODRIVER may choose them.
bool stand_in_driver(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

bool user_asked_for(const char* driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr) return false;
  std::string_view list(asked);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == driver) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Keeps what is written to standard error while it lives; dropped unless
// passed on.
class StderrHold {
 public:
  StderrHold() {
    std::fflush(stderr);
    held_ = std::tmpfile();
    saved_ = held_ == nullptr ? -1 : ::dup(STDERR_FILENO);
    if (saved_ >= 0) ::dup2(::fileno(held_), STDERR_FILENO);
  }
  ~StderrHold() {
    restore();
    if (held_ != nullptr) std::fclose(held_);
  }
  StderrHold(const StderrHold&) = delete;
  StderrHold& operator=(const StderrHold&) = delete;

  void pass_on() {
    restore();
    if (held_ == nullptr) return;
    std::rewind(held_);
    char buffer[512];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0;) {
      std::fwrite(buffer, 1, n, stderr);
    }
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* held_ = nullptr;
  int saved_ = -1;
};

class Window final : public pc::Backend {
 public:
  explicit Window(const pc::BackendContext& context)
      : screen_(context.screen), keyboard_(context.keyboard), display_(context.display) {}
  ~Window() override { close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool open(std::string& err) override;
  void retrace() override;
  void present() override { show_if_changed(Clock::now()); }
  void pump() override;
  bool key_ready() override;
  int key_read() override;
  bool read_back(std::vector<std::uint32_t>& rgb, int& width, int& height) override;

 private:
  void close();
  void push_key(std::uint8_t byte) {
    if (keyboard_) keys_.push_back(byte);
  }
  void push_extended(std::uint8_t scan) {
    push_key(0);
    push_key(scan);
  }
  void toggle_full_screen();
  void match_real_size();
  void save_screenshot();
  void key_down(const SDL_KeyboardEvent& key);
  void text_input(const char* utf8);
  void handle(const SDL_Event& e);
  SDL_Surface* drawing_surface(SDL_Surface* shown);
  bool draw(bool cursor);
  void show_if_changed(Clock::time_point now);
  void wait_for_input();
  // The window's keys need the window.
  void claim() {
    if (window_ == nullptr) host::use_display();
  }

  vga::Vga& screen_;
  const bool keyboard_;
  const pc::DisplaySettings& display_;
  SDL_Window* window_ = nullptr;
  // Full screen made by resizing the window itself, where no window manager
  // would do it, and where the window was before.
  bool own_full_screen_ = false;
  SDL_Rect before_full_screen_{};
  // Where the picture is drawn when the window's own pixels are not 32-bit:
  // SDL converts from it.
  SDL_Surface* shadow_ = nullptr;
  bool closed_ = false;
  // The window lost its picture (resized, uncovered): show it again even
  // though the screen did not change.
  bool damaged_ = true;
  std::uint64_t shown_generation_ = 0;
  bool shown_cursor_ = false;
  Clock::time_point opened_{};
  Clock::time_point deadline_{};
  ScaledPicture picture_;
  std::vector<Rect> changed_;
  std::vector<SDL_Rect> update_rects_;
  // The window's keys not yet read, when they are the keyboard.
  std::deque<std::uint8_t> keys_;
};

// Full screen is the window manager's to give. With none (a bare X
// server) SDL still takes the window for the whole screen while it stays as
// it was, so the picture would be drawn for a size the window does not
// have: there the window itself is moved and resized to cover the screen,
// and back. Either way the picture then follows the size the window really
// has.
void Window::toggle_full_screen() {
  const bool sdl_full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (sdl_full) {
    SDL_SetWindowFullscreen(window_, 0);
  } else if (own_full_screen_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowPosition(window_, before_full_screen_.x, before_full_screen_.y);
    SDL_SetWindowSize(window_, before_full_screen_.w, before_full_screen_.h);
    own_full_screen_ = false;
    match_real_size();
  } else if (x_window_manager() || !x_window_size(before_full_screen_.w, before_full_screen_.h)) {
    // The manager answers in its own time; SDL follows its answer.
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) == 0) {
      SDL_GetWindowPosition(window_, &before_full_screen_.x, &before_full_screen_.y);
      SDL_GetWindowSize(window_, &before_full_screen_.w, &before_full_screen_.h);
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, screen.x, screen.y);
      SDL_SetWindowSize(window_, screen.w, screen.h);
      own_full_screen_ = true;
      match_real_size();
    }
  }
  damaged_ = true;
}

// With no window manager the server resizes the window at once; where
// SDL's idea of its size and the server's still differ, SDL is told the
// real one, so that the surface the picture is drawn in is the window's.
void Window::match_real_size() {
  int real_w = 0;
  int real_h = 0;
  if (!x_window_size(real_w, real_h)) return;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != real_w || h != real_h) SDL_SetWindowSize(window_, real_w, real_h);
}

// F12: the screen as it is now, to a file; the program never sees the key.
void Window::save_screenshot() {
  std::string err;
  if (!snapshots::screenshot(err)) std::fprintf(stderr, "KAL_SCREENSHOTS: %s\n", err.c_str());
}

void Window::key_down(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (enter && (key.keysym.mod & KMOD_ALT) != 0) {
    if (key.repeat == 0) toggle_full_screen();
    return;
  }
  if (sym == SDLK_F12) {
    if (key.repeat == 0) save_screenshot();
    return;
  }
  if (enter) {
    push_key(13);
  } else if (sym == SDLK_BACKSPACE) {
    push_key(8);
  } else if (sym == SDLK_ESCAPE) {
    push_key(27);
  } else if (sym == SDLK_TAB) {
    push_key(9);
  } else if (sym == SDLK_UP) {
    push_extended(keyscript::kScanUp);
  } else if (sym == SDLK_DOWN) {
    push_extended(keyscript::kScanDown);
  } else if (sym == SDLK_LEFT) {
    push_extended(keyscript::kScanLeft);
  } else if (sym == SDLK_RIGHT) {
    push_extended(keyscript::kScanRight);
  } else if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    push_extended(static_cast<std::uint8_t>(keyscript::kScanF1 + (sym - SDLK_F1)));
  }
}

// Typed text arrives as UTF-8; the PC's keys are code page 437 bytes.
void Window::text_input(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  std::size_t i = 0;
  while (s[i] != 0) {
    std::uint32_t cp = s[i];
    int more = 0;
    const bool valid = cp < 0x80 || cp >= 0xC0;  // not a stray continuation byte
    if (cp >= 0xF0) {
      cp &= 0x07;
      more = 3;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      more = 2;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      more = 1;
    }
    ++i;
    for (; more > 0 && (s[i] & 0xC0) == 0x80; --more, ++i) cp = (cp << 6) | (s[i] & 0x3F);
    const int byte = valid && more == 0 ? cp437::from_code_point(cp) : -1;
    if (byte >= 0x20) push_key(static_cast<std::uint8_t>(byte));
  }
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed_ = true;
      } else {
        damaged_ = true;
      }
      break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_TEXTINPUT: text_input(e.text.text); break;
    case SDL_SYSWMEVENT: x_event(e); break;
    default: break;
  }
}

// The picture's 32-bit pixels can be written into the window's own.
bool draws_directly(const SDL_Surface* surface) {
  return surface->format->BytesPerPixel == 4 && surface->pitch % 4 == 0;
}

// The surface the picture is drawn in: the window's own, or the shadow of
// its size.
SDL_Surface* Window::drawing_surface(SDL_Surface* shown) {
  if (draws_directly(shown)) return shown;
  if (shadow_ != nullptr && (shadow_->w != shown->w || shadow_->h != shown->h)) {
    SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
  }
  if (shadow_ == nullptr) {
    shadow_ = SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, SDL_PIXELFORMAT_RGB888);
    forget(picture_);
  }
  return shadow_;
}

// Brings the window's pixels up to date with the screen and shows the parts
// that changed. False when the window has no pixels to draw in.
bool Window::draw(bool cursor) {
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  SDL_Surface* surface = shown == nullptr ? nullptr : drawing_surface(shown);
  if (surface == nullptr) return false;
  if (damaged_) forget(picture_);
  const vga::Colours dac = screen_.dac_colours();
  vga::Colours colours{};
  for (std::size_t i = 0; i < dac.size(); ++i) {
    colours[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(dac[i] >> 16),
                            static_cast<Uint8>(dac[i] >> 8), static_cast<Uint8>(dac[i]));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const Target target{static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h,
                      surface->pitch / 4};
  update(picture_, screen_.indexed(cursor), colours, SDL_MapRGB(surface->format, 0, 0, 0), target,
         changed_);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  update_rects_.clear();
  for (const Rect& r : changed_) {
    SDL_Rect rect{r.x, r.y, r.w, r.h};
    if (surface != shown) SDL_BlitSurface(surface, &rect, shown, &rect);
    update_rects_.push_back(rect);
  }
  if (!update_rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                 static_cast<int>(update_rects_.size()));
  }
  damaged_ = false;
  shown_generation_ = screen_.generation();
  shown_cursor_ = cursor;
  return true;
}

void Window::show_if_changed(Clock::time_point now) {
  if (window_ == nullptr) return;
  const bool cursor = screen_.mode() == vga::Mode::Text && cursor_on(opened_, now);
  const std::uint64_t generation = screen_.generation();
  if (!damaged_ && generation == shown_generation_ && cursor == shown_cursor_) return;
  draw(cursor);
}

bool Window::open(std::string& err) {
  // SDL's drivers that find no display say so on standard error; when the
  // window opens after all, that is passed on, else the one line below says
  // it all.
  StderrHold hold;
  // SIGINT and SIGTERM are the platform's own (signals.h), as SIGHUP is:
  // SDL is not to turn them into a quit event of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  watch_x_server();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    err = "KAL_VIDEO=window: cannot open a window (" + quote::shown(SDL_GetError()) + ")" + kHint;
    unwatch_x_server();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || (stand_in_driver(driver) && !user_asked_for(driver))) {
    err = std::string("KAL_VIDEO=window: no display to open a window on (SDL offers only its '") +
          quote::shown(driver == nullptr ? "?" : driver) + "' driver)" + kHint;
    SDL_Quit();
    unwatch_x_server();
    return false;
  }
  // The picture is drawn at the window's size, so SDL need only hand the
  // pixels over: through the X server's shared memory that costs next to
  // nothing, where an OpenGL texture in between is rasterized in software on
  // a machine without a graphics driver. SDL_FRAMEBUFFER_ACCELERATION, when
  // the user sets it, still decides; a texture then keeps the retrace's pace,
  // not the monitor's.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  window_ = SDL_CreateWindow(title_for(display_.object_file).c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, vga::kScreenWidth * display_.scale,
                             vga::kScreenHeight * display_.scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
    err = "KAL_VIDEO=window: cannot open a window (" + quote::shown(SDL_GetError()) + ")" + kHint;
    if (window_ == nullptr) {
      SDL_Quit();
      unwatch_x_server();
    }
    close();
    return false;
  }
  g_open = true;
  hold.pass_on();
  watch_x_window(window_);
  SDL_SetWindowMinimumSize(window_, vga::kScreenWidth, vga::kScreenHeight);
  if (display_.full_screen) toggle_full_screen();
  SDL_StartTextInput();
  opened_ = Clock::now();
  deadline_ = opened_;
  return true;
}

void Window::close() {
  if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  shadow_ = nullptr;
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    SDL_Quit();
    unwatch_x_server();
    window_ = nullptr;
    g_open = false;
  }
}

// Handles the events waiting: keys go to the keyboard, Alt+Enter toggles
// full screen. Throws host::Shutdown{0} once the window has been closed.
void Window::pump() {
  if (window_ == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) handle(e);
  // A window another program destroyed is a closed one.
  if (closed_ || x_window_destroyed()) throw host::Shutdown{0};
  signals::check();
}

void Window::retrace() {
  if (window_ == nullptr) return;
  // Events wait out the sleep: one look at them a tick is soon enough for
  // keys and closing, and each look costs the X connection system calls.
  const Clock::duration period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / screen_.refresh_hz();
  std::this_thread::sleep_until(next_tick(deadline_, Clock::now(), period));
  pump();
}

bool Window::key_ready() {
  claim();
  pump();
  return !keys_.empty();
}

int Window::key_read() {
  for (;;) {
    claim();
    pump();
    if (!keys_.empty()) {
      const std::uint8_t b = keys_.front();
      keys_.pop_front();
      return b;
    }
    wait_for_input();
  }
}

// Draws the screen (cursor left out) and reads back what the window shows,
// the whole window as 0x00RRGGBB pixels, then shows it.
bool Window::read_back(std::vector<std::uint32_t>& rgb, int& width, int& height) {
  if (window_ == nullptr || !draw(false)) return false;
  SDL_Surface* shown = SDL_GetWindowSurface(window_);
  if (shown == nullptr || (SDL_MUSTLOCK(shown) && SDL_LockSurface(shown) != 0)) return false;
  width = shown->w;
  height = shown->h;
  rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const bool read =
      SDL_ConvertPixels(width, height, shown->format->format, shown->pixels, shown->pitch,
                        SDL_PIXELFORMAT_RGB888, rgb.data(), width * 4) == 0;
  if (SDL_MUSTLOCK(shown)) SDL_UnlockSurface(shown);
  // The unused top byte is whatever the window's format left there.
  for (std::uint32_t& px : rgb) px &= 0x00FFFFFFu;
  return read;
}

// A blocking key read with no key there: sleeps until an event arrives,
// waking only to show the cursor's blink.
void Window::wait_for_input() {
  show_if_changed(Clock::now());
  const Clock::time_point now = Clock::now();
  // In graphics mode nothing changes while the program waits; wake now and
  // then all the same, so that a lost event cannot leave it asleep for good.
  const Clock::time_point wake =
      screen_.mode() == vga::Mode::Text ? next_blink(opened_, now) : now + std::chrono::seconds(1);
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms < 1 ? 1 : ms)) != 0) handle(e);
  pump();
  show_if_changed(Clock::now());
}

}  // namespace

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context) {
  return std::make_unique<Window>(context);
}

bool is_open() { return g_open; }

}  // namespace window
