// The text console: formatted output to wherever the console's text goes now,
// and line-buffered formatted input read from the keyboard with echo.
#include "platform/console.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pc/conio.h"
#include "platform/pc/trace.h"
#include "platform/quote.h"
#include "platform/session.h"
#include "platform/signals.h"
#include "platform/vga.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
// As the PC's buffered line input: past this many characters a key is not
// taken (nor echoed) until Enter or Backspace.
constexpr std::size_t kMaxLineChars = 255;

console::Console& the_console() { return pc::current().console; }

void echo(const char* text) { console::write(text, std::char_traits<char>::length(text)); }

// One line typed with echo, handed to formatted input.
void read_line() {
  std::string typed;
  for (;;) {
    const std::uint8_t key = keyboard::read();
    if (key == kEnter) break;
    if (key == 0) {
      keyboard::read();  // an extended key, 0 then its scan code: no text
    } else if (key == kBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
        echo("\b \b");
      }
    } else if (typed.size() == kMaxLineChars) {
      // The line is full: only Enter and Backspace are taken.
    } else if (key == kTab) {
      // White space that separates numbers, as scanf sees it; one blank on
      // the screen, so that Backspace erases it like any character.
      typed.push_back('\t');
      echo(" ");
    } else if (key >= 0x20 && key != 0x7F) {
      const char c = static_cast<char>(key);
      typed.push_back(c);
      console::write(&c, 1);
    }
    // Other control keys (Escape, ...) do not edit a line.
  }
  echo("\n");
  trace_text("input", typed.data(), typed.size());
  snapshots::take();
  console::Console& c = the_console();
  c.line = typed + '\n';
  c.pos = 0;
}

// White space, line ends included, reading lines as needed; then the rest of
// the line is where a number may begin.
const char* skip_space() {
  for (;;) {
    console::Console& c = the_console();
    while (c.pos < c.line.size() && std::isspace(static_cast<unsigned char>(c.line[c.pos])) != 0) {
      ++c.pos;
    }
    if (c.pos < c.line.size()) return c.line.c_str() + c.pos;
    read_line();
  }
}

}  // namespace

namespace pc {
void StdoutText::write(const char* bytes, std::size_t n) {
  std::string utf8;
  cp437::append_utf8(utf8, bytes, n);
  // A NUL (the echo of an extended key's first byte) shows as a blank cell.
  for (char& c : utf8) {
    if (c == '\0') c = ' ';
  }
  write_as_is(utf8.data(), utf8.size());
}

void StdoutText::write_as_is(const char* bytes, std::size_t n) {
  if (n > 0) at_line_start_ = bytes[n - 1] == '\n';
  // Written at once, so that a pipe or a terminal sees the text before the
  // program waits for a key; and straight to the file, not through stdio,
  // so that a reader that stopped reading (a full pipe) cannot hold off a
  // signal's ending. What is not written then, or after an error (a reader
  // gone), is dropped, and the program goes on.
  signals::write_beside(STDOUT_FILENO, bytes, n);
}
}  // namespace pc

namespace console {
std::string_view unread() {
  const Console& c = the_console();
  return std::string_view(c.line).substr(c.pos);
}

void write(const char* bytes, std::size_t n) {
  pc::Session& s = pc::current();
  if (!s.display) {
    s.stdout_text.write(bytes, n);
    return;
  }
  s.backend->echo(bytes, n);
  for (std::size_t i = 0; i < n; ++i) s.vga.text_put(static_cast<std::uint8_t>(bytes[i]));
}
}  // namespace console

namespace {

// The text of a printf-style call; false when the format fails.
bool format(std::string& text, const char* fmt, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  if (length < 0) {
    va_end(again);
    return false;
  }
  text.assign(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(length));
  return true;
}

}  // namespace

int con_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text;
  const bool formatted = format(text, fmt, args);
  va_end(args);
  if (!formatted) return -1;

  trace_text("out", text.data(), text.size());
  console::write(text.data(), text.size());
  return static_cast<int>(text.size());
}

namespace {

// A line that holds outside text, already shown escaped: not code page 437,
// so while console text goes to standard output it is written there as the
// bytes it is.
int write_outside_text(const std::string& text) {
  trace_text("out", text.data(), text.size());
  pc::Session& s = pc::current();
  if (s.display) {
    console::write(text.data(), text.size());
  } else {
    s.stdout_text.write_as_is(text.data(), text.size());
  }
  return static_cast<int>(text.size());
}

}  // namespace

int con_file_message(const char* filename, std::int64_t line, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string rest;
  const bool formatted = format(rest, fmt, args);
  va_end(args);
  if (!formatted) return -1;
  return write_outside_text(quote::shown(filename) + ":" + std::to_string(line) + ": " + rest);
}

std::string con_shown(const char* text) { return quote::shown(text); }

int con_file_refusal(const char* filename, const char* reason) {
  // Room for a reader's longer sentences, still one line of bounded length.
  constexpr std::size_t kMaxReasonChars = 400;
  return write_outside_text(quote::shown(filename) + ": " + quote::shown(reason, kMaxReasonChars) +
                            "\n");
}

namespace {

// Numbers are read by the C library's own scanf conversions on the rest of
// the line, so that what a broken number consumes ("0x" with no hex digit,
// "1e" with no exponent) is what scanf consumes. A number never runs past
// the line end, so the rest of the line is all the conversion needs.
template <typename T, typename Convert>
int scan(T* value, Convert convert) {
  const char* start = skip_space();
  console::Console& c = the_console();
  std::FILE* rest = ::fmemopen(const_cast<char*>(start), c.line.size() - c.pos, "r");
  if (rest == nullptr) return 0;
  T v{};
  const int got = convert(rest, &v);
  const long used = std::ftell(rest);
  std::fclose(rest);
  if (used > 0) c.pos += static_cast<std::size_t>(used);
  if (got != 1) return 0;
  *value = v;
  return 1;
}

}  // namespace

int con_scan_int(long* value) {
  // %li: base 0 (decimal, 0 octal, 0x hex), saturated at LONG_MIN or
  // LONG_MAX when out of range.
  return scan(value, [](std::FILE* in, long* v) { return std::fscanf(in, "%li", v); });
}

int con_scan_double(double* value) {
  return scan(value, [](std::FILE* in, double* v) { return std::fscanf(in, "%lf", v); });
}

void con_discard_line() {
  console::Console& c = the_console();
  c.pos = c.line.size();
}
