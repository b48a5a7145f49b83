// Reading back what a program wrote: its lines, and the palette hash the
// trace uses, worked out apart from the platform's own so that the two check
// each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kaltest {

// The lines of a text without their line ends; a last line without its line
// end is marked so that a cut-off text cannot pass for a whole one.
std::vector<std::string> SplitLines(const std::string& text);

// The lines of a file, as SplitLines gives them; none for a missing file.
std::vector<std::string> ReadLines(const std::string& path);

// 64-bit FNV-1a as 16 lower-case hex digits.
std::string Fnv1aHex(const std::uint8_t* bytes, std::size_t n);

}  // namespace kaltest
