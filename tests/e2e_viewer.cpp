// The real kal binary, headless, driven by key scripts: what it prints, the
// order of its screen changes, and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/kal_process.h"
#include "support/text.h"

using kaltest::KalOptions;
using kaltest::KalRun;
using kaltest::LinesOf;
using kaltest::RunKal;

namespace {

const std::string kCube = std::string(KAL_SOURCE_DIR) + "/objects/cube.K04";

// Everything but the object and the script stays at the defaults of KalOptions. Tests that need
// standard input as the keyboard, or another binary, fill in their own options.
KalRun Session(const std::string& keys, const std::string& object = kCube) {
  KalOptions o;
  o.args = {object};
  o.env = {{"KAL_KEYS", keys}};
  return RunKal(o);
}

// The bytes of every `out` line, in order.
std::vector<std::string> Outs(const KalRun& run) {
  std::vector<std::string> texts;
  // The 4 skips the word "out" and its blank. What follows is escaped in the trace, so it is
  // turned back into raw bytes, box characters in code page 437 included.
  for (const auto& line : LinesOf(run.trace, "out"))
    texts.push_back(kaltest::Unescape(line.substr(4)));
  return texts;
}

// The trace as a list of events, each palette fade step pair folded into a
// count: "retrace set_palette" x 64 becomes "fade 64".
std::vector<std::string> Shape(const std::vector<std::string>& trace) {
  std::vector<std::string> shape;
  for (size_t i = 0; i < trace.size(); ++i) {
    const std::string word = trace[i].substr(0, trace[i].find(' '));
    // Only a retrace directly followed by a set_palette starts a fade. A set_palette on its own,
    // such as the menu's blanking, stays a separate event.
    if (word == "retrace" && i + 1 < trace.size() && trace[i + 1].rfind("set_palette", 0) == 0) {
      int steps = 0;
      while (i + 1 < trace.size() && trace[i].rfind("retrace", 0) == 0 &&
             trace[i + 1].rfind("set_palette", 0) == 0) {
        ++steps;
        i += 2;
      }
      // The inner loop leaves i on the first entry after the fade, and the outer loop's ++i would
      // skip it. With pairs at 2 to 5, i ends at 6, goes back to 5 here and is 6 again for the
      // next round.
      --i;
      shape.push_back("fade " + std::to_string(steps));
    } else if (word == "out" || word == "getche" || word == "getch" || word == "exit") {
      // Keys and the exit status keep their argument, as the tests compare them. An out loses its
      // text, so that neighbouring ones can be folded below.
      shape.push_back(word == "out" ? "out" : trace[i]);
    } else {
      shape.push_back(word);
    }
  }
  // Fold the 16 rows of the title screen into one event.
  std::vector<std::string> folded;
  // Every unbroken run of out events is folded, not just a title screen: the first becomes "out 1"
  // and each further one raises the number, up to "out 16" for a menu. Any other event between two
  // outs starts a new count.
  for (const auto& e : shape) {
    if (e == "out" && !folded.empty() && folded.back().rfind("out", 0) == 0) {
      folded.back() =
          "out " +
          std::to_string(std::stoi(folded.back().size() > 4 ? folded.back().substr(4) : "1") + 1);
    } else {
      folded.push_back(e == "out" ? "out 1" : e);
    }
  }
  return folded;
}

// The trace shows a palette as this hash of its bytes, so palettes can be compared by comparing
// the ends of trace lines.
std::string Hash(const std::vector<std::uint8_t>& bytes) {
  return kaltest::Fnv1aHex(bytes.data(), bytes.size());
}

// A VGA palette is 256 colours of 3 bytes each, 768 bytes; all zero is black.
const std::string kBlack = Hash(std::vector<std::uint8_t>(768, 0));

// Box pieces of code page 437.
const std::string TL = "\xDA", TR = "\xBF", BL = "\xC0", BR = "\xD9", HB = "\xC4", VB = "\xB3";
std::string Bars(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += HB;
  return s;
}
// The count must not be negative: the cast would make it a huge size and the string's constructor
// would throw.
std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// One entry for each output call, not for each screen line: some entries carry extra line ends.
// Other tests rely on the positions, 4 for the distance and 5 for the light. Entry 0 does not
// depend on the arguments, which lets TitleScreens use it as a marker.
std::vector<std::string> TitleRows(const std::string& distance, const std::string& light) {
  return {
      Spaces(34) + TL + Bars(13) + TR + "\n",
      Spaces(34) + VB + "KAL v0.4 beta" + VB + "\n",
      Spaces(34) + BL + Bars(13) + BR + "\n\n",
      Spaces(24) + "KAL - a solid object viewer for the VGA\n\n\n",
      Spaces(24) + "Distance = " + distance + "\n",
      Spaces(24) + "Light source = (" + light + ")\n\n",
      Spaces(22) + TL + Bars(13) + " MAIN MENU " + Bars(12) + TR + "\n",
      Spaces(22) + VB + " [X] Rotate object on X-axis        " + VB + "\n",
      Spaces(22) + VB + " [Y] Rotate object on Y-axis        " + VB + "\n",
      Spaces(22) + VB + " [Z] Rotate object on Z-axis        " + VB + "\n",
      Spaces(22) + VB + " [A] Rotate object on all three axis" + VB + "\n",
      Spaces(22) + VB + " [D] Select distance from viewer    " + VB + "\n",
      Spaces(22) + VB + " [L] Select new light source        " + VB + "\n",
      Spaces(22) + VB + " [Q] Quit                           " + VB + "\n",
      Spaces(22) + BL + Bars(36) + BR + "\n",
      Spaces(24) + "Make your selection : ",
  };
}

// The direction 10,10,10 at length 1 is 0.57735 on each axis. Held in 65536ths that is 37837,
// shown as 0.577347. The X value appears with its sign reversed, as it does for typed answers.
const char* kDefaultLight = "-0.577347,0.577347,0.577347";

// The title screens that a session printed, each as its 16 rows.
std::vector<std::vector<std::string>> TitleScreens(const KalRun& run) {
  std::vector<std::vector<std::string>> screens;
  const auto outs = Outs(run);
  // The bound makes sure that 16 rows remain before they are copied, so a screen cut short at the
  // end of the trace is left out.
  for (size_t i = 0; i + 16 <= outs.size(); ++i) {
    if (outs[i] == TitleRows("", "")[0]) {
      screens.emplace_back(outs.begin() + static_cast<long>(i),
                           outs.begin() + static_cast<long>(i) + 16);
      // Together with the loop's ++i this moves on by 16, to the first output after the screen.
      i += 15;
    }
  }
  return screens;
}

TEST(Viewer, NoArgumentShowsUsageAndTouchesNothing) {
  KalOptions o;
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 1);
  // Standard output gets the box as UTF-8, while the trace keeps the code page 437 bytes; the two
  // checks therefore spell the same rows differently.
  EXPECT_EQ(
      run.out,
      "\u250c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
      "\u2502KAL v0.4 beta\u2502\n"
      "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n"
      "syntax: KAL04B filename.K04\n\n");
  // Four rows, four output calls, and no display call at all.
  const std::vector<std::string> expected_outs = {
      TL + Bars(13) + TR + "\n", VB + "KAL v0.4 beta" + VB + "\n", BL + Bars(13) + BR + "\n",
      "syntax: KAL04B filename.K04\n\n"};
  EXPECT_EQ(Outs(run), expected_outs);
  // Four outs and the exit line make 5, which leaves no room for a display call.
  ASSERT_EQ(run.trace.size(), 5u);
  EXPECT_EQ(run.trace.back(), "exit 1");
}

