// The SDL2 window that is the PC's screen and keyboard: shows the text
// screen or the visible page through the DAC at the retrace clock's ticks,
// turns the window's keys into the PC's key codes, ends the program when
// the window is closed.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"
#include "platform/vga.h"
#include "platform/window/picture.h"

namespace window {
namespace {

// Three times the 320 x 240 picture: big enough to see, small enough for
// most screens.
constexpr int kStartWidth = 960;
constexpr int kStartHeight = 720;

struct State {
  SDL_Window* window = nullptr;
  // Where the picture is drawn when the window's own pixels are not 32-bit:
  // SDL converts from it.
  SDL_Surface* shadow = nullptr;
  bool closed = false;
  // The window lost its picture (resized, uncovered): show it again even
  // though the screen did not change.
  bool damaged = true;
  std::uint64_t shown_generation = 0;
  bool shown_cursor = false;
  Clock::time_point opened{};
  Clock::time_point deadline{};
  ScaledPicture picture;
  std::vector<Rect> changed;
  std::vector<SDL_Rect> update_rects;
};

State g;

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

void push_extended(std::uint8_t scan) {
  keyboard::push_window_key(0);
  keyboard::push_window_key(scan);
}

void toggle_full_screen() {
  const bool full = (SDL_GetWindowFlags(g.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(g.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  g.damaged = true;
}

void key_down(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (enter && (key.keysym.mod & KMOD_ALT) != 0) {
    if (key.repeat == 0) toggle_full_screen();
    return;
  }
  if (enter) {
    keyboard::push_window_key(13);
  } else if (sym == SDLK_BACKSPACE) {
    keyboard::push_window_key(8);
  } else if (sym == SDLK_ESCAPE) {
    keyboard::push_window_key(27);
  } else if (sym == SDLK_TAB) {
    keyboard::push_window_key(9);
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
void text_input(const char* utf8) {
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
    if (byte >= 0x20) keyboard::push_window_key(static_cast<std::uint8_t>(byte));
  }
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: g.closed = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        g.closed = true;
      } else {
        g.damaged = true;
      }
      break;
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_TEXTINPUT: text_input(e.text.text); break;
    default: break;
  }
}

// The picture's 32-bit pixels can be written into the window's own.
bool draws_directly(const SDL_Surface* surface) {
  return surface->format->BytesPerPixel == 4 && surface->pitch % 4 == 0;
}

// The surface the picture is drawn in: the window's own, or the shadow of
// its size.
SDL_Surface* drawing_surface(SDL_Surface* shown) {
  if (draws_directly(shown)) return shown;
  if (g.shadow != nullptr && (g.shadow->w != shown->w || g.shadow->h != shown->h)) {
    SDL_FreeSurface(g.shadow);
    g.shadow = nullptr;
  }
  if (g.shadow == nullptr) {
    g.shadow = SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, SDL_PIXELFORMAT_RGB888);
    forget(g.picture);
  }
  return g.shadow;
}

// Brings the window's pixels up to date with the screen and shows the parts
// that changed. False when the window has no pixels to draw in.
bool present(bool cursor) {
  SDL_Surface* shown = SDL_GetWindowSurface(g.window);
  SDL_Surface* surface = shown == nullptr ? nullptr : drawing_surface(shown);
  if (surface == nullptr) return false;
  if (g.damaged) forget(g.picture);
  const vga::Colours dac = vga::dac_colours();
  vga::Colours colours{};
  for (std::size_t i = 0; i < dac.size(); ++i) {
    colours[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(dac[i] >> 16),
                            static_cast<Uint8>(dac[i] >> 8), static_cast<Uint8>(dac[i]));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const Target target{static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h,
                      surface->pitch / 4};
  update(g.picture, vga::indexed(cursor), colours, SDL_MapRGB(surface->format, 0, 0, 0), target,
         g.changed);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  g.update_rects.clear();
  for (const Rect& r : g.changed) {
    SDL_Rect rect{r.x, r.y, r.w, r.h};
    if (surface != shown) SDL_BlitSurface(surface, &rect, shown, &rect);
    g.update_rects.push_back(rect);
  }
  if (!g.update_rects.empty()) {
    SDL_UpdateWindowSurfaceRects(g.window, g.update_rects.data(),
                                 static_cast<int>(g.update_rects.size()));
  }
  g.damaged = false;
  g.shown_generation = vga::generation();
  g.shown_cursor = cursor;
  return true;
}

void show_if_changed(Clock::time_point now) {
  const bool cursor = vga::mode() == vga::Mode::Text && cursor_on(g.opened, now);
  const std::uint64_t generation = vga::generation();
  if (!g.damaged && generation == g.shown_generation && cursor == g.shown_cursor) return;
  present(cursor);
}

}  // namespace

bool open(std::string& err) {
  // SDL's drivers that find no display say so on standard error; when the
  // window opens after all, that is passed on, else the one line below says
  // it all.
  StderrHold hold;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    err = std::string("KAL_VIDEO=window: cannot open a window (") + SDL_GetError() + ")" + kHint;
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || (stand_in_driver(driver) && !user_asked_for(driver))) {
    err = std::string("KAL_VIDEO=window: no display to open a window on (SDL offers only its '") +
          (driver == nullptr ? "?" : driver) + "' driver)" + kHint;
    SDL_Quit();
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
  g.window = SDL_CreateWindow("KAL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStartWidth,
                              kStartHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (g.window == nullptr || SDL_GetWindowSurface(g.window) == nullptr) {
    err = std::string("KAL_VIDEO=window: cannot open a window (") + SDL_GetError() + ")" + kHint;
    if (g.window == nullptr) SDL_Quit();
    close();
    return false;
  }
  hold.pass_on();
  SDL_SetWindowMinimumSize(g.window, vga::kScreenWidth, vga::kScreenHeight);
  SDL_StartTextInput();
  g.opened = Clock::now();
  g.deadline = g.opened;
  return true;
}

bool is_open() { return g.window != nullptr; }

void close() {
  if (g.shadow != nullptr) SDL_FreeSurface(g.shadow);
  if (g.window != nullptr) {
    SDL_DestroyWindow(g.window);
    SDL_Quit();
  }
  g = State{};
}

void pump() {
  if (g.window == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) handle(e);
  if (g.closed) throw host::Shutdown{0};
}

void retrace() {
  // Events wait out the sleep: one look at them a tick is soon enough for
  // keys and closing, and each look costs the X connection system calls.
  const Clock::duration period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / vga::refresh_hz();
  std::this_thread::sleep_until(next_tick(g.deadline, Clock::now(), period));
  pump();
  show_if_changed(Clock::now());
}

bool read_back(std::vector<std::uint32_t>& rgb, int& width, int& height) {
  if (g.window == nullptr || !present(false)) return false;
  SDL_Surface* shown = SDL_GetWindowSurface(g.window);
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

void wait_for_input() {
  show_if_changed(Clock::now());
  const Clock::time_point now = Clock::now();
  // In graphics mode nothing changes while the program waits; wake now and
  // then all the same, so that a lost event cannot leave it asleep for good.
  const Clock::time_point wake =
      vga::mode() == vga::Mode::Text ? next_blink(g.opened, now) : now + std::chrono::seconds(1);
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms < 1 ? 1 : ms)) != 0) handle(e);
  pump();
  show_if_changed(Clock::now());
}

}  // namespace window
