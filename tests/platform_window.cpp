// The window on a real (virtual) X server: it opens, shows the screen
// through the DAC, takes a scripted key, closes; and without a display the
// program refuses with a hint instead of running on SDL's stand-in driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/host.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "platform/window/picture.h"
#include "platform/window/window.h"
#include "support/host_session.h"
#include "support/xvfb.h"

using kaltest::HostSession;
using kaltest::HostSettings;

namespace {

void ForgetDisplays() {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
}

// A virtual X server of the test's own, the only display the window can find.
class OnXServer : public testing::Test {
 protected:
  void SetUp() override {
    if (x_.display().empty()) GTEST_SKIP() << "no X server for the window: " << x_.why();
    ForgetDisplays();
    ::setenv("DISPLAY", x_.display().c_str(), 1);
  }
  kaltest::Xvfb x_;
};

// Left half one colour, right half another, through DAC entries that hold
// full red and full green.
void ShowRedAndGreen() {
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  std::uint8_t palette[kPaletteBytes] = {};
  palette[1 * 3 + 0] = 63;
  palette[2 * 3 + 1] = 63;
  SetPalette(palette);
  x_rect_fill(0, 0, 160, 240, HiddenPageOffs, 1);
  x_rect_fill(160, 0, 320, 240, HiddenPageOffs, 2);
  x_page_flip(0, 0);
}

TEST_F(OnXServer, OpensShowsTheScreenTakesAScriptedKeyAndCloses) {
  HostSettings s;
  s.video = "window";
  s.keys = "{wait 3}k";
  HostSession session(s);
  ShowRedAndGreen();
  ASSERT_TRUE(window::is_open());

  int width = 0;
  int height = 0;
  std::vector<unsigned> screen;
  ASSERT_TRUE(kaltest::GrabScreen(x_.display(), width, height, screen));
  const auto at = [&](int px, int py) { return screen[static_cast<std::size_t>(py * width + px)]; };
  // The 960 x 720 window in the middle of the 1280 x 1024 screen.
  EXPECT_EQ(at(640 - 240, 512), 0xFF0000u);
  EXPECT_EQ(at(640 + 240, 512), 0x00FF00u);
  EXPECT_EQ(at(161, 153), 0xFF0000u) << "top left of the picture";
  EXPECT_EQ(at(1118, 870), 0x00FF00u) << "bottom right of the picture";
  EXPECT_EQ(at(5, 5), 0x000000u) << "outside the window";

  // The key's three retraces pass on the window's clock; the flip was one.
  int retraces = 0;
  while (kbhit() == 0) {
    WaitVerticalRetrace();
    ++retraces;
  }
  EXPECT_EQ(retraces, 2);
  EXPECT_EQ(getch(), 'k');
  const std::vector<std::string> trace = session.Finish(0);
  EXPECT_FALSE(window::is_open());
  EXPECT_EQ(SDL_WasInit(0), 0u);
  EXPECT_EQ(trace.back(), "exit 0");
}

// The program's one window.
SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  }
  return nullptr;
}

TEST_F(OnXServer, APaletteStepAndAResizeShowOnTheXScreen) {
  HostSettings s;
  s.video = "window";
  s.keys = "q";
  HostSession session(s);
  ShowRedAndGreen();
  std::uint8_t palette[kPaletteBytes] = {};
  palette[1 * 3 + 2] = 63;  // the left half turns blue
  palette[2 * 3 + 1] = 63;
  SetPalette(palette);
  WaitVerticalRetrace();

  int width = 0;
  int height = 0;
  std::vector<unsigned> screen;
  const auto at = [&](int px, int py) { return screen[static_cast<std::size_t>(py * width + px)]; };
  ASSERT_TRUE(kaltest::GrabScreen(x_.display(), width, height, screen));
  EXPECT_EQ(at(161, 153), 0x0000FFu);
  EXPECT_EQ(at(1118, 870), 0x00FF00u);

  // 40 pixels wider than three times the picture: bars of 20 at the sides.
  SDL_Window* w = TheWindow();
  ASSERT_NE(w, nullptr);
  SDL_SetWindowSize(w, 1000, 720);
  for (int i = 0; i < 10; ++i) WaitVerticalRetrace();
  int wx = 0;
  int wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  ASSERT_TRUE(kaltest::GrabScreen(x_.display(), width, height, screen));
  EXPECT_EQ(at(wx + 5, wy + 360), 0x000000u) << "the bar on the left";
  EXPECT_EQ(at(wx + 25, wy + 360), 0x0000FFu);
  EXPECT_EQ(at(wx + 975, wy + 360), 0x00FF00u);
  EXPECT_EQ(at(wx + 995, wy + 360), 0x000000u) << "the bar on the right";
}

