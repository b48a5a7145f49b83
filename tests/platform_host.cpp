// The host: settings refused before anything is drawn, snapshots, the exit
// line, headless without SDL, and the window's arithmetic (placement of the
// picture, retrace clock, cursor blink).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/host.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "platform/window/window.h"
#include "support/host_session.h"
#include "support/kal_process.h"

using kaltest::HostSession;
using kaltest::HostSettings;
using kaltest::StdoutCapture;
using kaltest::WithWord;

namespace {

// Checks how the host starts, what it records and how its window code calculates. The first tests
// put settings in the environment, start the host directly or through a session, and judge it by
// its exit status, its message, its trace and the files it leaves. The snapshot tests go further
// and read the picture sizes back from the PNG files. The tests at the end pass sizes and invented
// times straight to the window functions, so they neither open a window nor wait for a clock.
struct Refusal {
  const char* name;
  const char* variable;
  const char* value;
};

TEST(HostSettingsDeathTest, ASettingThatCannotBeUsedEndsTheProgramWithOneLine) {
  const std::string dir = kaltest::MakeTempDir("refuse");
  const std::string file = dir + "/a-file";
  // A plain file serves two cases: as the snapshot directory itself, and as the parent of a
  // directory that therefore cannot be created.
  kaltest::WriteFile(file, "x");
  const std::string in_file = file + "/below";
  const std::string missing = dir + "/no/such/dir/trace.txt";
  const Refusal refusals[] = {
      {"unknown video", "KAL_VIDEO", "vga"},
      {"video in capitals", "KAL_VIDEO", "HEADLESS"},
      {"trace in a missing directory", "KAL_TRACE", missing.c_str()},
      {"trace that is a directory", "KAL_TRACE", dir.c_str()},
      {"snapshots below a file", "KAL_SNAPSHOTS", in_file.c_str()},
      {"snapshots that are a file", "KAL_SNAPSHOTS", file.c_str()},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    HostSettings s;
    s.traced = false;
    // The usual environment is set first and the one bad value goes on top; in the other order it
    // could be overwritten.
    kaltest::SetHostEnvironment(s, "");
    ::setenv(r.variable, r.value, 1);
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // pattern allows exactly one line on stderr, beginning with the variable's name.
    EXPECT_EXIT(host::start(), ::testing::ExitedWithCode(2),
                std::string("^") + r.variable + ": [^\n]+\n$");
  }
  std::filesystem::remove_all(dir);
}

TEST(HostSettingsDeathTest, ARefusalAfterTheTraceOpenedLeavesItsExitLine) {
  const std::string dir = kaltest::MakeTempDir("refuse");
  const std::string file = dir + "/a-file";
  kaltest::WriteFile(file, "x");
  HostSettings s;
  // Here the trace path is good and only the snapshot setting is bad, so the refusal comes when
  // the trace is already open.
  s.snapshots = file;
  kaltest::SetHostEnvironment(s, dir + "/trace.txt");
  EXPECT_EXIT(host::start(), ::testing::ExitedWithCode(2), "^KAL_SNAPSHOTS: ");
  // The child process wrote this file and the parent reads it. The exit line must be its only
  // content.
  EXPECT_EQ(kaltest::ReadFile(dir + "/trace.txt"), "exit 2\n");
  std::filesystem::remove_all(dir);
}

TEST(HostTrace, TheTraceIsCreatedAtStartAndEndsWithTheExitStatus) {
  HostSettings s;
  HostSession session(s);
  // Checked before Finish, so the file has to exist from the start and not only once the session
  // ends.
  EXPECT_TRUE(std::filesystem::exists(session.dir() + "/trace.txt"));
  EXPECT_EQ(session.Finish(3), std::vector<std::string>{"exit 3"});
}

TEST(HostCounts, FlipsAreRetracesAndRetracesAreNotFlips) {
  HostSettings s;
  HostSession session(s);
  x_page_flip(0, 0);
  x_page_flip(0, 0);
  WaitVerticalRetrace();
  // Two flips and one plain wait give 2 flips but 2 + 1 = 3 retraces.
  EXPECT_EQ(host::flip_count(), 2u);
  EXPECT_EQ(host::retrace_count(), 3u);
}

TEST(Headless, TheDisplayIsUsedWithoutTouchingSdl) {
  StdoutCapture out;
  HostSettings s;
  s.keys = "a";
  HostSession session(s);
  x_text_mode();
  FadeInPalette(kalpalette, 1);
  x_set_mode(1, 320);
  x_page_flip(0, 0);
  EXPECT_EQ(kbhit(), 1);
  EXPECT_TRUE(host::display_in_use());
  EXPECT_FALSE(window::is_open());
  // Called with 0, SDL_WasInit returns the mask of all initialised subsystems, so zero means that
  // none was started.
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string bytes = kaltest::ReadFile(path);
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type
  // and 4 each for width and height. The signature's first byte is not a letter, so the name is
  // compared from index 1.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {-1, -1};
  // PNG stores numbers with the high byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. Without
  // the unsigned cast, a byte such as 0x80 could count as negative.
  const auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(Snapshots, EveryFlipAndKeyReadWritesTheNextPictureInOrder) {
  StdoutCapture out;
  const std::string root = kaltest::MakeTempDir("snaps");
  HostSettings s;
  // One key each for getch and getche, then 7 and Enter for the line read, and c for the final
  // getch.
  s.keys = "ab7\\nc";
  // None of these nested directories exists yet; the host has to create them.
  s.snapshots = root + "/made/on/demand";
  HostSession session(s);
  x_text_mode();
  EXPECT_EQ(getch(), 'a');  // 1: text screen
  x_set_mode(1, 320);
  x_page_flip(0, 0);         // 2: graphics
  EXPECT_EQ(getche(), 'b');  // 3
  long value = 0;
  EXPECT_EQ(con_scan_int(&value), 1);  // 4: the line handed over
  kbhit();                             // a test for a key is no key read
  WaitVerticalRetrace();               // nor a retrace
  x_text_mode();
  EXPECT_EQ(getch(), 'c');  // 5
  const std::vector<std::string> trace = session.Finish();

  EXPECT_EQ(
      WithWord(trace, "snapshot"),
      (std::vector<std::string>{"snapshot 000001.png", "snapshot 000002.png", "snapshot 000003.png",
                                "snapshot 000004.png", "snapshot 000005.png"}));
  // Each picture's line comes right after the call that took it.
  for (const char* call : {"getch 97", "page_flip 0 0", "getche 98", "input 7", "getch 99"}) {
    const auto at = std::find(trace.begin(), trace.end(), call);
    // These two are ASSERTs because the check after them dereferences at + 1, which must lie
    // inside the trace.
    ASSERT_NE(at, trace.end()) << call;
    ASSERT_NE(at + 1, trace.end());
    // rfind with position 0 tests only for a prefix, so any picture number passes here; the
    // numbers were checked above.
    EXPECT_EQ((at + 1)->rfind("snapshot ", 0), 0u) << call;
  }
  const std::pair<int, int> text{vga::kTextWidth, vga::kTextHeight};
  const std::pair<int, int> graphics{vga::kScreenWidth, vga::kScreenHeight};
  // Each size follows the mode in force when the picture was taken: text, then three in graphics,
  // then text again.
  const std::vector<std::pair<int, int>> sizes = {text, graphics, graphics, graphics, text};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    char name[32];
    // Numbering starts at 1 and is padded to six digits, so index 0 is 000001.png.
    std::snprintf(name, sizeof name, "%06zu.png", i + 1);
    EXPECT_EQ(PngSize(s.snapshots + "/" + name), sizes[i]) << name;
  }
  // A sixth file would mean that kbhit or the plain retrace had taken a picture too.
  EXPECT_FALSE(std::filesystem::exists(s.snapshots + "/000006.png"));
  std::filesystem::remove_all(root);
}

TEST(Snapshots, NoneWithoutTheSetting) {
  HostSettings s;
  s.keys = "a";
  HostSession session(s);
  x_page_flip(0, 0);
  getch();
  EXPECT_TRUE(WithWord(session.Finish(), "snapshot").empty());
}

struct Fit {
  int window_w;
  int window_h;
  window::Rect expected;
};

TEST(WindowPlacement, TheLargestWholeScaleOfTheFourByThreePictureCentred) {
  // For 1000 x 800, 320 fits three times across and 240 three times down, giving 960 x 720 with
  // margins of 40 / 2 = 20 and 80 / 2 = 40. Below 320 x 240 the scale is no longer whole: 300 x
  // 300 gives a height of 300 * 3 / 4 = 225, and half of the 75 left over rounds down to 37.
  const Fit fits[] = {
      {960, 720, {0, 0, 960, 720}},     {320, 240, {0, 0, 320, 240}},
      {1000, 800, {20, 40, 960, 720}},  {1920, 1080, {320, 60, 1280, 960}},
      {1280, 720, {160, 0, 960, 720}},  {700, 2000, {30, 760, 640, 480}},
      {959, 719, {159, 119, 640, 480}},  // just short of three times: twice
      {300, 300, {0, 37, 300, 225}},     // smaller than the picture: the 4:3 that fits
      {200, 100, {33, 0, 133, 100}},    {0, 0, {0, 0, 0, 0}},
  };
  for (const Fit& f : fits) {
    const window::Rect r = window::fit_picture(f.window_w, f.window_h);
    // Compared as vectors so that a failure prints all four numbers of both rectangles.
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}),
              std::vector<int>({f.expected.x, f.expected.y, f.expected.w, f.expected.h}))
        << f.window_w << " x " << f.window_h;
  }
}

