// The window on a real (virtual) X server: it opens, shows the screen
// through the DAC, takes a scripted key, closes; and without a display the
// program refuses with a hint instead of running on SDL's stand-in driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/modex.h"
#include "display/palette.h"
#include "platform/backend.h"
#include "platform/host.h"
#include "platform/pc/conio.h"
#include "platform/vga.h"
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

TEST(Window, OpensShowsTheScreenTakesAScriptedKeyAndCloses) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  ForgetDisplays();
  ::setenv("DISPLAY", x.display().c_str(), 1);

  HostSettings s;
  s.video = "window";
  s.keys = "{wait 3}k";
  HostSession session(s);
  ShowRedAndGreen();
  ASSERT_TRUE(window::is_open());

  int width = 0;
  int height = 0;
  std::vector<unsigned> screen;
  ASSERT_TRUE(kaltest::GrabScreen(x.display(), width, height, screen));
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

TEST(Window, ClosingItEndsTheProgramFromARetraceWaitOrAKeyRead) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  ForgetDisplays();
  ::setenv("DISPLAY", x.display().c_str(), 1);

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
    int status = -1;
    try {
      w.wait();
    } catch (const host::Shutdown& shutdown) {
      status = shutdown.status;
    }
    EXPECT_EQ(status, 0);
  }
}

TEST(Window, WithoutTheScriptTheWindowsKeysAreTheKeyboard) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  ForgetDisplays();
  ::setenv("DISPLAY", x.display().c_str(), 1);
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

}  // namespace