TEST_F(OnXServer, ClosingItEndsTheProgramFromARetraceWaitOrAKeyRead) {
  struct Where {
    const char* name;
    void (*wait)();
  };
  const Where places[] = {
      {"retrace", [] { WaitVerticalRetrace(); }},
      {"kbhit", [] { kbhit(); }},
      {"getch", [] { getch(); }},
  };
  for (const Where& w : places) {
    SCOPED_TRACE(w.name);
    HostSettings s;
    s.video = "window";
    s.keys = "{wait 1000}k";
    HostSession session(s);
    x_text_mode();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(kaltest::EndingStatus(w.wait), 0);
  }
}

TEST_F(OnXServer, WithoutTheScriptTheWindowsKeysAreTheKeyboard) {
  HostSettings s;
  s.video = "window";
  s.scripted = false;
  HostSession session(s);
  x_text_mode();
  const auto key = [](SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  };
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // a, e acute (0x82), a stray continuation byte (no character), the euro
  // sign (not on the code page)
  std::snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9\xA0\xE2\x82\xAC");
  SDL_PushEvent(&text);
  key(SDLK_UP);
  key(SDLK_F10);
  key(SDLK_RETURN);
  key(SDLK_BACKSPACE);
  key(SDLK_ESCAPE);
  const int expected[] = {'a', 0x82, 0, 72, 0, 68, 13, 8, 27};
  for (int e : expected) EXPECT_EQ(getch(), e);
  EXPECT_EQ(kbhit(), 0);
}

TEST(WindowDeathTest, WithoutADisplayTheProgramRefusesAndSuggestsHeadless) {
  ForgetDisplays();
  HostSettings s;
  s.video = "window";
  s.keys = "q";
  s.traced = false;
  kaltest::SetHostEnvironment(s, "");
  const auto run = [] {
    host::start();
    int status = 0;
    try {
      x_text_mode();
    } catch (const host::Shutdown& shutdown) {
      status = shutdown.status;
    }
    host::finish(status);
    std::exit(status);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(2),
              "^KAL_VIDEO=window: [^\n]*KAL_VIDEO=headless[^\n]*\n$");
}

TEST(Window, SdlsStandInDriverIsUsedWhenTheUserAsksForIt) {
  ForgetDisplays();
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  HostSettings s;
  s.video = "window";
  s.keys = "q";
  HostSession session(s);
  x_text_mode();
  EXPECT_TRUE(window::is_open());
  EXPECT_EQ(getch(), 'q');
  session.Finish(0);
  ::unsetenv("SDL_VIDEODRIVER");
}

// --- the scaled picture ---

// What a target pixel holds before anything draws it, to tell it from black.
constexpr std::uint32_t kUndrawn = 0xDEADBEEF;

// Every entry its own colour, none of them black.
vga::Colours DistinctColours() {
  vga::Colours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0x800000u | static_cast<std::uint32_t>(i);
  return colours;
}

struct Canvas {
  Canvas(int width, int height, int pitch)
      : pixels(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), kUndrawn),
        target{pixels.data(), width, height, pitch} {}
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(target.pitch) +
                  static_cast<std::size_t>(x)];
  }
  std::vector<std::uint32_t> pixels;
  window::Target target;
};

// A screen of indices that changes from pixel to pixel in both directions.
std::vector<std::uint8_t> Pattern(int width, int height) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < px.size(); ++i) {
    px[i] = static_cast<std::uint8_t>((i * 7 + i / static_cast<std::size_t>(width) * 13) % 256);
  }
  return px;
}

// The target as a picture drawn once from nothing shows it.
Canvas DrawnFresh(const vga::IndexedScreen& screen, const vga::Colours& colours, int width,
                  int height, int pitch) {
  Canvas canvas(width, height, pitch);
  window::ScaledPicture fresh;
  std::vector<window::Rect> changed;
  vga::IndexedScreen unknown = screen;
  unknown.version = 0;
  window::update(fresh, unknown, colours, 0, canvas.target, changed);
  return canvas;
}

struct Placement {
  const char* name;
  int screen_w, screen_h;
  int target_w, target_h, pitch;
};

void PrintTo(const Placement& p, std::ostream* out) { *out << p.name; }

class ScaledPictureDrawn : public ::testing::TestWithParam<Placement> {};

