// The keyboard: the key script's language, the script's waits against page
// flips and retraces, extended keys, standard input as the headless
// keyboard, and the trace lines of the key calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/host.h"
#include "platform/keyscript.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "support/host_session.h"

using kaltest::HostSession;
using kaltest::HostSettings;
using keyscript::Keystroke;

namespace {

Keystroke Key(std::uint8_t c, std::uint64_t flips = 0, std::uint64_t retraces = 0) {
  Keystroke k;
  k.bytes[0] = c;
  k.wait_flips = flips;
  k.wait_retraces = retraces;
  return k;
}

Keystroke Extended(std::uint8_t scan) {
  Keystroke k;
  k.bytes[1] = scan;
  k.length = 2;
  return k;
}

std::string Describe(const std::vector<Keystroke>& keys) {
  std::ostringstream out;
  for (const Keystroke& k : keys) {
    out << "[" << int{k.bytes[0]};
    if (k.length == 2) out << "," << int{k.bytes[1]};
    out << " f" << k.wait_flips << " r" << k.wait_retraces << "]";
  }
  return out.str();
}

struct ParseCase {
  const char* script;
  std::vector<Keystroke> keys;
};

TEST(KeyScript, ParsesKeysEscapesNamesAndWaits) {
  const ParseCase cases[] = {
      {"", {}},
      {"x", {Key('x')}},
      {"a b", {Key('a'), Key(' '), Key('b')}},
      {"}~", {Key('}'), Key('~')}},
      {"\\n\\b\\e\\\\\\{", {Key(13), Key(8), Key(27), Key('\\'), Key('{')}},
      {"{up}{down}{left}{right}", {Extended(72), Extended(80), Extended(75), Extended(77)}},
      {"{f1}{f2}{f9}{f10}", {Extended(59), Extended(60), Extended(67), Extended(68)}},
      {"x{frames 360} q", {Key('x'), Key(' ', 360), Key('q')}},
      {"d0x100\\nq",
       {Key('d'), Key('0'), Key('x'), Key('1'), Key('0'), Key('0'), Key(13), Key('q')}},
      {"{wait 5}a", {Key('a', 0, 5)}},
      {"{frames  7}a", {Key('a', 7)}},
      {"{frames 0}a", {Key('a')}},
      // Waits before one key add up, each kind on its own count.
      {"{frames 2}{wait 4}{frames 3}z", {Key('z', 5, 4)}},
      // A wait holds back only the key right after it.
      {"{wait 1}ab", {Key('a', 0, 1), Key('b')}},
      // Nothing follows a trailing wait, so it holds nothing back.
      {"a{frames 9}", {Key('a')}},
      // Waits that add up to exactly the bound, 2^63 - 1, are kept whole.
      {"{wait 9223372036854775806}{wait 1}"
       "{frames 4611686018427387904}{frames 4611686018427387903}q",
       {Key('q', UINT64_MAX / 2, UINT64_MAX / 2)}},
  };
  for (const ParseCase& c : cases) {
    std::vector<Keystroke> keys;
    std::string err;
    ASSERT_TRUE(keyscript::parse(c.script, keys, err)) << c.script << ": " << err;
    EXPECT_EQ(Describe(keys), Describe(c.keys)) << c.script;
  }
}

struct BadScript {
  const char* script;
  const char* names;  // a part of the message that says what and where
};

constexpr BadScript kBadScripts[] = {
    {"{frames}", "at character 1"},
    {"ab{frames x}", "at character 3"},
    {"{frames -1}", "{frames -1}"},
    {"{frames 5 }", "{frames 5 }"},
    {"{wait}", "{wait N}"},
    {"{wait 99999999999999999999}", "at character 1"},
    {"{nope}", "unknown key {nope}"},
    {"{F1}", "unknown key {F1}"},
    {"abc\\", "lone \\"},
    {"\\q", "unknown escape \\q"},
    {"x{up", "unclosed { at character 2"},
    {"a\tb", "character 0x09 at character 2"},
    {"caf\xc3\xa9", "character 0xc3"},
    // Waits before one key whose counts are each in range but whose total is
    // not: the total once wrapped around to a short wait.
    {"{wait 6700118394840484036}{wait 6184473709551151636}{wait 6184473709551151615}",
     "{wait 6184473709551151636} at character 27"},
    {"x{frames 9223372036854775807}{frames 1}y", "{frames 1} at character 30"},
    // Four times 2^62 is 2^64, which wrapped to no wait at all; twice is
    // already past the bound.
    {"{frames 4611686018427387904}{frames 4611686018427387904}{frames 4611686018427387904}"
     "{frames 4611686018427387904}q",
     "{frames 4611686018427387904} at character 29"},
};

TEST(KeyScript, RefusesWhatItCannotRead) {
  for (const BadScript& bad : kBadScripts) {
    std::vector<Keystroke> keys = {Key('k')};
    std::string err;
    EXPECT_FALSE(keyscript::parse(bad.script, keys, err)) << bad.script;
    EXPECT_NE(err.find(bad.names), std::string::npos) << bad.script << " gave: " << err;
    EXPECT_EQ(Describe(keys), Describe({Key('k')})) << "nothing half-parsed for " << bad.script;
  }
}

TEST(KeyScriptDeathTest, AnUnreadableScriptEndsTheProgramWithOneLineNamingKalKeys) {
  for (const char* script : {"{frames}", "{frames x}", "{nope}", "\\", "\\z", "{up"}) {
    HostSettings s;
    s.keys = script;
    kaltest::SetHostEnvironment(s, ::testing::TempDir() + "kal_keys_refused.txt");
    EXPECT_EXIT(host::start(), ::testing::ExitedWithCode(2), "^KAL_KEYS: [^\n]+\n$") << script;
  }
}

// A timeline against a script: K<r> kbhit gives r; G<c> getch gives c; F a
// page flip of the kit; R a retrace wait of the palette code; E kbhit with
// the script used up, which headless ends the program (nothing else could
// end the spin) after its key_waiting 0. Each K, G and E is also a trace
// line.
struct Timeline {
  const char* name;
  const char* script;
  const char* steps;
};

constexpr Timeline kTimelines[] = {
    {"typed ahead keys are there at once", "ab", "K1 G97 K1 G98 E"},
    {"frames count from the start for the first key", "{frames 2}a", "K0 F K0 F K1 G97"},
    {"frames count from the read of the key before", "a{frames 2}b", "F F G97 K0 F K0 F K1 G98"},
    {"frames ignore bare retraces", "{frames 1}a", "R R R K0 F K1"},
    {"wait counts retraces", "{wait 3}a", "R K0 R K0 R K1 G97"},
    {"wait counts flips as retraces", "{wait 3}a", "F R K0 F K1"},
    {"both kinds must have passed", "{frames 1}{wait 3}a", "F K0 R K0 R K1"},
    {"frames add up", "{frames 1}{frames 2}a", "F F K0 F K1"},
    {"a used-up script ends the program at the key test", "a", "G97 E"},
    {"an extended key is 0 then its scan code", "{f10}{up}", "K1 G0 K1 G68 G0 G72 E"},
    {"waits at the end hold nothing back", "a{frames 5}", "G97 E"},
    {"a blocking read takes a held back key at once", "{frames 50}a{wait 9}b", "G97 G98"},
    {"an early read restarts the count", "{frames 50}a{frames 1}b", "F G97 K0 F K1"},
};

TEST(KeyTiming, KbhitAndGetchFollowTheScriptsWaits) {
  for (const Timeline& t : kTimelines) {
    SCOPED_TRACE(t.name);
    HostSettings s;
    s.keys = t.script;
    HostSession session(s);
    std::vector<std::string> expected;
    std::istringstream steps(t.steps);
    for (std::string step; steps >> step;) {
      const int value = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
      switch (step[0]) {
        case 'K':
          EXPECT_EQ(kbhit(), value) << step;
          expected.push_back("key_waiting " + std::to_string(value));
          break;
        case 'G':
          EXPECT_EQ(getch(), value) << step;
          expected.push_back("getch " + std::to_string(value));
          break;
        case 'F':
          x_page_flip(0, 0);
          expected.push_back("page_flip 0 0");
          break;
        case 'R':
          WaitVerticalRetrace();
          expected.push_back("retrace");
          break;
        case 'E':
          EXPECT_THROW(kbhit(), host::Shutdown) << step;
          expected.push_back("key_waiting 0");
          break;
        default: FAIL() << "bad step " << step;
      }
    }
    expected.push_back("exit 0");
    EXPECT_EQ(session.Finish(0), expected);
  }
}

struct BlockingRead {
  const char* name;
  int (*read)();
};

TEST(KeyEnd, ABlockingReadPastTheScriptEndsTheProgramCleanly) {
  const BlockingRead reads[] = {{"getch", getch}, {"getche", getche}};
  for (const BlockingRead& r : reads) {
    SCOPED_TRACE(r.name);
    kaltest::StdoutCapture out;
    HostSettings s;
    s.keys = "q";
    HostSession session(s);
    EXPECT_EQ(r.read(), 'q');
    EXPECT_EQ(kaltest::EndingStatus([&] { r.read(); }), 0);
  }
}

TEST(KeyEcho, GetcheEchoesTheKeyWithoutAnOutLine) {
  kaltest::StdoutCapture out;
  HostSettings s;
  s.keys = "xz";
  HostSession session(s);
  EXPECT_EQ(getche(), 'x');
  EXPECT_EQ(getch(), 'z');
  const std::vector<std::string> trace = session.Finish(0);
  EXPECT_EQ(out.Take(), "x");
  EXPECT_EQ(trace, (std::vector<std::string>{"getche 120", "getch 122", "exit 0"}));
}

TEST(KeyEcho, AfterTheDisplayIsInUseTheEchoGoesToTheTextScreenAndStdout) {
  kaltest::StdoutCapture out;
  HostSettings s;
  s.keys = "m";
  HostSession session(s);
  x_text_mode();
  EXPECT_EQ(getche(), 'm');
  EXPECT_EQ(vga::text_cells()[0].ch, 'm');
  EXPECT_EQ(vga::cursor_col(), 1);
  session.Finish(0);
  EXPECT_EQ(out.Take(), "m");
}

TEST(StdinKeyboard, HeadlessWithoutAScriptReadsStandardInput) {
  kaltest::StdinFeed feed("ab\n");
  HostSettings s;
  s.scripted = false;
  HostSession session(s);
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 'b');
  EXPECT_EQ(getch(), 13) << "a line feed is the keyboard's Enter";
  EXPECT_THROW(kbhit(), host::Shutdown) << "at the end of the input, headless";
  EXPECT_THROW(getch(), host::Shutdown);
}

}  // namespace
