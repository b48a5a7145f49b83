// The kit's triangle fill, on any corners in the 16-bit range and any page,
// against its rule: exactly the pixels of the closed triangle below its top
// row, in columns 0..319, that fall inside video memory, and not one byte
// more. The fill has quick paths for triangles on the screen and for short
// spans; this holds them to the same pixels as the general path, both
// through the rule and byte for byte against the general path itself.
//
// The input: six 16-bit corner coordinates, a 16-bit page offset and a
// colour byte; with bit 0 of a 16th byte, the corners are brought onto the
// screen (modulo 320 and 240) and the page is one of the viewer's two, the
// case the quick paths take.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/modex.h"
#include "platform/raster.h"
#include "platform/vga.h"
#include "tests/support/fill_rule.h"

using kaltest::Cross;
using kaltest::InClosedTriangle;
using kaltest::Point;

namespace {

constexpr std::size_t kInputBytes = 16;
constexpr std::int64_t kRowBytes = 320;
constexpr std::int64_t kMemory = static_cast<std::int64_t>(vga::kMemoryBytes);
constexpr std::uint8_t kUntouched = 0xA5;

std::uint16_t Word(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

int Signed(std::uint16_t w) { return w >= 0x8000 ? w - 0x10000 : w; }

[[noreturn]] void Fail(std::int64_t at, int want, int got) {
  std::fprintf(stderr, "triangle: byte %lld is %d, not %d\n", static_cast<long long>(at), got,
               want);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kInputBytes) return -1;
  std::uint16_t w[6];
  for (int i = 0; i < 6; ++i) w[i] = Word(data + 2 * i);
  std::uint16_t page = Word(data + 12);
  const std::uint8_t color = data[14] == kUntouched ? 0 : data[14];
  if ((data[15] & 1) != 0) {
    for (int i = 0; i < 6; i += 2) {
      w[i] = static_cast<std::uint16_t>(w[i] % 320);
      w[i + 1] = static_cast<std::uint16_t>(w[i + 1] % 240);
    }
    page = (page & 1) != 0 ? 19200 : 0;
  }
  const Point a{Signed(w[0]), Signed(w[1])};
  const Point b{Signed(w[2]), Signed(w[3])};
  const Point c{Signed(w[4]), Signed(w[5])};

  std::uint8_t* memory = vga::memory();
  static std::vector<std::uint8_t> general(vga::kMemoryBytes);
  std::memset(general.data(), kUntouched, vga::kMemoryBytes);
  raster::fill_triangle_general(general.data(), std::int64_t{page} * 4, a.x, a.y, b.x, b.y, c.x,
                                c.y, color);
  std::memset(memory, kUntouched, vga::kMemoryBytes);
  x_triangle(w[0], w[1], w[2], w[3], w[4], w[5], color, page);
  if (std::memcmp(memory, general.data(), vga::kMemoryBytes) != 0) {
    std::int64_t at = 0;
    while (memory[at] == general[static_cast<std::size_t>(at)]) ++at;
    std::fprintf(stderr, "triangle: the general path leaves byte %lld at %d, the kit %d\n",
                 static_cast<long long>(at), general[static_cast<std::size_t>(at)], memory[at]);
    std::abort();
  }

  // Every byte outside the rows and columns the triangle can reach must be
  // as it was; every byte inside them must follow the rule.
  const std::int64_t base = std::int64_t{page} * 4;
  const bool flat = Cross(a, b, c) == 0;
  const std::int64_t top = std::min({a.y, b.y, c.y}) + 1;
  const std::int64_t bottom = std::max({a.y, b.y, c.y});
  const int left = std::max(0, std::min({a.x, b.x, c.x}));
  const int right = std::min(319, std::max({a.x, b.x, c.x}));
  // Row and column of byte 0 on the page, then stepped along.
  std::int64_t y = -((base + kRowBytes - 1) / kRowBytes);
  std::int64_t x = -base - y * kRowBytes;
  for (std::int64_t at = 0; at < kMemory; ++at) {
    bool filled = false;
    if (!flat && y >= top && y <= bottom && x >= left && x <= right) {
      filled = InClosedTriangle(a, b, c, {static_cast<int>(x), static_cast<int>(y)});
    }
    const int want = filled ? color : kUntouched;
    if (memory[at] != want) Fail(at, want, memory[at]);
    if (++x == kRowBytes) {
      x = 0;
      ++y;
    }
  }
  return 0;
}