TEST(Viewer, MissingFileIsReportedOnceWithStatusOne) {
  KalOptions o;
  // The arguments after the first must change nothing: the message is the same and comes from one
  // output call, since the trace holds just that and the exit.
  o.args = {"/nonexistent/object.K04", "ignored", "args"};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Could not find that file. Check to see if you gave the correct filename.\n");
  ASSERT_EQ(run.trace.size(), 2u);
  EXPECT_EQ(run.trace.back(), "exit 1");
}

TEST(Viewer, BadObjectIsRefusedWithItsLineAndStatusOne) {
  const std::string dir = kaltest::MakeTempDir("bad");
  const std::string path = dir + "/bad.K04";
  kaltest::WriteFile(path, "* two vertices\n2,\n0,0,0, 1,1,1,\n1,\n3, 0,1,7, 2,\n");
  KalOptions o;
  o.args = {path};
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(path + ":5:"), std::string::npos) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  // Without a text_init the display was never started, so the refusal comes before any change to
  // the screen.
  EXPECT_EQ(LinesOf(run.trace, "text_init").size(), 0u);
}

TEST(Viewer, QuitRunsTheWholeStartAndQuitSequence) {
  for (const char* key : {"q", "Q"}) {
    const KalRun run = Session(key);
    EXPECT_EQ(run.status, 0) << key;
    // The key's code is worked out from the key, 113 for q and 81 for Q, so both cases share one
    // expected sequence.
    const std::vector<std::string> expected = {
        "text_init",   "get_palette",
        "get_palette", "fade 64",
        "text_mode",  // start-up
        "set_palette", "out 16",
        "fade 64",     std::string("getche ") + std::to_string(int(key[0])),
        "get_palette", "fade 64",
        "text_mode",   "out 1",
        "fade 64",     "exit 0"};
    EXPECT_EQ(Shape(run.trace), expected) << key;
    // After the 64 steps of the start-up fade, the menu blanks the palette.
    const auto gets = LinesOf(run.trace, "get_palette");
    const auto sets = LinesOf(run.trace, "set_palette");
    // Sets 0 to 63 belong to the start-up fade, so index 64 must exist before it can be checked as
    // the menu's own.
    ASSERT_GT(sets.size(), 64u);
    EXPECT_EQ(sets[64], "set_palette " + kBlack);
    // The palette found at start is the one faded back in at the end.
    EXPECT_EQ(sets.back().substr(12), gets.front().substr(12));
  }
}

