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

inline Box changed_box(const std::uint8_t* before, const std::uint8_t* now, int width, int height) {
  Box box;
  box.left = width;
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = before + static_cast<std::size_t>(y) * w;
    const std::uint8_t* b = now + static_cast<std::size_t>(y) * w;
    if (std::memcmp(a, b, w) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = width - 1;
    while (a[last] == b[last]) --last;
    if (box.right < 0) box.top = y;
    box.bottom = y;
    box.left = std::min(box.left, first);
    box.right = std::max(box.right, last);
  }
  if (box.right < 0) return Box{};
  return box;
}

}  // namespace exporter
