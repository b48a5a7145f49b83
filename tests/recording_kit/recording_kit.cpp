// A stand-in for the Mode X kit and the console that draws nothing and
// remembers every call, so tests can see what a frame asked for.
#include "recording_kit/recording_kit.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/pc/conio.h"
#include "platform/pc/modex.h"

namespace {

// As the kit sets them up for two 240-row pages of 80-byte rows.
constexpr std::uint16_t kFirstPage = 0;
constexpr std::uint16_t kSecondPage = 19200;

std::vector<KitCall> calls;
std::string console;

void Record(const char* name, std::vector<int> args, std::string text = {}) {
  calls.push_back(KitCall{name, std::move(args), std::move(text)});
}

// Measures first, then writes. vsnprintf uses up the va_list it is given, so the measuring pass
// runs on a copy and args stays fresh for the second. The extra byte in the second call is for the
// terminator, which lands on the string's own closing null. A formatting error (negative size)
// yields an empty string.
std::string Format(const char* fmt, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

// Text is added only when there is some, so a call without arguments or text is its bare name,
// with no trailing blank.
std::string Line(const KitCall& call) {
  std::string line = call.name;
  for (const int a : call.args) line += " " + std::to_string(a);
  if (!call.text.empty()) line += " " + call.text;
  return line;
}

}  // namespace

std::uint16_t VisiblePageOffs = kFirstPage;
std::uint16_t HiddenPageOffs = kSecondPage;

std::vector<KitCall>& RecordedCalls() { return calls; }

std::vector<std::string> RecordedLines() {
  std::vector<std::string> lines;
  for (const KitCall& call : calls) lines.push_back(Line(call));
  return lines;
}

// The match is exact and on the recorded name, which lacks the x_ prefix: "rect_fill" finds calls,
// "x_rect_fill" finds none.
std::vector<std::string> RecordedLines(const std::string& name) {
  std::vector<std::string> lines;
  for (const KitCall& call : calls) {
    if (call.name == name) lines.push_back(Line(call));
  }
  return lines;
}

std::string& ConsoleText() { return console; }

// The page offsets stay as they are: after an odd number of flips the pages remain swapped until
// x_set_doublebuffer or x_set_mode sets them again.
void ClearRecording() {
  calls.clear();
  console.clear();
}

void x_text_init() { Record("text_init", {}); }

// Both offsets fall on the first page until x_set_doublebuffer separates them, so that call has to
// come second, as in StartViewing.
int x_set_mode(std::uint16_t mode, std::uint16_t logicalscrwidth) {
  Record("set_mode", {mode, logicalscrwidth});
  VisiblePageOffs = kFirstPage;
  HiddenPageOffs = kFirstPage;
  return 0;
}

// PageHeight is only recorded; the second page stays at 19200 whatever height is passed.
void x_set_doublebuffer(std::uint16_t PageHeight) {
  Record("set_doublebuffer", {PageHeight});
  VisiblePageOffs = kFirstPage;
  HiddenPageOffs = kSecondPage;
}

// After x_set_doublebuffer, one flip makes 19200 visible and 0 hidden, and a second flip restores
// them. Right after x_set_mode both are 0 and the swap changes nothing.
void x_page_flip(std::uint16_t x, std::uint16_t y) {
  Record("page_flip", {x, y});
  std::swap(VisiblePageOffs, HiddenPageOffs);
}

void x_text_mode() { Record("text_mode", {}); }

void x_rect_fill(std::uint16_t StartX, std::uint16_t StartY, std::uint16_t EndX, std::uint16_t EndY,
                 std::uint16_t PageBase, std::uint16_t Color) {
  Record("rect_fill", {StartX, StartY, EndX, EndY, PageBase, Color});
}

void x_triangle(std::uint16_t X0, std::uint16_t Y0, std::uint16_t X1, std::uint16_t Y1,
                std::uint16_t X2, std::uint16_t Y2, std::uint16_t Color, std::uint16_t PageOffset) {
  Record("triangle", {X0, Y0, X1, Y1, X2, Y2, Color, PageOffset});
}

void x_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
            std::uint16_t Color, std::uint16_t PgOffs) {
  Record("line", {x1, y1, x2, y2, Color, PgOffs});
}

void x_put_pix(std::uint16_t X, std::uint16_t Y, std::uint16_t PgOfs, std::uint16_t Color) {
  Record("put_pix", {X, Y, PgOfs, Color});
}

// The formatted text goes into the call list, not into ConsoleText.
void x_printf(std::uint16_t x, std::uint16_t y, std::uint16_t ScrnOffs, std::uint16_t color,
              const char* ln, ...) {
  std::va_list args;
  va_start(args, ln);
  std::string text = Format(ln, args);
  va_end(args);
  Record("printf", {x, y, ScrnOffs, color}, std::move(text));
}

// Adds no newline and leaves the call list alone; the result is the number of bytes appended.
int con_printf(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string text = Format(fmt, args);
  va_end(args);
  console += text;
  return static_cast<int>(text.size());
}

// The name as it is: the real console's escaping has tests of its own.
int con_file_message(const char* filename, std::int64_t line, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string text =
      std::string(filename) + ":" + std::to_string(line) + ": " + Format(fmt, args);
  va_end(args);
  console += text;
  return static_cast<int>(text.size());
}