TEST(Viewer, TitleScreenRowsAreExact) {
  const KalRun run = Session("q");
  const auto screens = TitleScreens(run);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0], TitleRows("256", kDefaultLight));
}

TEST(Viewer, AnyOtherKeyShowsTheMenuAgainAfterABlankAndFade) {
  const KalRun run = Session("5{f10}q");
  EXPECT_EQ(run.status, 0);
  // The 5 is read as code 53. F10 arrives as 0 followed by 68; if the 68 were left unread, it
  // would count as another key at the next menu and a fourth title screen would appear.
  const std::vector<std::string> expected = {
      "text_init",   "get_palette", "get_palette", "fade 64",    "text_mode",
      "set_palette", "out 16",      "fade 64",     "getche 53",  "set_palette",
      "out 16",      "fade 64",     "getche 0",    "getch 68",  // F10 taken whole
      "set_palette", "out 16",      "fade 64",     "getche 113", "get_palette",
      "fade 64",     "text_mode",   "out 1",       "fade 64",    "exit 0"};
  EXPECT_EQ(Shape(run.trace), expected);
  EXPECT_EQ(TitleScreens(run).size(), 3u);
}

TEST(Viewer, KeyTypedAheadGivesExactlyOneFrame) {
  for (const char* mode : {"x", "y", "z", "a", "X", "A"}) {
    // The blank is already waiting when the mode starts. The frame comes before the key test, so
    // one is still drawn, and the single getch takes the blank so that q reaches the menu.
    const KalRun run = Session(std::string(mode) + " q");
    EXPECT_EQ(run.status, 0) << mode;
    EXPECT_EQ(LinesOf(run.trace, "page_flip").size(), 1u) << mode;
    EXPECT_EQ(LinesOf(run.trace, "getch").size(), 1u) << mode;
  }
}

