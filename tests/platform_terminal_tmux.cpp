// The terminal backend in a real terminal: the viewer run in tmux, typed at
// with send-keys, its screen read back with capture-pane (characters and
// colours) and compared with what the headless viewer shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/cells.h"
#include "support/kal_process.h"
#include "support/png_read.h"
#include "support/text.h"
#include "support/tmux.h"

using kaltest::TermScreen;
using kaltest::TmuxKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";
const std::vector<std::pair<std::string, std::string>> kTrueColour = {{"KAL_VIDEO", "terminal"},
                                                                      {"COLORTERM", "truecolor"}};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool HasMenu(const std::vector<std::string>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
    return r.find("Make your selection") != std::string::npos;
  });
}

// The title screen fades in; its steps are over once the box's corner has
// the colour it ends with.
bool WaitForCornerColour(TmuxKal& t, long colour) {
  return t.WaitFor([&](const std::vector<std::string>& rows) {
    if (!HasMenu(rows)) return false;
    const TermScreen s = t.Screen();
    return s.size() > 10 && s[10][22].ch == "┌" && s[10][22].fg == colour;
  });
}

// The title screen as the headless viewer writes it on standard output.
std::vector<std::string> HeadlessTitle() {
  kaltest::KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", ""}};
  o.with_trace = false;
  return Lines(kaltest::RunKal(o).out);
}

TEST(TerminalInTmux, TitleScreenRowsAndColours) {
  TmuxKal t(80, 25, {kCube}, kTrueColour);
  ASSERT_TRUE(WaitForCornerColour(t, 0xAAAAAA)) << t.Capture(true);
  const std::vector<std::string> want = HeadlessTitle();
  const std::vector<std::string> rows = t.Rows();
  ASSERT_GE(want.size(), 20u);
  for (std::size_t r = 0; r < 20; ++r) EXPECT_EQ(rows[r], want[r]) << "row " << r;
  // Light grey on black, DAC entries 7 and 0, as 24-bit colour; the box
  // lines are the Unicode box characters.
  const TermScreen screen = t.Screen();
  const kaltest::TermCell& corner = screen[10][22];
  EXPECT_EQ(corner.ch, "┌");
  EXPECT_EQ(corner.fg, 0xAAAAAA);
  EXPECT_EQ(corner.bg, 0x000000);
  EXPECT_EQ(screen[11][25].ch, "X");
  EXPECT_EQ(screen[11][25].fg, 0xAAAAAA);
  // The cursor after the prompt, where the PC had it.
  EXPECT_EQ(t.Pane("#{cursor_x},#{cursor_y},#{cursor_flag}"), "46,19,1");
}

