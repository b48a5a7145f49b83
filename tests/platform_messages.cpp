// Messages that quote outside text: one line of bounded length whatever the
// bytes, and file names written as the bytes they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/conio.h"
#include "platform/quote.h"
#include "support/host_session.h"

using kaltest::HostSession;
using kaltest::HostSettings;
using kaltest::StdoutCapture;
using kaltest::WithWord;

namespace {

// Each test sets outside text beside the exact bytes that must be printed for it: the first two
// call quote::shown directly, the last sends a file name through con_file_message and reads both
// standard output and the trace. The texts are std::string because one holds a NUL, which would
// end a C string.
struct Shown {
  const char* name;
  std::string text;
  std::string shown;
};

TEST(QuotedText, ControlBytesAndInvalidUtf8AreEscapedAndValidUtf8Stays) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x80b" would
  // be read as one escape, not as a byte followed by the letter b.
  const Shown cases[] = {
      {"plain", "objects/cube.K04", "objects/cube.K04"},
      {"line ends and tab by name", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"escape and other C0 bytes", "\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"valid UTF-8 of every length", "h\xc3\xa9llo \xe2\x94\x8c \xf0\x9f\x99\x82",
       "h\xc3\xa9llo \xe2\x94\x8c \xf0\x9f\x99\x82"},
      {"C1 control as UTF-8",
       "a\xc2\x9b"
       "2Jb\xc2\x85",
       "a\\xc2\\x9b2Jb\\xc2\\x85"},
      {"no-break space is no control",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a\\x80b"},
      {"code page 437 bytes", "h\x82llo", "h\\x82llo"},
      {"cut-short sequence at the end", "ab\xe2\x94", "ab\\xe2\\x94"},
      {"overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"backslash stays", "a\\b", "a\\b"},
      {"empty", "", ""},
  };
  for (const Shown& c : cases) {
    EXPECT_EQ(quote::shown(c.text), c.shown) << c.name;
  }
}

TEST(QuotedText, ALongValueIsCutWithAnEllipsisAfterTheSameNumberOfCharacters) {
  const std::size_t n = quote::kMaxShownChars;
  EXPECT_EQ(quote::shown(std::string(n, 'a')), std::string(n, 'a')) << "exactly the limit";
  EXPECT_EQ(quote::shown(std::string(n + 1, 'a')), std::string(n, 'a') + "...");
  // The limit counts characters of the input, not bytes of the output: n line feeds come out as 2
  // * n bytes before the dots.
  EXPECT_EQ(quote::shown(std::string(100000, '\n')), [&] {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "\\n";
    return s + "...";
  }());
  // A character of several bytes counts once and is never cut in two.
  std::string wide;
  for (std::size_t i = 0; i < n + 5; ++i) wide += "\xc3\xa9";
  // Each character here is two bytes, so 2 * n bytes are the first n characters whole.
  EXPECT_EQ(quote::shown(wide), wide.substr(0, 2 * n) + "...");
}

TEST(FileMessage, TheNameIsWrittenAsItsBytesEscapedAndTracedAsOneOutLine) {
  struct Case {
    const char* name;
    std::string file;
    std::string shown;
  };
  const Case cases[] = {
      {"UTF-8 name", "h\xc3\xa9llo.K04", "h\xc3\xa9llo.K04"},
      {"line end and escape", "a\nb\x1b[2J.K04", "a\\nb\\x1b[2J.K04"},
      {"invalid UTF-8", "\xff\xfe.K04", "\\xff\\xfe.K04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Begun before the session, so that the capture is already in place when the session starts
    // and outlives it.
    StdoutCapture out;
    HostSession session(HostSettings{});
    // 3000000000 is past 2147483647, so a line number narrowed to a signed 32-bit int would print
    // as -1294967296.
    con_file_message(c.file.c_str(), 3000000000LL, "a number outside %d..%d\n", -32768, 32767);
    const std::vector<std::string> trace = session.Finish();
    const std::string line = c.shown + ":3000000000: a number outside -32768..32767\n";
    EXPECT_EQ(out.Take(), line);
    // The name with a line end in it must not split the message into two trace lines.
    ASSERT_EQ(WithWord(trace, "out").size(), 1u);
  }
}

}  // namespace
