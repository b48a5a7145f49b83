// The window as the user handles it, on a virtual X server: its title names
// the object, F12 saves the screen as the snapshots show it without the
// program seeing the key, full screen fills the screen and gives the window
// back as it was (with and without a window manager), and KAL_SCALE and
// KAL_FULLSCREEN open it as asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/kal_process.h"
#include "support/png_read.h"
#include "support/x_client.h"
#include "support/xvfb.h"

namespace {

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::Picture;

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
const std::string kTitle = "KAL - cube.K04";
// The window opens, the start fades out and the menu fades in, 64 retraces
// of 70 Hz each.
constexpr int kMenuShownMs = 3000;

KalOptions InWindow(const kaltest::Xvfb& x, const char* keys) {
  KalOptions o = kaltest::InWindow(x, kCube, keys);
  o.timeout_s = 40;
  return o;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The same keys headless: the trace, and the snapshots in `dir`.
KalRun Headless(const std::string& keys, const std::string& dir) {
  KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", keys}};
  o.snapshots = dir;
  return RunKal(o);
}

std::vector<std::string> Without(const std::vector<std::string>& trace, const std::string& word) {
  std::vector<std::string> kept;
  for (const std::string& line : trace) {
    if (line.rfind(word + " ", 0) != 0) kept.push_back(line);
  }
  return kept;
}

bool Same(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Where the non-black pixels of a picture lie.
struct Bounds {
  int left = 1 << 20;
  int top = 1 << 20;
  int right = -1;
  int bottom = -1;
};

// Only within `area` (a window manager draws its frame around the window).
Bounds BoundsOf(const std::vector<unsigned>& rgb, int width, const kaltest::WindowPlace& area) {
  Bounds b;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if ((rgb[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu) == 0) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

TEST(WindowScreenshot, F12AtTheMenuSavesTheTextScreenUnderTheNextFreeNumber) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  const std::string shots = kaltest::MakeTempDir("shots");
  // A picture of an earlier session is kept.
  kaltest::WriteFile(shots + "/cube-0001.png", "earlier");

  bool typed = false;
  std::thread user([&] {
    kaltest::WindowPlace place;
    if (!kaltest::FindWindowNamed(x.display(), kTitle, 15000, place)) return;
    Sleep(kMenuShownMs);
    typed = kaltest::TypeKeys(x.display(), kTitle, "F12");
    Sleep(300);
    typed = kaltest::TypeKeys(x.display(), kTitle, "q") && typed;
  });
  KalOptions o = InWindow(x, nullptr);
  o.env.push_back({"KAL_SCREENSHOTS", shots});
  const KalRun run = RunKal(o);
  user.join();
  ASSERT_TRUE(typed) << "the window did not show up, or xdotool could not type";
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The program saw the q alone; the trace says what was saved.
  EXPECT_EQ(kaltest::LinesOf(run.trace, "getche"), std::vector<std::string>{"getche 113"});
  EXPECT_EQ(kaltest::LinesOf(run.trace, "screenshot"),
            std::vector<std::string>{"screenshot cube-0002.png"});
  EXPECT_EQ(Listing(shots), (std::vector<std::string>{"cube-0001.png", "cube-0002.png"}));
  EXPECT_EQ(kaltest::ReadFile(shots + "/cube-0001.png"), "earlier");

  // The menu as the headless snapshot of a key read shows it: that of a
  // cursor key, whose echo is blank, so that the picture is the menu alone.
  const std::string dir = kaltest::MakeTempDir("menu");
  ASSERT_EQ(Headless("{up}q", dir).status, 0);
  Picture want;
  Picture got;
  ASSERT_TRUE(kaltest::ReadPng(dir + "/000001.png", want));
  ASSERT_TRUE(kaltest::ReadPng(shots + "/cube-0002.png", got));
  EXPECT_EQ(got.width, 720);
  EXPECT_TRUE(Same(got, want));
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(shots);
}

// The prompt fades in after its key; F12 half way through the answer and
// again at its end.
TEST(WindowScreenshot, F12InAPromptLeavesTheAnswerAsTyped) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  const std::string shots = kaltest::MakeTempDir("promptshots");
  bool typed = false;
  std::thread user([&] {
    kaltest::WindowPlace place;
    if (!kaltest::FindWindowNamed(x.display(), kTitle, 15000, place)) return;
    Sleep(kMenuShownMs);
    typed = kaltest::TypeKeys(x.display(), kTitle, "d");
    Sleep(1500);
    for (const char* key : {"3", "F12", "0", "0", "F12", "Return", "q"}) {
      typed = kaltest::TypeKeys(x.display(), kTitle, key) && typed;
      Sleep(200);
    }
  });
  KalOptions o = InWindow(x, nullptr);
  o.env.push_back({"KAL_SCREENSHOTS", shots});
  const KalRun run = RunKal(o);
  user.join();
  ASSERT_TRUE(typed) << "the window did not show up, or xdotool could not type";
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Listing(shots), (std::vector<std::string>{"cube-0001.png", "cube-0002.png"}));

  // The program read the answer as if F12 had not been pressed.
  const std::string dir = kaltest::MakeTempDir("prompt");
  const KalRun headless = Headless("d300\\nq", dir);
  ASSERT_EQ(headless.status, 0);
  EXPECT_EQ(kaltest::LinesOf(run.trace, "input"), std::vector<std::string>{"input 300"});
  EXPECT_EQ(kaltest::LinesOf(run.trace, "getche"), kaltest::LinesOf(headless.trace, "getche"));
  EXPECT_EQ(kaltest::LinesOf(run.trace, "out"), kaltest::LinesOf(headless.trace, "out"));
  // At the end of the answer the screen is the snapshot of its reading.
  Picture half;
  Picture full;
  Picture want;
  ASSERT_TRUE(kaltest::ReadPng(shots + "/cube-0001.png", half));
  ASSERT_TRUE(kaltest::ReadPng(shots + "/cube-0002.png", full));
  ASSERT_TRUE(kaltest::ReadPng(dir + "/000002.png", want));
  EXPECT_TRUE(Same(full, want));
  // Half way, the same but for the two characters not yet typed: what
  // differs lies within two cells of one row of the 9 x 16 text.
  ASSERT_EQ(half.width, full.width);
  ASSERT_EQ(half.height, full.height);
  std::vector<unsigned> diff(half.rgb.size());
  for (std::size_t i = 0; i < diff.size(); ++i) diff[i] = half.rgb[i] != full.rgb[i] ? 1u : 0u;
  const Bounds b = BoundsOf(diff, half.width, {0, 0, half.width, half.height});
  ASSERT_GE(b.right, b.left) << "the two pictures are the same";
  EXPECT_LE(b.right - b.left + 1, 2 * 9);
  EXPECT_LE(b.bottom - b.top + 1, 16);
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(shots);
}

TEST(WindowScreenshot, F12WhileSpinningSavesTheFrameAndChangesNothingElse) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  // The spin starts some 3 s after the window opens, after three fades, and
  // lasts 2.5 s: F12 lands in it.
  const std::string keys = "z{frames 150} q";
  const std::string shots = kaltest::MakeTempDir("spinshots");
  bool typed = false;
  std::thread user([&] {
    kaltest::WindowPlace place;
    if (!kaltest::FindWindowNamed(x.display(), kTitle, 15000, place)) return;
    Sleep(kMenuShownMs + 1000);
    typed = kaltest::TypeKeys(x.display(), kTitle, "F12");
  });
  KalOptions o = InWindow(x, keys.c_str());
  o.env.push_back({"KAL_SCREENSHOTS", shots});
  const KalRun run = RunKal(o);
  user.join();
  ASSERT_TRUE(typed);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Listing(shots), std::vector<std::string>{"cube-0001.png"});