TEST(TerminalInTmux, FadeDarkensTheTextStepByStep) {
  TmuxKal t(80, 25, {kCube}, kTrueColour);
  ASSERT_TRUE(WaitForCornerColour(t, 0xAAAAAA));
  t.Keys({"q"});
  // The menu's text fades out to black before the goodbye, and Q ends the
  // program. Until then the viewer is let run a moment at a time and
  // stopped while the screen is read, so that a capture however slow sees
  // the fade's steps. (Continued, it draws its screen anew: a read between
  // the clearing and the drawing sees no box.)
  std::vector<long> seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && kill(t.Pid(), SIGSTOP) == 0) {
    TermScreen s = t.Screen();
    for (TermScreen again;; s = again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if ((again = t.Screen()) == s) break;
    }
    kill(t.Pid(), SIGCONT);
    if (s.size() > 10 && s[10][22].ch == "┌") {
      const long fg = s[10][22].fg;
      if (seen.empty() || seen.back() != fg) seen.push_back(fg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(seen.size(), 4u) << "too few steps of the fade seen";
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const long grey = seen[i] & 0xFF;
    EXPECT_EQ(seen[i], grey * 0x010101) << "a grey stays grey while it fades";
    EXPECT_LT(grey, seen[i - 1] & 0xFF) << "step " << i;
  }
  EXPECT_EQ(t.WaitExit(), 0);
}

// The capture's cells over the picture, against the headless snapshot
// reduced to cells the same way.
std::string CompareWithSnapshot(const TermScreen& screen, const std::string& png, int cols,
                                int rows, terminal::Depth depth) {
  kaltest::Picture picture;
  if (!kaltest::ReadPng(png, picture) || picture.width != 320 || picture.height != 240) {
    return "no 320 x 240 snapshot " + png;
  }
  // The snapshot's colours as a palette of their own.
  vga::Colours dac{};
  std::vector<std::uint8_t> indices;
  std::size_t used = 0;
  for (const std::uint32_t rgb : picture.rgb) {
    std::size_t i = 0;
    while (i < used && dac[i] != rgb) ++i;
    if (i == used) {
      if (used == dac.size()) return "more than 256 colours";
      dac[used++] = rgb;
    }
    indices.push_back(static_cast<std::uint8_t>(i));
  }
  terminal::Grid want;
  want.resize(cols, rows);
  terminal::picture_cells(indices.data(), 320, 240, dac, terminal::picture_layout(cols, rows),
                          depth, want);
  int wrong = 0;
  std::string first;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const terminal::Cell& w = want.at(c, r);
      const kaltest::TermCell& got =
          screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      // The painter may send a cell as the lower half block with its colours
      // swapped, or a blank as a full block.
      long upper = got.bg;
      long lower = got.bg;
      if (got.ch == "▀") upper = got.fg;
      if (got.ch == "▄") lower = got.fg;
      if (got.ch == "█") upper = lower = got.fg;
      const bool known = got.ch == " " || got.ch == "▀" || got.ch == "▄" || got.ch == "█";
      const long want_upper = w.ch == terminal::kUpperHalf ? w.fg : w.bg;
      const bool same = known && upper == want_upper && lower == static_cast<long>(w.bg);
      if (!same && wrong++ == 0) {
        first = std::to_string(c) + "," + std::to_string(r) + ": " + got.ch + " " +
                std::to_string(got.fg) + "/" + std::to_string(got.bg) + ", wanted halves " +
                std::to_string(want_upper) + "/" + std::to_string(w.bg);
      }
    }
  }
  return wrong == 0 ? "" : std::to_string(wrong) + " cells differ, first at " + first;
}

struct TermSize {
  int cols, rows;
  bool true_colour = true;  // else the 256-colour palette
};

class TerminalSpin : public testing::TestWithParam<TermSize> {};

TEST_P(TerminalSpin, ShowsTheObjectsColoursInTheRightCells) {
  const TermSize size = GetParam();
  {
    const std::string snapshots = kaltest::MakeTempDir("tmux-snap");
    std::vector<std::pair<std::string, std::string>> env = {{"KAL_VIDEO", "terminal"},
                                                            {"KAL_SNAPSHOTS", snapshots}};
    if (size.true_colour) env.push_back({"COLORTERM", "truecolor"});
    TmuxKal t(size.cols, size.rows, {kCube}, env);
    ASSERT_TRUE(t.WaitFor(HasMenu));
    t.Keys({"a"});
    // Well into the spin: stop the viewer where it is and compare what the
    // terminal shows with the last snapshots (the frame shown may be some
    // flips behind the last snapshot when frames were dropped, many on a
    // loaded machine). A frame still on its way when the viewer stopped
    // matches none: then again, a little later each time.
    ASSERT_TRUE(t.WaitFor([&](const std::vector<std::string>&) {
      return std::distance(std::filesystem::directory_iterator(snapshots),
                           std::filesystem::directory_iterator{}) > 60;
    }));
    std::string result = "not compared";
    for (int attempt = 0; attempt < 20 && !result.empty(); ++attempt) {
      ASSERT_EQ(kill(t.Pid(), SIGSTOP), 0);
      // tmux has drawn all it was sent once two captures a while apart agree.
      TermScreen screen = t.Screen();
      for (TermScreen again;; screen = again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if ((again = t.Screen()) == screen) break;
      }
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(snapshots)) {
        names.push_back(e.path());
      }
      std::sort(names.begin(), names.end());
      for (std::size_t back = 1; back <= 30 && back <= names.size() && !result.empty(); ++back) {
        result = CompareWithSnapshot(
            screen, names[names.size() - back], size.cols, size.rows,
            size.true_colour ? terminal::Depth::TrueColour : terminal::Depth::Palette256);
      }
      kill(t.Pid(), SIGCONT);
      if (!result.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 25 * attempt));
    }
    EXPECT_EQ(result, "") << size.cols << "x" << size.rows;
    t.Keys({"C-c"});
    EXPECT_EQ(t.WaitExit(), 0);
    std::filesystem::remove_all(snapshots);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSpin,
                         testing::Values(TermSize{80, 25}, TermSize{200, 60},
                                         TermSize{80, 25, false}),
                         [](const testing::TestParamInfo<TermSize>& info) {
                           return std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows) +
                                  (info.param.true_colour ? "" : "_256");
                         });