// Each target pixel inside the picture shows the screen pixel under its
// middle; the rest of the window is black, and what lies past a row's end
// is not touched.
TEST_P(ScaledPictureDrawn, ShowsTheNearestScreenPixelAndBlackAround) {
  const Placement& p = GetParam();
  const std::vector<std::uint8_t> indices = Pattern(p.screen_w, p.screen_h);
  const vga::Colours colours = DistinctColours();
  const Canvas canvas = DrawnFresh({indices.data(), p.screen_w, p.screen_h, 1}, colours, p.target_w,
                                   p.target_h, p.pitch);
  const window::Rect r = window::fit_picture(p.target_w, p.target_h);
  ASSERT_GT(r.w, 0);
  for (int y = 0; y < p.target_h; ++y) {
    for (int x = 0; x < p.pitch; ++x) {
      std::uint32_t want = 0;
      if (x >= p.target_w) {
        want = kUndrawn;
      } else if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
        const int sx = (2 * (x - r.x) + 1) * p.screen_w / (2 * r.w);
        const int sy = (2 * (y - r.y) + 1) * p.screen_h / (2 * r.h);
        want = colours[indices[static_cast<std::size_t>(sy * p.screen_w + sx)]];
      }
      ASSERT_EQ(canvas.at(x, y), want) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ScaledPictureDrawn,
    ::testing::Values(
        Placement{"graphics_three_times", 320, 240, 960, 720, 960},
        Placement{"graphics_four_times_bars_above_and_below", 320, 240, 1280, 1024, 1280},
        Placement{"graphics_bars_at_the_sides_rows_padded", 320, 240, 1000, 720, 1024},
        Placement{"text_stretched_to_four_by_three", 720, 400, 960, 720, 960},
        Placement{"text_shrunk_into_a_small_window", 720, 400, 300, 200, 304}),
    [](const auto& info) { return std::string(info.param.name); });

// Every pixel that changed lies in one of the rectangles given.
void ExpectCovered(const std::vector<std::uint32_t>& before, const Canvas& after,
                   const std::vector<window::Rect>& changed) {
  for (int y = 0; y < after.target.height; ++y) {
    for (int x = 0; x < after.target.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * after.target.pitch + x);
      if (before[i] == after.pixels[i]) continue;
      bool covered = false;
      for (const window::Rect& r : changed) {
        covered = covered || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
      }
      ASSERT_TRUE(covered) << "pixel " << x << "," << y << " changed outside the rectangles";
    }
  }
}

long Area(const std::vector<window::Rect>& rects) {
  long area = 0;
  for (const window::Rect& r : rects) area += static_cast<long>(r.w) * r.h;
  return area;
}

struct PictureStep {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, vga::Colours&)> change;
  long most_area;  // of the rectangles drawn; -1 for any
};

// Drawn tick after tick, the picture must end up as one drawn from nothing,
// must say where it changed, and must draw little for a small change.
TEST(ScaledPicture, TickAfterTickEqualsAFreshDrawingAndDrawsOnlyWhatChanged) {
  const std::size_t last = 720 * 400 - 1;
  const std::vector<PictureStep> steps = {
      {"nothing", [](auto&, auto&) {}, 0},
      {"an entry no pixel uses", [](auto&, auto& c) { c[255] = 1; }, 0},
      {"one pixel", [](auto& px, auto&) { px[200 * 720 + 100] = 255; }, 2000},
      {"the entry of that pixel", [](auto&, auto& c) { c[255] = 2; }, 2000},
      {"the last pixel, in a short block", [last](auto& px, auto&) { px[last] = 255; }, 2000},
      {"both ends of one row",
       [](auto& px, auto&) {
         px[720 * 7] = 255;
         px[720 * 8 - 1] = 255;
       },
       4000},
      {"an entry used everywhere", [](auto&, auto& c) { c[0] = 3; }, -1},
      {"pixels and entries at once",
       [](auto& px, auto& c) {
         for (std::size_t i = 0; i < px.size(); i += 997) px[i] = static_cast<std::uint8_t>(i);
         c[17] = 4;
         c[200] = 5;
       },
       -1},
      {"everything",
       [](auto& px, auto&) {
         for (auto& v : px) v = static_cast<std::uint8_t>(v + 1);
       },
       -1},
  };
  std::vector<std::uint8_t> indices = Pattern(720, 400);
  // Entry 255 at one pixel only.
  for (auto& v : indices) v = static_cast<std::uint8_t>(v == 255 ? 254 : v);
  vga::Colours colours = DistinctColours();
  Canvas canvas(960, 720, 960);
  window::ScaledPicture picture;
  std::vector<window::Rect> changed;
  window::update(picture, {indices.data(), 720, 400, 0}, colours, 0, canvas.target, changed);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(Area(changed), 960L * 720L) << "the first drawing is the whole window";
  for (const PictureStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(indices, colours);
    const std::vector<std::uint32_t> before = canvas.pixels;
    window::update(picture, {indices.data(), 720, 400, 0}, colours, 0, canvas.target, changed);
    const Canvas fresh = DrawnFresh({indices.data(), 720, 400, 0}, colours, 960, 720, 960);
    ASSERT_EQ(canvas.pixels, fresh.pixels);
    ExpectCovered(before, canvas, changed);
    if (step.most_area >= 0) {
      EXPECT_LE(Area(changed), step.most_area);
    }
  }
}

