// Lint for object files: what the loader accepts without a word but very
// likely is not what the file's writer meant.
#pragma once

#include <string>
#include <vector>

namespace kalimport {

struct Warning {
  int line = 0;
  std::string text;
};

// The warnings for the bytes of an object file, in the order of the lines
// they are about. Reads the bytes exactly as the loader does.
std::vector<Warning> CheckObjectText(const std::string& bytes);

}  // namespace kalimport