TEST(TerminalInTmux, DistancePromptTypedWithBackspace) {
  const std::string dir = kaltest::MakeTempDir("tmux-trace");
  auto env = kTrueColour;
  env.push_back({"KAL_TRACE", dir + "/trace.txt"});
  TmuxKal t(80, 25, {kCube}, env);
  ASSERT_TRUE(t.WaitFor(HasMenu));
  t.Keys({"d"});
  ASSERT_TRUE(t.WaitForText("Please enter the distance"));
  t.Type("128");
  t.Keys({"BSpace", "BSpace"});
  ASSERT_TRUE(t.WaitFor([](const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
      return r.size() > 2 && r.compare(r.size() - 3, 3, ": 1") == 0;
    });
  })) << t.Capture();
  t.Type("5");
  t.Keys({"Enter"});
  EXPECT_TRUE(t.WaitForText("Distance = 15")) << t.Capture();
  ASSERT_TRUE(t.WaitFor(HasMenu));
  t.Keys({"C-c"});
  EXPECT_EQ(t.WaitExit(), 0);
  const std::vector<std::string> trace = kaltest::ReadLines(dir + "/trace.txt");
  EXPECT_EQ(kaltest::LinesOf(trace, "input"), std::vector<std::string>{"input 15"});
  std::filesystem::remove_all(dir);
}

TEST(TerminalInTmux, ArrowKeyIsTakenWholeAtTheMenu) {
  const std::string dir = kaltest::MakeTempDir("tmux-trace");
  auto env = kTrueColour;
  env.push_back({"KAL_TRACE", dir + "/trace.txt"});
  TmuxKal t(80, 25, {kCube}, env);
  ASSERT_TRUE(t.WaitFor(HasMenu));
  // Up is ESC [ A: read as Escape, [ and A, the A would start a spin.
  t.Keys({"Up", "Right", "F5", "x"});
  ASSERT_TRUE(t.WaitFor([](const std::vector<std::string>& r) { return !HasMenu(r); }));
  t.Keys({"C-c"});
  EXPECT_EQ(t.WaitExit(), 0);
  std::vector<std::string> keys;
  for (const std::string& line : kaltest::ReadLines(dir + "/trace.txt")) {
    if (line.rfind("getch", 0) == 0) keys.push_back(line);
  }
  const std::vector<std::string> want = {"getche 0", "getch 72", "getche 0",  "getch 77",
                                         "getche 0", "getch 63", "getche 120"};
  EXPECT_EQ(keys, want);
  std::filesystem::remove_all(dir);
}

TEST(TerminalInTmux, ResizeRedrawsAtTheNewSize) {
  TmuxKal t(80, 25, {kCube}, kTrueColour);
  ASSERT_TRUE(t.WaitFor(HasMenu));
  // Larger: the screen centred.
  t.Resize(100, 31);
  EXPECT_TRUE(t.WaitFor([](const std::vector<std::string>& rows) {
    return rows.size() == 31 && rows[3].rfind(std::string(44, ' ') + "┌", 0) == 0;
  })) << t.Capture();
  const std::vector<std::string> rows = t.Rows();
  const std::vector<std::string> want = HeadlessTitle();
  for (std::size_t r = 0; r < 20; ++r) {
    EXPECT_EQ(rows[r + 3], want[r].empty() ? "" : std::string(10, ' ') + want[r]) << r;
  }
  // Smaller: the top left, and a line saying how large it must be.
  t.Resize(60, 20);
  EXPECT_TRUE(t.WaitForText("KAL needs 80 x 25 (this terminal is 60 x 20)")) << t.Capture();
  EXPECT_EQ(t.Rows()[8], "                        Light source = (-0.577347,0.577347,0");
  // In graphics, the picture scales to any size.
  t.Keys({"x"});
  EXPECT_TRUE(t.WaitFor([](const std::vector<std::string>& r) {
    return std::any_of(r.begin(), r.end(),
                       [](const std::string& s) { return s.find("▀") != std::string::npos; });
  }));
  // Back at the full size and then at the menu: the terminal holds the text
  // itself, none of the blocks that drew the picture over it.
  t.Resize(80, 25);
  t.Keys({"Space"});
  EXPECT_TRUE(t.WaitFor([&want](const std::vector<std::string>& r) {
    return r.size() >= 20 && std::equal(want.begin(), want.begin() + 20, r.begin());
  })) << t.Capture();
  t.Keys({"C-c"});
  EXPECT_EQ(t.WaitExit(), 0);
}

