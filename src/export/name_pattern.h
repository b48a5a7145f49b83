// Where a frame's number goes in the name of a picture sequence: a
// printf-style %d (with an optional 0 and width, as in frame-%04d.png) or
// the word {frame}. "%%" stands for one percent sign.
#pragma once

#include <optional>
#include <string>

namespace exporter {

struct NamePattern {
  std::string before;
  std::string after;
  int width = 0;       // at least this many digits
  bool zeros = false;  // padded with zeros rather than spaces
  std::string name(long number) const;
};

// No number place: nullopt, with err empty. A name that cannot be used (two
// places, a conversion other than d): nullopt, with err saying why.
std::optional<NamePattern> parse_name_pattern(const std::string& name, std::string& err);

}  // namespace exporter
