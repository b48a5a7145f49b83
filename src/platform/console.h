// The console's line buffer, behind the conio calls' formatted input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// A session's console (pc::Session::console): the line being read by
// formatted input, with its line end; `pos` is the first character not yet
// taken.
struct Console {
  std::string line;
  std::size_t pos = 0;
};

// What is left of the current session's line, its line end included; empty
// when no line is buffered.
std::string_view unread();

// Console text: to standard output before the display is in use, then to
// the text screen (and the backend's echo). The program's formatted output
// and the echo of keys and typed lines alike.
void write(const char* bytes, std::size_t n);
}  // namespace console