// However the viewer ends, the terminal is as it was: cooked mode (the
// same stty settings), the shell's screen back, the cursor shown.
struct WayOut {
  const char* name;
  const char* at;  // "menu", "spin" or "prompt"; "script": the keys are a script
  std::vector<std::string> keys;
  int signal;
  const char* script = nullptr;  // KAL_KEYS
};

class TerminalWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWayOut, LeavesTheTerminalAsItWas) {
  const WayOut& c = GetParam();
  const std::string dir = kaltest::MakeTempDir("tmux-trace");
  auto env = kTrueColour;
  env.push_back({"KAL_TRACE", dir + "/trace.txt"});
  if (c.script != nullptr) env.push_back({"KAL_KEYS", c.script});
  TmuxKal t(80, 25, {kCube}, env);
  // A script may be used up before the menu could be seen.
  if (c.script == nullptr) {
    ASSERT_TRUE(t.WaitFor(HasMenu));
    EXPECT_EQ(t.Pane("#{alternate_on}"), "1");
  }
  if (std::string(c.at) == "spin") {
    t.Keys({"x"});
    ASSERT_TRUE(t.WaitFor([](const std::vector<std::string>& r) {
      return std::any_of(r.begin(), r.end(),
                         [](const std::string& s) { return s.find("▀") != std::string::npos; });
    }));
    EXPECT_EQ(t.Pane("#{cursor_flag}"), "0") << "cursor hidden in graphics";
  } else if (std::string(c.at) == "prompt") {
    t.Keys({"l"});
    ASSERT_TRUE(t.WaitForText("light")) << t.Capture();
  }
  if (!c.keys.empty()) t.Keys(c.keys);
  if (c.signal != 0) kill(t.Pid(), c.signal);
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
  EXPECT_EQ(t.Pane("#{alternate_on},#{cursor_flag}"), "0,1");
  EXPECT_TRUE(t.WaitForText("shell-after"));
  EXPECT_EQ(t.Rows()[0], "shell-before") << "the shell's screen is back";
  const std::vector<std::string> trace = Lines(kaltest::ReadFile(dir + "/trace.txt"));
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "exit 0") << "the trace complete";
  if (c.script != nullptr) {
    EXPECT_EQ(kaltest::LinesOf(trace, "input"), std::vector<std::string>{"input 12"});
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalWayOut,
                         testing::Values(WayOut{"QAtTheMenu", "menu", {"q"}, 0},
                                         WayOut{"CtrlCAtTheMenu", "menu", {"C-c"}, 0},
                                         WayOut{"CtrlCWhileSpinning", "spin", {"C-c"}, 0},
                                         WayOut{"CtrlCInAPrompt", "prompt", {"C-c"}, 0},
                                         WayOut{"KeyScriptUsedUp", "script", {}, 0, "d12\\n"}),
                         [](const testing::TestParamInfo<WayOut>& info) {
                           return std::string(info.param.name);
                         });

// Each signal from outside, wherever the viewer waits.
std::vector<WayOut> EachSignalEverywhere() {
  std::vector<WayOut> cases;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* at : {"menu", "spin", "prompt"}) cases.push_back(WayOut{at, at, {}, sig});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalWayOut, testing::ValuesIn(EachSignalEverywhere()),
                         [](const testing::TestParamInfo<WayOut>& info) {
                           return std::string(sigabbrev_np(info.param.signal)) + "_" +
                                  info.param.at;
                         });

