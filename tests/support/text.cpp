/*
 * Cuts text into lines and hashes bytes to fixed-width hex, with ReadFile supplying the text when
 * a path is given.
 */
#include "support/text.h"

#include <cstdio>

#include "support/kal_process.h"

namespace kaltest {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // "a\nb" gives "a" and "b<no line end>", while "a\n" gives just "a".
  if (!line.empty()) lines.push_back(line + "<no line end>");
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) { return SplitLines(ReadFile(path)); }

std::string Fnv1aHex(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < n; ++i) {
    hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  }
  // Sixteen digits and the closing zero.
  char text[17] = {};
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace kaltest