TEST(Viewer, ViewingModeSequence) {
  const KalRun run = Session("x{frames 3}{up}q");
  EXPECT_EQ(run.status, 0);
  const auto shape = Shape(run.trace);
  // From the menu's key to the next menu.
  const std::vector<std::string> mode = {"getche 120", "set_palette", "set_mode",
                                         "set_doublebuffer", "fade 64"};
  // The menu's getche is always event 8 here: start-up gives 5 events (0 to 4), and the menu's
  // blanking, its rows and its fade are 5 to 7. The slices in the prompt tests start at 8 for the
  // same reason.
  ASSERT_GE(shape.size(), 14u);
  EXPECT_EQ(std::vector<std::string>(shape.begin() + 8, shape.begin() + 13), mode);
  EXPECT_EQ(LinesOf(run.trace, "page_flip").size(), 3u);
  EXPECT_EQ(LinesOf(run.trace, "page_flip")[0], "page_flip 0 0");
  EXPECT_EQ(LinesOf(run.trace, "set_mode")[0], "set_mode 1 320");
  EXPECT_EQ(LinesOf(run.trace, "set_doublebuffer")[0], "set_doublebuffer 240");
  // The cursor key ends the mode and is taken whole: 0 and its scan code.
  const auto getch = LinesOf(run.trace, "getch");
  ASSERT_EQ(getch.size(), 2u);
  EXPECT_EQ(getch[0], "getch 0");
  EXPECT_EQ(getch[1], "getch 72");
  EXPECT_EQ(TitleScreens(run).size(), 2u);
}

struct DistanceCase {
  const char* answer;
  const char* shown;
};

TEST(Viewer, DistancePromptAnswers) {
  // Numbers are read with C prefixes: 0400 is octal, 4 * 64 = 256, and 0x100 is 256 in
  // hexadecimal. The words "abc" and the value 32768, one above the 16-bit range, are refused and
  // leave the 256 in place, while -32768 is the lowest value that fits.
  const DistanceCase cases[] = {
      {"300", "300"}, {"-50", "-50"}, {"0", "0"},       {"0400", "256"},      {"0x100", "256"},
      {"abc", "256"}, {"  42", "42"}, {"32768", "256"}, {"-32768", "-32768"}, {"77 junk", "77"},
  };
  for (const auto& c : cases) {
    const KalRun run = Session(std::string("d") + c.answer + "\\nq");
    EXPECT_EQ(run.status, 0) << c.answer;
    const auto screens = TitleScreens(run);
    ASSERT_EQ(screens.size(), 2u) << c.answer;
    // Screen 0 was printed before the prompt, so the answer shows in screen 1.
    EXPECT_EQ(screens[1][4], Spaces(24) + "Distance = " + c.shown + "\n") << c.answer;
    const auto outs = Outs(run);
    EXPECT_NE(
        std::find(outs.begin(), outs.end(), "Please enter the distance away from the screen : "),
        outs.end());
  }
}

TEST(Viewer, AHexPrefixWithoutDigitsLeavesNothingForTheNextPrompt) {
  // scanf reads "0x" as 0 and consumes the x: the next prompt gets the 5.
  const KalRun run = Session("d0x\\nd5\\nq");
  const auto screens = TitleScreens(run);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1][4], Spaces(24) + "Distance = 0\n");
  EXPECT_EQ(screens[2][4], Spaces(24) + "Distance = 5\n");
}

TEST(Viewer, ATabTypedIntoAPromptSeparatesNumbers) {
  // A key script holds no Tab; standard input, as a user types it, does.
  KalOptions o;
  o.args = {kCube};
  // Here the line end is a real one. In a key script it is written as a backslash and an n, which
  // is why the other tests double the backslash.
  o.stdin_text = "d3\t4\nq";
  const KalRun run = RunKal(o);
  EXPECT_EQ(run.status, 0);
  const auto screens = TitleScreens(run);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[1][4], Spaces(24) + "Distance = 3\n") << "not 34";
  EXPECT_EQ(LinesOf(run.trace, "input"), std::vector<std::string>{"input 3\\x094"});
  EXPECT_NE(run.out.find("screen : 3 4\n"), std::string::npos) << "the Tab shown as a blank";
}