using Clock = window::Clock;
using std::chrono::milliseconds;

TEST(RetraceClock, TicksAreSteadyAndALateClockStartsAgainInsteadOfBursting) {
  const Clock::time_point t0{};
  const Clock::duration period = milliseconds(10);
  // next_tick moves this deadline on, so the calls below form one sequence and their order
  // matters.
  Clock::time_point deadline = t0;

  EXPECT_EQ(window::next_tick(deadline, t0, period), t0);
  EXPECT_EQ(window::next_tick(deadline, t0 + milliseconds(2), period), t0 + milliseconds(10))
      << "early: sleep until the tick";
  EXPECT_EQ(window::next_tick(deadline, t0 + milliseconds(23), period), t0 + milliseconds(20))
      << "late by less than a period: no sleep, and the beat is kept";
  // Only 1 ms late on the tick at 30, which shows that the late call before it did not shift the
  // beat.
  EXPECT_EQ(window::next_tick(deadline, t0 + milliseconds(31), period), t0 + milliseconds(30));
  EXPECT_EQ(window::next_tick(deadline, t0 + milliseconds(95), period), t0 + milliseconds(95))
      << "far behind: start again from now";
  // The restart at 95 set the next tick to 95 + 10 = 105, so the ticks missed in between are not
  // made up.
  EXPECT_EQ(window::next_tick(deadline, t0 + milliseconds(96), period), t0 + milliseconds(105));
}

TEST(CursorBlink, SixteenTicksOfSeventyHertzOnThenOff) {
  const Clock::time_point t0{};
  // 16 / 70 s = 228.57 ms
  EXPECT_TRUE(window::cursor_on(t0, t0));
  // The whole milliseconds on either side of each change are tested: 228 and 229 around 228.57,
  // then 457 and 458 around twice that, 457.14.
  EXPECT_TRUE(window::cursor_on(t0, t0 + milliseconds(228)));
  EXPECT_FALSE(window::cursor_on(t0, t0 + milliseconds(229)));
  EXPECT_FALSE(window::cursor_on(t0, t0 + milliseconds(457)));
  EXPECT_TRUE(window::cursor_on(t0, t0 + milliseconds(458)));
  const Clock::time_point change = window::next_blink(t0, t0 + milliseconds(100));
  EXPECT_GT(change, t0 + milliseconds(228));
  EXPECT_LT(change, t0 + milliseconds(229));
  // At the very moment next_blink returns, the new state must already hold, or a caller that waits
  // until then would still see the old one.
  EXPECT_FALSE(window::cursor_on(t0, change));
}

}  // namespace