  const std::string dir = kaltest::MakeTempDir("spin");
  const KalRun headless = Headless(keys, dir);
  ASSERT_EQ(headless.status, 0);
  // Everything but the screenshot's own line is as without F12.
  EXPECT_EQ(Without(run.trace, "screenshot"), Without(headless.trace, "snapshot"));
  EXPECT_EQ(kaltest::LinesOf(run.trace, "screenshot"),
            std::vector<std::string>{"screenshot cube-0001.png"});

  // The picture is the screen as the headless run's last snapshot before
  // that point of the trace shows it, at the screen's own size.
  std::size_t before_shot = 0;
  while (before_shot < run.trace.size() && run.trace[before_shot].rfind("screenshot ", 0) != 0) {
    ++before_shot;
  }
  std::string want_name;
  std::size_t lines = 0;
  for (const std::string& line : headless.trace) {
    if (line.rfind("snapshot ", 0) == 0) {
      want_name = line.substr(9);
    } else if (lines++ == before_shot) {
      break;
    }
  }
  ASSERT_FALSE(want_name.empty());
  Picture got;
  Picture want;
  ASSERT_TRUE(kaltest::ReadPng(shots + "/cube-0001.png", got));
  ASSERT_TRUE(kaltest::ReadPng(dir + "/" + want_name, want));
  ASSERT_EQ(got.width, 320);
  ASSERT_EQ(got.height, 240);
  EXPECT_TRUE(Same(got, want)) << "the screenshot is not the screen after " << want_name;
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(shots);
}

