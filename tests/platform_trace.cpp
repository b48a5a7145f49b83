// The trace file: the line formats outside checkers parse, the palette hash,
// and that the file is whole however the program ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/trace.h"
#include "support/trace_capture.h"

namespace {

using kaltest::TraceCapture;

// Checks the trace writer by its output: the tests emit lines with trace_text, trace_palette and
// trace_line while a TraceCapture holds the trace open, then compare Lines() with literal text.
// The open trace is state shared by the whole process, and Lines() closes it, so it comes last in
// a test. The helpers that read lines and hash palettes get checks of their own against fixed
// inputs. The exit case runs in a child process, and the parent reads its file back.
struct EscapeCase {
  const char* name;
  std::string bytes;
  const char* traced;
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class TraceTextEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TraceTextEscaping, WritesHeadSpaceAndEscapedBytes) {
  const EscapeCase& c = GetParam();
  TraceCapture capture;
  trace_text("out", c.bytes.data(), c.bytes.size());
  const std::vector<std::string> lines = capture.Lines();
  // One line even for the input \r\n, whose bytes must come out as text and not break the record.
  // Stopping here also keeps lines[0] from being read when there is none.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string("out ") + c.traced);
}

// Space (0x20) and ~ (0x7E) are the ends of the range written as is, and 0x1F and 0x7F just
// outside it become \x1f and \x7f. The backslash is doubled so that a literal \x in the text
// cannot be mistaken for an escape.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TraceTextEscaping,
    ::testing::Values(EscapeCase{"plain", "Distance = 256", "Distance = 256"},
                      EscapeCase{"empty", "", ""}, EscapeCase{"printable_edges", " ~", " ~"},
                      EscapeCase{"backslash_doubled", "a\\b", "a\\\\b"},
                      EscapeCase{"line_ends", "\r\n", "\\x0d\\x0a"},
                      EscapeCase{"below_space", "\x1f", "\\x1f"},
                      EscapeCase{"delete", "\x7f", "\\x7f"},
                      EscapeCase{"box_corner_and_bar", "\xda\xc4", "\\xda\\xc4"},
                      EscapeCase{"nul_inside", std::string("a\0b", 3), "a\\x00b"},
                      EscapeCase{"high_byte_lower_case_hex", "\xff", "\\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HashCase {
  const char* name;
  std::vector<std::uint8_t> palette;
  // Worked out with a separate FNV-1a script, not with this code.
  const char* hash;
};

// 768 bytes are 256 DAC entries of three channels. trace_palette takes a pointer without a length,
// so the buffer has to be full size.
std::vector<std::uint8_t> Filled(std::uint8_t value) {
  return std::vector<std::uint8_t>(768, value);
}

std::vector<std::uint8_t> Counting() {
  std::vector<std::uint8_t> bytes(768);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i & 0xFF);
  return bytes;
}

TEST(TracePalette, HashIsFnv1aOfTheWholeBuffer) {
  const HashCase cases[] = {
      {"black", Filled(0), "9fa9e040e0eedf25"},
      {"white", Filled(63), "d84cbd9946523a25"},
      {"counting", Counting(), "4f33c513c2e95c25"},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture capture;
    trace_palette("set_palette", c.palette.data());
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("set_palette ") + c.hash);
  }
}

// The tests' own hash must agree with FNV-1a's published test vectors, or
// every palette expectation built on it would be wrong together.
TEST(TracePalette, TestHelperMatchesPublishedVectors) {
  const std::string a = "a";
  const std::string foobar = "foobar";
  EXPECT_EQ(kaltest::Fnv1aHex(nullptr, 0), "cbf29ce484222325");
  EXPECT_EQ(kaltest::Fnv1aHex(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()),
            "af63dc4c8601ec8c");
  EXPECT_EQ(kaltest::Fnv1aHex(reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size()),
            "85944171f73967e8");
}

// Every trace check reads its lines through this helper: a trace cut off in
// the middle of a line must not read as one that ended there.
TEST(TraceReadBack, SplitsLinesAndMarksACutOffOne) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Empty text gives no lines rather than one empty line, an empty line in the middle is kept, and
  // a carriage return stays part of its line.
  const Case cases[] = {
      {"", {}},
      {"a\n", {"a"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n", {"a\r"}},
      {"a\nretra", {"a", "retra<no line end>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(kaltest::SplitLines(c.text), c.lines) << c.text;
}

TEST(TraceLine, FormatsLikePrintfAndEndsTheLine) {
  TraceCapture capture;
  trace_line("rect_fill %u %u %u %u %u %u", 0u, 0u, 320u, 240u, 19200u, 0u);
  trace_line("text_mode");
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"rect_fill 0 0 320 240 19200 0", "text_mode"}));
}

TEST(TraceFile, WritesNothingWhileClosed) {
  trace::close();
  EXPECT_FALSE(trace::is_open());
  const std::uint8_t black[768] = {};
  trace_line("lost");
  trace_text("out", "lost", 4);
  trace_palette("set_palette", black);

  // Opened after the three calls above, so the exact match below also shows that they were not
  // held back and written later.
  TraceCapture capture;
  EXPECT_TRUE(trace::is_open());
  trace_line("kept");
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"kept"});
  EXPECT_FALSE(trace::is_open());
}

TEST(TraceFile, OpeningTruncates) {
  TraceCapture capture;
  trace_line("first run");
  // Closes the capture's file so that the same path can be opened a second time; Lines() then
  // reads what the second opening left.
  trace::close();
  std::string err;
  ASSERT_TRUE(trace::open(capture.path().c_str(), err)) << err;
  trace_line("second run");
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"second run"});
}

TEST(TraceFile, UnwritablePathIsRefusedWithTheReason) {
  const std::string path = ::testing::TempDir() + "no_such_dir_kal/trace.txt";
  std::string err;
  EXPECT_FALSE(trace::open(path.c_str(), err));
  EXPECT_FALSE(trace::is_open());
  EXPECT_NE(err.find(path), std::string::npos) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;

  err.clear();
  EXPECT_FALSE(trace::open("", err));
  EXPECT_FALSE(err.empty());
}

// A program that ends through exit() without closing the trace, after more
// lines than the buffer holds, still leaves every line in the file.
TEST(TraceFileDeathTest, IsCompleteAfterExitWithoutClose) {
  const std::string path =
      ::testing::TempDir() + "kal_trace_exit_" + std::to_string(::getpid()) + ".txt";
  constexpr int kLines = 100000;
  // The block runs in a child process, which leaves this process's trace alone. Status 9 tells a
  // failed open from the expected 1.
  EXPECT_EXIT(
      {
        std::string err;
        if (!trace::open(path.c_str(), err)) std::_Exit(9);
        for (int i = 0; i < kLines; ++i) trace_line("line %d", i);
        trace_line("exit 1");
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  const std::vector<std::string> lines = kaltest::ReadLines(path);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines) + 1);
  // Line i holds the number i, so a line lost earlier in the file would shift this one.
  EXPECT_EQ(lines[12345], "line 12345");
  EXPECT_EQ(lines.back(), "exit 1");
  std::remove(path.c_str());
}

}  // namespace
