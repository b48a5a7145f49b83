/*
 * Splits a file name around the one place where the frame number goes, and builds names from the
 * pieces. The parser walks the name once, appending literal characters to `before` until it meets
 * a number place and to `after` from then on; name() joins the two around the padded digits.
 * nullopt has two meanings, told apart by whether err is empty.
 */
#include "export/name_pattern.h"

#include <cctype>
#include <string_view>

namespace exporter {
namespace {

constexpr std::string_view kFrameWord = "{frame}";
// Wider than any frame count can need; keeps a name from growing without end.
constexpr int kMaxWidth = 9;

}  // namespace

std::string NamePattern::name(long number) const {
  std::string digits = std::to_string(number);
  // The width is a minimum: with width 4 and zeros, 7 becomes 0007, while 12345 keeps its five
  // digits.
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeros ? '0' : ' ');
  }
  return before + digits + after;
}

std::optional<NamePattern> parse_name_pattern(const std::string& name, std::string& err) {
  err.clear();
  NamePattern pattern;
  std::string* part = &pattern.before;
  int places = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (name.compare(i, kFrameWord.size(), kFrameWord) == 0) {
      ++places;
      part = &pattern.after;
      i += kFrameWord.size();
      continue;
    }
    if (name[i] != '%') {
      part->push_back(name[i++]);
      continue;
    }
    if (i + 1 < name.size() && name[i + 1] == '%') {
      part->push_back('%');
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    const bool zeros = j < name.size() && name[j] == '0';
    if (zeros) ++j;
    int width = 0;
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) != 0) {
      width = width * 10 + (name[j] - '0');
      // Checked after each digit, so a long run of digits is refused before it can overflow the
      // int.
      if (width > kMaxWidth) {
        err = "the number's width in '" + name + "' is more than " + std::to_string(kMaxWidth);
        return std::nullopt;
      }
      ++j;
    }
    if (j >= name.size() || name[j] != 'd') {
      err = "'" + name + "' has a % that is not %d, %0Nd or %% (the frame number is %d or {frame})";
      return std::nullopt;
    }
    ++places;
    pattern.width = width;
    pattern.zeros = zeros;
    part = &pattern.after;
    i = j + 1;
  }
  if (places > 1) {
    err = "'" + name + "' has more than one place for the frame number";
    return std::nullopt;
  }
  if (places == 0) return std::nullopt;
  return pattern;
}

}  // namespace exporter
