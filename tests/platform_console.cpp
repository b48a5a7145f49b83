// The console: formatted output and where it goes, line input with its
// editing keys, and formatted input as "%i" and "%lf" read it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "support/host_session.h"

using kaltest::HostSession;
using kaltest::HostSettings;
using kaltest::StdoutCapture;
using kaltest::WithWord;

namespace {

// Drives console input and output with scripted keys and compares the results with tables or with
// glibc itself. The pattern is to capture stdout, open a session with a key script, call the con_
// functions, then look at three things: the values read, the trace returned by Finish, and the
// bytes that reached stdout. Input is taken a line at a time, so several tests check what one read
// leaves behind for the next. Where a test needs both the trace and the captured text, it finishes
// the session before taking the text. The last tests cover the code page table that the output
// conversion relies on.
HostSettings Keys(const std::string& keys) {
  HostSettings s;
  s.keys = keys;
  return s;
}

// In these tables \\n is the key script's own escape, a backslash followed by an n, and stands for
// Enter.
struct IntCase {
  const char* typed;  // the key script that types the answer
  int result;
  long value;
};

// Keys given as the bytes the keyboard delivers, Tab and any other byte
// included (a key script holds printable characters only).
void TypeBytes(const std::string& bytes) {
  // Callers open the session with an empty script first and then put these bytes in its place.
  std::vector<keyscript::Keystroke> keys;
  for (const char c : bytes) {
    keyscript::Keystroke k;
    // The cast keeps a byte such as 0xFF at 255 where plain char is signed.
    k.bytes[0] = static_cast<std::uint8_t>(c);
    keys.push_back(k);
  }
  keyboard::use_script(keys);
}

TEST(ScanInt, ReadsTheFormsOfPercentI) {
  // No successful case yields this value, so finding it afterwards proves that a failed read left
  // its target alone.
  constexpr long kUntouched = -7;
  // The prefix picks the base: 0400 is octal, 4 * 64 = 256, and 0x1f is 16 + 15 = 31. Numbers too
  // large for a long still count as read and stop at the limit of their sign.
  const IntCase cases[] = {
      {"300\\n", 1, 300},
      {"-50\\n", 1, -50},
      {"0\\n", 1, 0},
      {"0400\\n", 1, 256},
      {"0x100\\n", 1, 256},
      {"0X1f\\n", 1, 31},
      {"+12\\n", 1, 12},
      {"-0x10\\n", 1, -16},
      {"   42   \\n", 1, 42},
      {"12abc\\n", 1, 12},
      {"09\\n", 1, 0},  // 9 is no octal digit: it stays
      {"0x\\n", 1, 0},  // no hex digit after 0x: the 0 alone
      {"99999999999999999999999\\n", 1, LONG_MAX},
      {"-99999999999999999999999\\n", 1, LONG_MIN},
      {"abc\\n", 0, kUntouched},
      {"-\\n", 0, kUntouched},
      {"- 5\\n", 0, kUntouched},
      {".5\\n", 0, kUntouched},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // Locals are destroyed in reverse order, so the session goes away while stdout is still
    // captured.
    StdoutCapture out;
    HostSession session(Keys(c.typed));
    long value = kUntouched;
    EXPECT_EQ(con_scan_int(&value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

struct DoubleCase {
  const char* typed;
  int result;
  double value;
};

TEST(ScanDouble, ReadsTheFormsOfPercentLf) {
  constexpr double kUntouched = -7.25;
  // Overflow still counts as a successful read and gives infinity. The hexadecimal form has a
  // binary exponent: 0x1p3 is 1 * 2^3 = 8.
  const DoubleCase cases[] = {
      {"10\\n", 1, 10.0},        {"-10.5\\n", 1, -10.5},    {"+.25\\n", 1, 0.25},
      {"3e2\\n", 1, 300.0},      {"1E-3\\n", 1, 0.001},     {"5.\\n", 1, 5.0},
      {"0x1p3\\n", 1, 8.0},      {"1e\\n", 1, 1.0},  // an exponent without digits is not part of it
      {"2,5\\n", 1, 2.0},        {"-inf\\n", 1, -HUGE_VAL}, {"infinity\\n", 1, HUGE_VAL},
      {"1e999\\n", 1, HUGE_VAL}, {"abc\\n", 0, kUntouched}, {".\\n", 0, kUntouched},
      {"e5\\n", 0, kUntouched},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.typed);
    StdoutCapture out;
    HostSession session(Keys(c.typed));
    double value = kUntouched;
    EXPECT_EQ(con_scan_double(&value), c.result);
    // This comparison is exact, without a tolerance: 1E-3 must give the very double that the
    // literal 0.001 does.
    EXPECT_EQ(value, c.value);
  }
}

// NaN is unequal even to itself, so it cannot go in the table above, which compares with
// EXPECT_EQ. The second form, with characters in parentheses, must be taken whole.
TEST(ScanDouble, ReadsNotANumber) {
  StdoutCapture out;
  HostSession session(Keys("nan nan(12)\\n"));
  double a = 0.0;
  double b = 0.0;
  EXPECT_EQ(con_scan_double(&a), 1);
  EXPECT_EQ(con_scan_double(&b), 1);
  EXPECT_TRUE(std::isnan(a));
  EXPECT_TRUE(std::isnan(b));
}

TEST(ScanInput, ThreeNumbersOnOneLineAnswerThreeReads) {
  StdoutCapture out;
  // The first read takes in the whole line; the other two find their numbers in what is left of
  // it.
  HostSession session(Keys("10  -10 10\\n"));
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  EXPECT_EQ(con_scan_double(&x), 1);
  con_printf("Y : ");
  EXPECT_EQ(con_scan_double(&y), 1);
  con_printf("Z : ");
  EXPECT_EQ(con_scan_double(&z), 1);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, -10.0);
  EXPECT_EQ(z, 10.0);
  const std::vector<std::string> trace = session.Finish();
  // One line typed, the prompts printed after it without a wait.
  EXPECT_EQ(trace,
            (std::vector<std::string>{"input 10  -10 10", "out Y : ", "out Z : ", "exit 0"}));
}

TEST(ScanInput, WhiteSpaceAndEmptyLinesBeforeANumberAreSkipped) {
  StdoutCapture out;
  HostSession session(Keys("\\n  \\n  0x100 7\\n"));
  long a = 0;
  long b = 0;
  EXPECT_EQ(con_scan_int(&a), 1);
  EXPECT_EQ(con_scan_int(&b), 1);
  EXPECT_EQ(a, 256);
  EXPECT_EQ(b, 7);
  // Each Enter gives one input entry, blank lines included: the second entry is the word, its
  // separator and the two blanks typed.
  EXPECT_EQ(WithWord(session.Finish(), "input"),
            (std::vector<std::string>{"input ", "input   ", "input   0x100 7"}));
}

TEST(ScanInput, ANonNumberStaysInPlaceUntilTheLineIsDiscarded) {
  StdoutCapture out;
  HostSession session(Keys("abc 5\\n6\\n"));
  long value = 1;
  EXPECT_EQ(con_scan_int(&value), 0);
  EXPECT_EQ(con_scan_int(&value), 0) << "the same characters are still there";
  // Both conversions read from the same leftover text, so the double read stops at the same a.
  double d = 2.0;
  EXPECT_EQ(con_scan_double(&d), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(d, 2.0);
  con_discard_line();
  EXPECT_EQ(con_scan_int(&value), 1);
  EXPECT_EQ(value, 6) << "the 5 went with the discarded line";
}

TEST(ScanInput, WhatFollowsANumberStaysForTheNextRead) {
  StdoutCapture out;
  HostSession session(Keys("7,8\\n"));
  long a = 0;
  long b = 0;
  EXPECT_EQ(con_scan_int(&a), 1);
  EXPECT_EQ(con_scan_int(&b), 0);  // the comma is no number
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 0);
}

TEST(ScanInput, TheKeyboardsKeysNeverComeFromTheLineBuffer) {
  StdoutCapture out;
  // After the first read the 9 waits in the line buffer and the q is still an unread key. The two
  // sources must stay apart: getch takes the q, and the later read gets the 9 without another line
  // being typed.
  HostSession session(Keys("5 9\\nq"));
  long value = 0;
  EXPECT_EQ(con_scan_int(&value), 1);
  EXPECT_EQ(getch(), 'q') << "the rest of the line is not the next key";
  EXPECT_EQ(con_scan_int(&value), 1);
  EXPECT_EQ(value, 9);
}

TEST(ScanInput, AUsedUpScriptInTheMiddleOfALineEndsTheProgram) {
  StdoutCapture out;
  // There is no Enter, so the line is never completed and the 12 must not reach the caller.
  HostSession session(Keys("12"));
  long value = 0;
  // Running out of keys counts as a normal end, status 0, and not as a failed read that returns.
  EXPECT_EQ(kaltest::EndingStatus([&] { con_scan_int(&value); }), 0);
  EXPECT_EQ(value, 0);
}

// typed is in key script notation, while echo holds the real bytes, with \b and \n as single
// characters.
struct LineCase {
  const char* name;
  const char* typed;
  const char* line;  // as handed to formatted input
  const char* echo;  // what the console showed
};

// What glibc's scanf makes of one line: the result, the value, and what is
// left for the next read. sscanf gives the result and the value; how much a
// failed conversion consumed only a stream can tell, so the same conversion
// runs again on the line as an in-memory file.
struct GlibcScan {
  int result = 0;
  // Only one of the two values is filled in, depending on which conversion was asked for.
  long int_value = 0;
  double double_value = 0.0;
  std::string left;
};

GlibcScan GlibcReads(const std::string& line, bool real) {
  GlibcScan g;
  if (real) {
    g.result = std::sscanf(line.c_str(), "%lf", &g.double_value);
  } else {
    g.result = std::sscanf(line.c_str(), "%li", &g.int_value);
  }
  // The stream is opened for reading only, so nothing is written through the pointer whose const
  // was cast away.
  std::FILE* in = fmemopen(const_cast<char*>(line.data()), line.size(), "r");
  if (in == nullptr) return g;
  long ignored_int = 0;
  double ignored_double = 0.0;
  if (real) {
    std::fscanf(in, "%lf", &ignored_double);
  } else {
    std::fscanf(in, "%li", &ignored_int);
  }
  // The stream position is the number of characters consumed: for "12abc\n" it is 2, which leaves
  // "abc\n". It has to be read before the stream is closed.
  g.left = line.substr(static_cast<std::size_t>(std::ftell(in)));
  std::fclose(in);
  return g;
}

TEST(ScanInput, EachConversionReadsAndConsumesWhatGlibcsScanfDoes) {
  // Broken forms first: a prefix that promises a number and does not keep
  // the promise, which scanf consumes all the same.
  const char* lines[] = {
      "0x",
      "0X",
      "0xg",
      "-0x",
      "+0x",
      "0x+1",
      "0x.",
      "0x.p",
      "0xp1",
      "0x1p",
      "0x1.8p",
      "0x1p+",
      "-",
      "+",
      "- 5",
      "--5",
      "+-1",
      "-x",
      "08",
      "09",
      "00x",
      "0x1g",
      "1e",
      "1E",
      "1e+",
      "1e-",
      "1e-x",
      "1.e",
      "1.e+",
      "1..",
      ".",
      "-.",
      ".e1",
      "e5",
      "in",
      "i",
      "inf",
      "infx",
      "infinit",
      "infinity",
      "infinityx",
      "-inf",
      "n",
      "na",
      "nan",
      "nanx",
      "nan(",
      "nan(12)",
      "nan()",
      "2,5",
      "12abc",
      "abc",
      "7",
      "  7",
      "\t8",
      "3\t4",
      "99999999999999999999",
      "-99999999999999999999",
      "1e999",
      "1e-999",
      "0x1p-1080",
      "0400",
      "0x100",
      "\xff"
      "1",
  };
  for (const char* typed : lines) {
    for (const bool real : {false, true}) {
      SCOPED_TRACE(std::string(real ? "%lf on '" : "%i on '") + typed + "'");
      // The same line ends in \n for glibc and in \r for the keyboard, because Enter arrives as \r
      // and is stored in the line as \n.
      const std::string line = std::string(typed) + "\n";
      const GlibcScan expected = GlibcReads(line, real);
      StdoutCapture out;
      HostSession session(Keys(""));
      TypeBytes(std::string(typed) + "\r");
      if (real) {
        double value = 0.0;
        EXPECT_EQ(con_scan_double(&value), expected.result);
        // After a failed conversion only the result and the leftover text are compared, since
        // there is no value to check.
        if (expected.result == 1) {
          // The second half lets the nan forms pass, as two NaNs do not compare equal.
          EXPECT_TRUE(value == expected.double_value ||
                      (std::isnan(value) && std::isnan(expected.double_value)))
              << value << " / " << expected.double_value;
        }
      } else {
        long value = 0;
        EXPECT_EQ(con_scan_int(&value), expected.result);
        if (expected.result == 1) {
          EXPECT_EQ(value, expected.int_value);
        }
      }
      // This also runs after failures, where the count of consumed characters is easiest to get
      // wrong. The leftover includes the line's \n.
      EXPECT_EQ(std::string(console::unread()), expected.left);
    }
  }
}

TEST(ScanInput, AHexPrefixWithoutDigitsLeavesNoXForTheNextRead) {
  StdoutCapture out;
  // Each broken form has a line to itself with a good number on the next. Had the x stayed in the
  // buffer, the second read would stop there and return 0 instead of reaching the 5.
  HostSession session(Keys("0x\\n5\\n1e\\n2\\n"));
  long first = -1;
  long second = -1;
  EXPECT_EQ(con_scan_int(&first), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(con_scan_int(&second), 1) << "the x went with the 0";
  EXPECT_EQ(second, 5);
  double a = -1.0;
  double b = -1.0;
  EXPECT_EQ(con_scan_double(&a), 1);
  EXPECT_EQ(con_scan_double(&b), 1) << "the e went with the 1";
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, 2.0);
}

TEST(LineInput, ATabSeparatesNumbersAndShowsAsOneBlank) {
  StdoutCapture out;
  HostSession session(Keys(""));
  // The keys are 3, Tab, 4, Tab, Backspace, 5, Enter. With the second Tab erased, the 4 and the 5
  // join into 45.
  TypeBytes("3\t4\t\b5\r");
  long a = 0;
  long b = 0;
  EXPECT_EQ(con_scan_int(&a), 1);
  EXPECT_EQ(con_scan_int(&b), 1);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 45) << "the Backspace erased the second Tab";
  const std::vector<std::string> trace = session.Finish();
  // The trace writes the remaining Tab as \x09, so the text is 3, Tab, 45 and not a longer hex
  // number.
  EXPECT_EQ(WithWord(trace, "input"), std::vector<std::string>{"input 3\\x0945"});
  // Each Tab echoes as one blank. Backspace steps back, overwrites with a blank and steps back
  // again.
  EXPECT_EQ(out.Take(), "3 4 \b \b5\n");
}

TEST(LineInput, AFullLineTakesOnlyEnterAndBackspace) {
  StdoutCapture out;
  HostSession session(Keys(""));
  // 255 characters is the most a line holds, so the next key typed is already one too many.
  const std::string full(255, '1');
  // The digits 2345 and the Tab are dropped. Backspace then removes the last 1, which makes room
  // for the 9.
  TypeBytes(full + "2345\t\b9\r");
  long value = 0;
  // The result is ignored: 255 digits overflow a long, and only the line and its echo matter here.
  con_scan_int(&value);
  const std::vector<std::string> trace = session.Finish();
  const std::string line = full.substr(0, 254) + "9";
  EXPECT_EQ(WithWord(trace, "input"), std::vector<std::string>{"input " + line});
  EXPECT_EQ(out.Take(), full + "\b \b9\n") << "the keys past the limit are not echoed";
}

TEST(LineInput, EditingKeysShapeTheLineAndItsEcho) {
  const LineCase cases[] = {
      {"plain", "42\\n", "42", "42\n"},
      {"backspace erases the last character", "12\\b3\\n", "13", "12\b \b3\n"},
      {"backspace on an empty line does nothing", "\\b\\b5\\n", "5", "5\n"},
      {"backspace erases up to the start", "ab\\b\\b\\bc\\n", "c", "ab\b \b\b \bc\n"},
      {"extended keys are taken whole and ignored", "4{up}2{f1}{left}\\n", "42", "42\n"},
      {"escape is no text", "1\\e2\\n", "12", "12\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutCapture out;
    // The extra q comes after Enter, so the script still holds a key when line input returns.
    HostSession session(Keys(std::string(c.typed) + "q"));
    long value = 0;
    // The result is not checked because one case leaves the line "c", which is no number. The
    // discard that follows drops whatever the read did not consume.
    con_scan_int(&value);
    con_discard_line();
    const std::vector<std::string> trace = session.Finish();
    EXPECT_EQ(out.Take(), c.echo);
    EXPECT_EQ(WithWord(trace, "input"), std::vector<std::string>{std::string("input ") + c.line});
    EXPECT_TRUE(WithWord(trace, "out").empty()) << "the echo is no output of the program";
    EXPECT_TRUE(WithWord(trace, "getch").empty()) << "line input's keys are no getch calls";
  }
}

TEST(ConsoleOutput, BeforeTheDisplayIsUsedTextGoesToStdoutAsUtf8) {
  StdoutCapture out;
  HostSession session(Keys(""));
  con_printf("\xDA\xC4\xBF\n");
  con_printf("\xB3%s\xB3\n", "KAL");
  con_printf("\xC0\xC4\xD9 %d%%\n", 5);
  const std::vector<std::string> trace = session.Finish();
  EXPECT_EQ(out.Take(), "┌─┐\n│KAL│\n└─┘ 5%\n");
  // The trace keeps the program's own code page bytes, escaped, while stdout gets their UTF-8
  // form.
  EXPECT_EQ(trace, (std::vector<std::string>{"out \\xda\\xc4\\xbf\\x0a", "out \\xb3KAL\\xb3\\x0a",
                                             "out \\xc0\\xc4\\xd9 5%\\x0a", "exit 0"}));
  EXPECT_EQ(vga::text_cells()[0].ch, ' ') << "nothing on the text screen yet";
}

TEST(ConsoleOutput, AfterTheDisplayIsUsedTextGoesToTheTextScreenAndHeadlessStdout) {
  StdoutCapture out;
  HostSession session(Keys(""));
  // This call puts the display in use; from here on text lands in the screen cells as well as on
  // stdout.
  x_text_mode();
  con_printf("\xDA\xC4\xBF\nab");
  EXPECT_EQ(vga::text_cells()[0].ch, 0xDA);
  EXPECT_EQ(vga::text_cells()[1].ch, 0xC4);
  EXPECT_EQ(vga::text_cells()[2].ch, 0xBF);
  // The cells are stored row by row, so this index is the first column of the second row: \n also
  // returned to the left edge.
  EXPECT_EQ(vga::text_cells()[vga::kTextCols].ch, 'a');
  EXPECT_EQ(vga::cursor_row(), 1);
  EXPECT_EQ(vga::cursor_col(), 2);
  session.Finish();
  EXPECT_EQ(out.Take(), "┌─┐\nab");
}

TEST(ConsoleOutput, OneOutLinePerCallWhateverItsLength) {
  StdoutCapture out;
  HostSession session(Keys(""));
  const std::string longer(5000, 'k');
  // The return value counts characters as printf does: 5000 + 1 + 3 = 5004.
  EXPECT_EQ(con_printf("%s|%s", longer.c_str(), "end"), 5004);
  const std::vector<std::string> outs = WithWord(session.Finish(), "out");
  // An ASSERT, because the next line indexes the vector and must not run when it is empty.
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0], "out " + longer + "|end");
  EXPECT_EQ(out.Take(), longer + "|end");
}

TEST(CodePage437, EveryHighByteHasItsOwnCharacterAndComesBack) {
  struct Known {
    std::uint8_t byte;
    std::uint32_t cp;
  };
  // The box pieces the viewer prints, and a few from each part of the page.
  const Known known[] = {{0xDA, 0x250C}, {0xC4, 0x2500}, {0xBF, 0x2510}, {0xB3, 0x2502},
                         {0xC0, 0x2514}, {0xD9, 0x2518}, {0x80, 0x00C7}, {0x9E, 0x20A7},
                         {0xB0, 0x2591}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xF9, 0x2219},
                         {0xFA, 0x00B7}, {0xFF, 0x00A0}, {'A', 'A'},     {0x7F, 0x7F}};
  // The braces turn the byte into an int, so a failure prints a number and not a raw character.
  for (const Known& k : known) EXPECT_EQ(cp437::code_point(k.byte), k.cp) << int{k.byte};

  std::vector<std::uint32_t> seen;
  // The counter is an int because a std::uint8_t could not go past 0xFF, and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::uint32_t cp = cp437::code_point(static_cast<std::uint8_t>(b));
    // Results from 0x80 upwards cannot collide with ASCII, and the inner loop rules out two high
    // bytes sharing a character.
    EXPECT_GE(cp, 0x80u) << b;
    EXPECT_EQ(cp437::from_code_point(cp), b);
    for (std::uint32_t other : seen) EXPECT_NE(cp, other) << b;
    seen.push_back(cp);
  }
  EXPECT_EQ(cp437::from_code_point(0x20AC), -1) << "the euro sign is not on the page";
}

TEST(CodePage437, Utf8HasTheLengthOfEachCharacter) {
  const char bytes[] = {'a', '\x85', '\xC4', '\n'};  // a, à (2 bytes), ─ (3 bytes)
  std::string utf8;
  // The array has no terminating zero, so its length is passed. The four characters become 1 + 2 +
  // 3 + 1 = 7 bytes.
  cp437::append_utf8(utf8, bytes, sizeof bytes);
  EXPECT_EQ(utf8, "a\xC3\xA0\xE2\x94\x80\n");
}

}  // namespace