// Stopped by Ctrl+Z (SIGTSTP, which the viewer takes first) or by SIGSTOP
// from outside (which it cannot): the shell gets its terminal back, and the
// viewer, back in the foreground, takes it again and draws its screen anew.
class TerminalStop : public testing::TestWithParam<int> {};

TEST_P(TerminalStop, GivesTheTerminalBackAndResumeRedraws) {
  const int stop = GetParam();
  TmuxKal t(80, 25, {kCube}, kTrueColour, true);
  ASSERT_TRUE(t.WaitFor(HasMenu));
  const std::string raw = t.ModesNow();
  EXPECT_NE(raw, t.ModesBefore());
  if (stop == SIGTSTP) {
    t.Keys({"C-z"});
  } else {
    kill(t.Pid(), stop);
  }
  ASSERT_TRUE(t.WaitStopped());
  if (stop == SIGTSTP) {
    EXPECT_EQ(t.Pane("#{alternate_on},#{cursor_flag}"), "0,1");
    EXPECT_EQ(t.ModesNow(), t.ModesBefore()) << "cooked while stopped";
  }
  t.Continue();
  // After SIGSTOP the menu never left the screen, so seeing it proves
  // nothing: wait for the viewer to have taken the terminal again.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (t.ModesNow() != raw && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(t.ModesNow(), raw);
  EXPECT_TRUE(t.WaitFor(HasMenu)) << "drawn again: " << t.Capture();
  EXPECT_EQ(t.Pane("#{alternate_on}"), "1");
  t.Keys({"C-c"});
  EXPECT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(t.ModesAfter(), t.ModesBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalStop, testing::Values(SIGTSTP, SIGSTOP),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == SIGTSTP ? std::string("CtrlZ") : "SigStop";
                         });

// A key script used up while the object spins: in a terminal, as in a
// window, there is a user to end the spin (a looping demo), so it goes on.
TEST(TerminalInTmux, AUsedUpScriptLeavesTheSpinGoingUntilTheUserEndsIt) {
  const std::string dir = kaltest::MakeTempDir("tmux-usedup");
  auto env = kTrueColour;
  env.push_back({"KAL_KEYS", "x"});
  env.push_back({"KAL_TRACE", dir + "/trace.txt"});
  TmuxKal t(80, 25, {kCube}, env);
  ASSERT_TRUE(t.WaitFor([](const std::vector<std::string>& r) {
    return std::any_of(r.begin(), r.end(),
                       [](const std::string& s) { return s.find("▀") != std::string::npos; });
  })) << t.Capture();
  EXPECT_EQ(t.WaitExit(std::chrono::seconds(1)), -1) << "still spinning a second later";
  t.Keys({"C-c"});
  EXPECT_EQ(t.WaitExit(), 0);
  const std::vector<std::string> trace = Lines(kaltest::ReadFile(dir + "/trace.txt"));
  EXPECT_GT(kaltest::LinesOf(trace, "page_flip").size(), 30u);
  EXPECT_GT(kaltest::LinesOf(trace, "key_waiting").size(), 30u);
  std::filesystem::remove_all(dir);
}

TEST(TerminalInTmux, PaletteColoursWithoutTrueColour) {
  TmuxKal t(80, 25, {kCube}, {{"KAL_VIDEO", "terminal"}});
  // Light grey 0xAAAAAA is nearest to entry 248 (0xA8A8A8) of the palette.
  ASSERT_TRUE(WaitForCornerColour(t, 0x1000000 | 248)) << t.Capture(true);
  const TermScreen screen = t.Screen();
  EXPECT_EQ(screen[10][22].bg, 0x1000000 | 16);
  t.Keys({"C-c"});
  EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace

TEST(TerminalSetting, RefusedWithoutATerminal) {
  // Standard output a pipe, standard input /dev/null: one line, status 2.
  kaltest::KalOptions o;
  o.args = {kCube};
  o.headless = false;
  o.env = {{"KAL_VIDEO", "terminal"}};
  const kaltest::KalRun run = kaltest::RunKal(o);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "KAL_VIDEO=terminal: standard input is not a terminal; set KAL_VIDEO=headless to run "
            "without one\n");
  EXPECT_EQ(run.trace.back(), "exit 2");
}