TEST(Viewer, ALongAnswerIsCutAtTwoHundredAndFiftyFiveCharacters) {
  const KalRun run = Session("d" + std::string(300, '7') + "\\b1\\nq");
  const auto inputs = LinesOf(run.trace, "input");
  ASSERT_EQ(inputs.size(), 1u);
  // Of the 300 sevens 255 are kept. Backspace removes one, leaving 254, and the 1 fills the last
  // place again. Had the extra 45 been counted, Backspace would have taken one of those instead.
  EXPECT_EQ(inputs[0], "input " + std::string(254, '7') + "1");
  // Past the limit nothing is echoed either: the 45 keys too many leave no
  // trace on the screen, Backspace and the 1 do.
  EXPECT_NE(run.out.find("screen : " + std::string(255, '7') + "\b \b1\n"), std::string::npos)
      << run.out;
}

TEST(Viewer, DistancePromptOrder) {
  const KalRun run = Session("d300\\nq");
  const auto shape = Shape(run.trace);
  const std::vector<std::string> prompt = {"getche 100",  "set_palette", "text_mode",
                                           "fade 64",     "out 1",       "input",
                                           "get_palette", "fade 64",     "text_mode"};
  ASSERT_GE(shape.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(shape.begin() + 8, shape.begin() + 17), prompt);
  EXPECT_EQ(LinesOf(run.trace, "input")[0], "input 300");
}

struct LightCase {
  const char* keys;
  const char* shown;
};

TEST(Viewer, LightPromptAnswers) {
  // The answer is scaled to length 1 and cut to 65536ths. For 3 0 4 the length is 5, giving 0.6
  // and 0.8: 39321.6 becomes 39321, shown as 0.599991, and 52428.8 becomes 52428, shown as
  // 0.799988. X changes its sign. Three zeros have no direction, so the former light stays, as it
  // does after an answer that is no finite number.
  const LightCase cases[] = {
      {"10\\n10\\n10\\n", kDefaultLight},
      {"1\\n1\\n1\\n", kDefaultLight},
      {"-10\\n-10\\n-10\\n", "0.577347,-0.577347,-0.577347"},
      {"0\\n0\\n5\\n", "0.000000,0.000000,1.000000"},
      {"3\\n0\\n4\\n", "-0.599991,0.000000,0.799988"},
      {"3 0 4\\n", "-0.599991,0.000000,0.799988"},
      {"0\\n0\\n0\\n", kDefaultLight},
      {"x\\n0\\n5\\n", kDefaultLight},
      {"nan\\n0\\n5\\n", kDefaultLight},
      // Finite directions whose squares overflow or underflow a double.
      {"1e200\\n0\\n0\\n", "-1.000000,0.000000,0.000000"},
      {"0 1e-200 0\\n", "0.000000,1.000000,0.000000"},
      {"1e300 0 1e300\\n", "-0.707092,0.000000,0.707092"},
      // "1e" is the number 1 with its "e" consumed, as scanf reads it.
      {"1e\\n0\\n2\\n", "-0.447205,0.000000,0.894424"},
  };
  for (const auto& c : cases) {
    const KalRun run = Session(std::string("l") + c.keys + "q");
    EXPECT_EQ(run.status, 0) << c.keys;
    const auto screens = TitleScreens(run);
    ASSERT_EQ(screens.size(), 2u) << c.keys;
    EXPECT_EQ(screens[1][5], Spaces(24) + "Light source = (" + c.shown + ")\n\n") << c.keys;
  }
}