// The menu's text, stretched to the picture's place (the largest whole
// multiple of 320 x 240 in the area, centred), must lie where it lies on
// the 720 x 400 text screen. A blinking cursor and the stretch's rounding
// move its edges by a few pixels; a picture drawn for another size moves
// them by hundreds.
void ExpectMenuFills(const Bounds& got, const Bounds& menu, const kaltest::WindowPlace& area) {
  const int area_x = area.x;
  const int area_y = area.y;
  const int area_w = area.width;
  const int area_h = area.height;
  int scale = 1;
  while (320 * (scale + 1) <= area_w && 240 * (scale + 1) <= area_h) ++scale;
  const double w = 320.0 * scale;
  const double h = 240.0 * scale;
  const double x0 = area_x + (area_w - w) / 2;
  const double y0 = area_y + (area_h - h) / 2;
  constexpr double kSlack = 8;
  EXPECT_NEAR(got.left, x0 + menu.left * w / 720, kSlack);
  EXPECT_NEAR(got.right, x0 + (menu.right + 1) * w / 720 - 1, kSlack);
  EXPECT_NEAR(got.top, y0 + menu.top * h / 400, kSlack);
  EXPECT_NEAR(got.bottom, y0 + (menu.bottom + 1) * h / 400 - 1, kSlack);
}

class WindowFullScreen : public ::testing::TestWithParam<bool> {};

TEST_P(WindowFullScreen, FillsTheScreenAndGivesTheWindowBack) {
  const bool managed = GetParam();
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  std::unique_ptr<kaltest::WindowManager> manager;
  if (managed) {
    manager = std::make_unique<kaltest::WindowManager>(x.display());
    if (!manager->why().empty()) GTEST_SKIP() << manager->why();
  }

  const std::string dir = kaltest::MakeTempDir("menushot");
  ASSERT_EQ(Headless("{up}q", dir).status, 0);
  Picture menu;
  ASSERT_TRUE(kaltest::ReadPng(dir + "/000001.png", menu));
  std::vector<unsigned> menu_rgb(menu.rgb.begin(), menu.rgb.end());
  const Bounds text = BoundsOf(menu_rgb, menu.width, {0, 0, menu.width, menu.height});
  std::filesystem::remove_all(dir);

  struct Seen {
    bool ok = false;
    kaltest::WindowPlace before;
    kaltest::WindowPlace full;
    kaltest::WindowPlace after;
    int width = 0;
    int height = 0;
    std::vector<unsigned> full_screen;
    std::vector<unsigned> windowed;
  } seen;
  std::thread user([&] {
    if (!kaltest::FindWindowNamed(x.display(), kTitle, 15000, seen.before)) return;
    Sleep(kMenuShownMs);
    // Where the window is once the window manager has framed and placed it
    // (it may not have when the window first showed up).
    if (!kaltest::FindWindowNamed(x.display(), kTitle, 1000, seen.before)) return;
    bool ok = kaltest::TypeKeys(x.display(), kTitle, "alt+Return");
    Sleep(1000);
    ok = kaltest::FindWindowNamed(x.display(), kTitle, 1000, seen.full) && ok;
    ok = kaltest::GrabScreen(x.display(), seen.width, seen.height, seen.full_screen) && ok;
    ok = kaltest::TypeKeys(x.display(), kTitle, "alt+Return") && ok;
    Sleep(1000);
    ok = kaltest::FindWindowNamed(x.display(), kTitle, 1000, seen.after) && ok;
    ok = kaltest::GrabScreen(x.display(), seen.width, seen.height, seen.windowed) && ok;
    seen.ok = kaltest::TypeKeys(x.display(), kTitle, "q") && ok;
  });
  const KalRun run = RunKal(InWindow(x, nullptr));
  user.join();
  ASSERT_TRUE(seen.ok) << "the window did not show up, or could not be typed into or grabbed";
  ASSERT_EQ(run.status, 0) << run.err;

  // Full screen: the window covers the screen, the picture fills it at 4 x.
  EXPECT_EQ(seen.full.x, 0);
  EXPECT_EQ(seen.full.y, 0);
  EXPECT_EQ(seen.full.width, seen.width);
  EXPECT_EQ(seen.full.height, seen.height);
  const kaltest::WindowPlace screen{0, 0, seen.width, seen.height};
  ExpectMenuFills(BoundsOf(seen.full_screen, seen.width, screen), text, screen);

  // Back: the window as it was, the picture at its size again.
  EXPECT_EQ(seen.after.width, seen.before.width);
  EXPECT_EQ(seen.after.height, seen.before.height);
  EXPECT_EQ(seen.after.x, seen.before.x);
  EXPECT_EQ(seen.after.y, seen.before.y);
  ExpectMenuFills(BoundsOf(seen.windowed, seen.width, seen.after), text, seen.after);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowFullScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Openbox" : "BareServer");
                         });

