// Whole-number nearest-neighbour enlargement, a row at a time: the sinks
// work out what to write at the screen's own size and enlarge only that.
#pragma once

#include <cstdint>

namespace exporter {

inline constexpr int kMaxScale = 16;

// Writes n * k bytes to out: each of the n indices k times.
inline void enlarge_row(const std::uint8_t* row, int n, int k, std::uint8_t* out) {
  if (k == 1) {
    for (int i = 0; i < n; ++i) out[i] = row[i];
    return;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < k; ++j) *out++ = row[i];
  }
}

}  // namespace exporter