TEST(Viewer, LightPromptOrderAndTexts) {
  // One line answers all three prompts. That is why the sequence below has a single input: "out 4"
  // is the three lines of explanation and the X prompt, and "out 2" is the Y and Z prompts, which
  // find their numbers already there.
  const KalRun run = Session("l3 0 4\\nq");
  const auto shape = Shape(run.trace);
  // The text mode is set before the blanking here, unlike the distance prompt,
  // and the explanation is printed while the palette is black.
  const std::vector<std::string> prompt = {"getche 108", "text_mode", "set_palette", "out 4",
                                           "fade 64",    "input",     "out 2",       "get_palette",
                                           "fade 64",    "text_mode"};
  ASSERT_GE(shape.size(), 18u);
  EXPECT_EQ(std::vector<std::string>(shape.begin() + 8, shape.begin() + 18), prompt);
  const auto outs = Outs(run);
  const std::vector<std::string> texts = {
      "Setting Light Source for shading\n",
      "Please enter values in the range of (+/-) 10, but not 0\n",
      "( the default is  10,10,10 ).\n\n",
      "Enter the light source's X coordinate : ",
      "Enter the light source's Y coordinate : ",
      "Enter the light source's Z coordinate : "};
  // Outputs 0 to 15 are the first menu, so the six texts of the light prompt are 16 to 21.
  ASSERT_GE(outs.size(), 22u);
  EXPECT_EQ(std::vector<std::string>(outs.begin() + 16, outs.begin() + 22), texts);
}

TEST(Viewer, NonNumberDiscardsTheRestOfItsLine) {
  // "abc 5" is no distance; its "5" must not answer the light's X prompt.
  const KalRun run = Session("dabc 5\\nl1\\n1\\n1\\nq");
  const auto inputs = LinesOf(run.trace, "input");
  // One line for the distance and three for the light. If the 5 were left over, it would answer X,
  // and the light would ask for only two more lines.
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0], "input abc 5");
  EXPECT_EQ(inputs[1], "input 1");
  // Screen 2 is the menu after both prompts; the refused distance has left the starting 256.
  EXPECT_EQ(TitleScreens(run)[2][4], Spaces(24) + "Distance = 256\n");
}

TEST(Viewer, UsedUpScriptEndsCleanly) {
  // Inside a viewing mode too: headless, nothing else could end the spin.
  for (const char* keys : {"", "5", "d12", "l1\\n2", "x", "a{frames 2}"}) {
    // The scripts run out in different places: at the first menu, at a menu shown again, inside a
    // number, between two coordinates, in a spin and after a hold.
    const KalRun run = Session(keys);
    EXPECT_EQ(run.status, 0) << keys;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back(), "exit 0") << keys;
  }
}

TEST(Viewer, HeadlessCopiesTheTextScreenToStandardOutput) {
  const KalRun run = Session("q");
  EXPECT_NE(run.out.find("\u2502 [Q] Quit                           \u2502"), std::string::npos);
  EXPECT_NE(run.out.find("Make your selection : q"), std::string::npos);
  // A cleared screen starts a new line of the copy.
  EXPECT_NE(run.out.find("Make your selection : q\nThank you for using KAL.\n\n"),
            std::string::npos);
}

TEST(Viewer, FrameCounterStartsAtZeroAfterEveryMenuChoice) {
  KalOptions o;
  o.args = {kCube};
  o.env = {{"KAL_KEYS", "x{frames 4} a{frames 2} q"}};
  // The overlay build shows the counter on every frame.
  o.binary = KAL_OVERLAY_BINARY;
  const KalRun run = RunKal(o);
  std::vector<std::string> counters;
  for (const auto& line : LinesOf(run.trace, "printf")) {
    const auto at = line.find("Number of frames = ");
    // The text searched for is 19 characters long, so the rest of the line is the counter itself.
    if (at != std::string::npos) counters.push_back(line.substr(at + 19));
  }
  // Four frames count 0 to 3. The second mode starts again at 0 instead of going on with 4.
  const std::vector<std::string> expected = {"0", "1", "2", "3", "0", "1"};
  EXPECT_EQ(counters, expected);
}

}  // namespace