// A target of a new size, or one that lost its pixels, is drawn whole, its
// bars black again.
TEST(ScaledPicture, ANewTargetOrAForgottenOneIsDrawnWhole) {
  const std::vector<std::uint8_t> indices = Pattern(320, 240);
  const vga::Colours colours = DistinctColours();
  const vga::IndexedScreen screen{indices.data(), 320, 240, 7};
  window::ScaledPicture picture;
  std::vector<window::Rect> changed;
  Canvas first(960, 720, 960);
  window::update(picture, screen, colours, 0, first.target, changed);
  Canvas larger(1280, 1024, 1280);
  window::update(picture, screen, colours, 0, larger.target, changed);
  EXPECT_EQ(larger.pixels, DrawnFresh(screen, colours, 1280, 1024, 1280).pixels);
  std::fill(larger.pixels.begin(), larger.pixels.end(), kUndrawn);
  window::update(picture, screen, colours, 0, larger.target, changed);
  EXPECT_TRUE(changed.empty()) << "the same screen again draws nothing";
  window::forget(picture);
  window::update(picture, screen, colours, 0, larger.target, changed);
  EXPECT_EQ(larger.pixels, DrawnFresh(screen, colours, 1280, 1024, 1280).pixels);
  EXPECT_EQ(Area(changed), 1280L * 1024L);
}

struct ScreenStep {
  const char* name;
  void (*change)();
  bool cursor_on;
  long most_area;  // of the rectangles drawn; -1 for any
};

// The emulated screen shown tick after tick as the window shows it: text,
// the cursor's blink, a fade step, the graphics pages, and back.
TEST(ScaledPicture, FollowsTheEmulatedScreen) {
  // A text cell is 12 x 29 pixels of the 960 x 720 window.
  const long cell_area = 12 * 29;
  const ScreenStep steps[] = {
      {"text",
       [] {
         for (const char c : std::string("MAIN MENU\n[X] Rotate"))
           vga::text_put(static_cast<std::uint8_t>(c));
       },
       true, -1},
      {"the cursor off", [] {}, false, 4 * cell_area},
      {"the cursor on", [] {}, true, 4 * cell_area},
      {"a fade step",
       [] {
         vga::dac()[7 * 3] = 20;
         vga::touch();
       },
       true, -1},
      {"black staying black",
       [] {
         vga::dac()[0] = 0;
         vga::touch();
       },
       true, 0},
      {"graphics",
       [] {
         x_set_mode(1, 320);
         x_set_doublebuffer(240);
         x_rect_fill(10, 10, 300, 200, HiddenPageOffs, 5);
       },
       false, -1},
      {"a flip", [] { x_page_flip(0, 0); }, false, -1},
      {"a small rectangle drawn and shown",
       [] {
         x_rect_fill(20, 20, 24, 24, HiddenPageOffs, 6);
         x_rect_fill(20, 20, 24, 24, VisiblePageOffs, 6);
         vga::touch();
       },
       false, -1},
      {"text mode again", [] { x_text_mode(); }, true, -1},
  };
  HostSession session(HostSettings{});
  x_text_mode();
  Canvas canvas(960, 720, 960);
  window::ScaledPicture picture;
  std::vector<window::Rect> changed;
  window::update(picture, vga::indexed(true), vga::dac_colours(), 0, canvas.target, changed);
  for (const ScreenStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const std::vector<std::uint32_t> before = canvas.pixels;
    const vga::IndexedScreen screen = vga::indexed(step.cursor_on);
    window::update(picture, screen, vga::dac_colours(), 0, canvas.target, changed);
    ASSERT_EQ(canvas.pixels, DrawnFresh(screen, vga::dac_colours(), 960, 720, 960).pixels);
    ExpectCovered(before, canvas, changed);
    if (step.most_area >= 0) {
      EXPECT_LE(Area(changed), step.most_area);
    }
  }
}

}  // namespace
