// The text console: formatted output to wherever the console's text goes now,
// and line-buffered formatted input read from the keyboard with echo.
#include "platform/console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pc/conio.h"
#include "platform/pc/trace.h"
#include "platform/session.h"
#include "platform/vga.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

console::Console& the_console() { return pc::current().console; }

void echo(const char* text) { host::console_write(text, std::char_traits<char>::length(text)); }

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
    } else if (key >= 0x20 && key != 0x7F) {
      const char c = static_cast<char>(key);
      typed.push_back(c);
      host::console_write(&c, 1);
    }
    // Other control keys (Escape, Tab, ...) do not edit a line.
  }
  echo("\n");
  trace_text("input", typed.data(), typed.size());
  host::snapshot();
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
  if (n > 0) at_line_start_ = bytes[n - 1] == '\n';
  std::string utf8;
  cp437::append_utf8(utf8, bytes, n);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  // A pipe or a terminal sees the text before the program waits for a key.
  std::fflush(stdout);
}
}  // namespace pc

namespace host {
void console_write(const char* bytes, std::size_t n) {
  pc::Session& s = pc::current();
  if (!s.display) {
    s.stdout_text.write(bytes, n);
    return;
  }
  s.backend->echo(bytes, n);
  for (std::size_t i = 0; i < n; ++i) s.vga.text_put(static_cast<std::uint8_t>(bytes[i]));
}
}  // namespace host

int con_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return length;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, again);
  va_end(again);
  text.resize(static_cast<std::size_t>(length));

  trace_text("out", text.data(), text.size());
  host::console_write(text.data(), text.size());
  return length;
}

// Numbers are read as strtol and strtod read them; a number never runs past
// the line end, so the rest of the line is all they need to see.
int con_scan_int(long* value) {
  const char* start = skip_space();
  char* end = nullptr;
  const long v = std::strtol(start, &end, 0);  // base 0: decimal, 0 octal, 0x hex
  if (end == start) return 0;
  *value = v;  // saturated at LONG_MIN or LONG_MAX when out of range
  the_console().pos += static_cast<std::size_t>(end - start);
  return 1;
}

int con_scan_double(double* value) {
  const char* start = skip_space();
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start) return 0;
  *value = v;
  the_console().pos += static_cast<std::size_t>(end - start);
  return 1;
}

void con_discard_line() {
  console::Console& c = the_console();
  c.pos = c.line.size();
}
