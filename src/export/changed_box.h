// The rectangle in which a frame differs from the one before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace exporter {

// Inclusive edges; empty when right < left.
struct Box {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool empty() const { return right < left; }
};

// Eight pixels at a time, read as one word.
inline std::uint64_t word_at(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The pixels of a word from the first in memory to the last, by the
// lowest set bit of a mask or the highest.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
inline int first_byte(std::uint64_t mask) {
  return (kLittleEndian ? __builtin_ctzll(mask) : __builtin_clzll(mask)) / 8;
}
inline int last_byte(std::uint64_t mask) {
  return 7 - (kLittleEndian ? __builtin_clzll(mask) : __builtin_ctzll(mask)) / 8;
}

// Where two rows that differ first differ, and last.
inline int first_difference(const std::uint8_t* a, const std::uint8_t* b, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const std::uint64_t d = word_at(a + x) ^ word_at(b + x);
    if (d != 0) return x + first_byte(d);
  }
  while (a[x] == b[x]) ++x;
  return x;
}

inline int last_difference(const std::uint8_t* a, const std::uint8_t* b, int width) {
  int x = width;
  for (; x >= 8; x -= 8) {
    const std::uint64_t d = word_at(a + x - 8) ^ word_at(b + x - 8);
    if (d != 0) return x - 8 + last_byte(d);
  }
  --x;
  while (a[x] == b[x]) --x;
  return x;
}

inline Box changed_box(const std::uint8_t* before, const std::uint8_t* now, int width, int height) {
  Box box;
  box.left = width;
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = before + static_cast<std::size_t>(y) * w;
    const std::uint8_t* b = now + static_cast<std::size_t>(y) * w;
    if (std::memcmp(a, b, w) == 0) continue;
    const int first = first_difference(a, b, width);
    const int last = last_difference(a, b, width);
    if (box.right < 0) box.top = y;
    box.bottom = y;
    box.left = std::min(box.left, first);
    box.right = std::max(box.right, last);
  }
  if (box.right < 0) return Box{};
  return box;
}

}  // namespace exporter