TEST(WindowSettings, ScaleAndFullScreenOpenTheWindowAsAsked) {
  kaltest::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no X server for the window: " << x.why();
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    kaltest::WindowPlace want;  // x, y checked only when full screen
  };
  const Case cases[] = {
      {{}, {0, 0, 960, 720}},
      {{{"KAL_SCALE", "2"}, {"KAL_FULLSCREEN", "0"}}, {0, 0, 640, 480}},
      {{{"KAL_FULLSCREEN", "1"}}, {0, 0, 1280, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.width);
    kaltest::WindowPlace place;
    bool found = false;
    std::thread look([&] {
      found = kaltest::FindWindowNamed(x.display(), kTitle, 15000, place);
      // Opened full screen, the window is resized once it is up.
      Sleep(500);
      found = kaltest::FindWindowNamed(x.display(), kTitle, 1000, place) && found;
      // Closed as another program may close it: the program ends at once.
      kaltest::DestroyWindowNamed(x.display(), kTitle, 1000);
    });
    KalOptions o = InWindow(x, nullptr);
    o.env.insert(o.env.end(), c.env.begin(), c.env.end());
    const KalRun run = RunKal(o);
    look.join();
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(found) << run.err << run.out;
    EXPECT_EQ(place.width, c.want.width);
    EXPECT_EQ(place.height, c.want.height);
    if (c.want.width == 1280) {
      EXPECT_EQ(place.x, 0);
      EXPECT_EQ(place.y, 0);
    }
  }
}

TEST(WindowSettings, BadValuesAreRefusedBeforeAnythingIsDrawn) {
  const std::string dir = kaltest::MakeTempDir("badsettings");
  kaltest::WriteFile(dir + "/plain", "a file");
  struct Case {
    const char* variable;
    std::string value;
    std::string message;
  };
  const Case cases[] = {
      {"KAL_SCALE", "0", "KAL_SCALE: '0' is not a whole number from 1 to 16"},
      {"KAL_SCALE", "17", "KAL_SCALE: '17' is not a whole number from 1 to 16"},
      {"KAL_SCALE", "-2", "KAL_SCALE: '-2' is not a whole number from 1 to 16"},
      {"KAL_SCALE", "2x", "KAL_SCALE: '2x' is not a whole number from 1 to 16"},
      {"KAL_SCALE", " 3", "KAL_SCALE: ' 3' is not a whole number from 1 to 16"},
      {"KAL_FULLSCREEN", "yes", "KAL_FULLSCREEN: unknown value 'yes' (use 1 or 0)"},
      {"KAL_FULLSCREEN", "2", "KAL_FULLSCREEN: unknown value '2' (use 1 or 0)"},
      {"KAL_SCREENSHOTS", dir + "/plain/x",
       "KAL_SCREENSHOTS: cannot create '" + dir + "/plain/x': Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    KalOptions o;
    o.args = {kCube};
    o.env = {{"KAL_KEYS", "q"}, {c.variable, c.value}};
    const KalRun run = RunKal(o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  // Empty is not set.
  KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", "q"}, {"KAL_SCALE", ""}, {"KAL_FULLSCREEN", ""}, {"KAL_SCREENSHOTS", ""}};
  EXPECT_EQ(RunKal(o).status, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
