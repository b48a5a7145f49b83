// Pixel, span, line and triangle drawing into video memory (the linear
// view of vga.h, as `memory`). Coordinates are relative to a page that
// starts at byte `base` of it. Rows may run past the page into the next
// one, as on the VGA, but a pixel that falls outside video memory is dropped.
#pragma once

#include <cstdint>

namespace raster {

inline constexpr int kRowBytes = 320;  // of the linear view: 4 planes of 80 bytes
inline constexpr int kLastColumn = 319;

void put_pixel(std::uint8_t* memory, std::int64_t base, std::int64_t x, std::int64_t y,
               std::uint8_t color);

// Columns x_first..x_last (inclusive) of row y, straight through memory, so
// a span wider than a row carries on in the next row.
void fill_span(std::uint8_t* memory, std::int64_t base, std::int64_t y, std::int64_t x_first,
               std::int64_t x_last, std::uint8_t color);

// Both end points drawn.
void draw_line(std::uint8_t* memory, std::int64_t base, int x1, int y1, int x2, int y2,
               std::uint8_t color);

// Fills the pixels of the closed triangle whose row lies strictly below the
// top vertex's row, clipped to columns 0..319. Pixel (x, y) is the point
// (x, y) itself, so a pixel on an edge belongs to both triangles sharing
// that edge and a fan has no gaps. Collinear vertices draw nothing.
void fill_triangle(std::uint8_t* memory, std::int64_t base, int x0, int y0, int x1, int y1, int x2,
                   int y2, std::uint8_t color);

// The same pixels, always by the general path, which cuts every row to the
// columns and to video memory: what the quicker paths for triangles on the
// screen are held to, byte for byte, by the tests and the fuzzer.
void fill_triangle_general(std::uint8_t* memory, std::int64_t base, int x0, int y0, int x1, int y1,
                           int x2, int y2, std::uint8_t color);

// The triangles on the screen divide without dividing: for a height d of
// 1..240 rows and any n in 0 .. 320 d - 1 (a column times a height, plus
// less than one height), floor(n / d) is n times ceil(2^32 / d), shifted
// right by 32. A test checks every such n and d.
inline constexpr int kMaxExactHeight = 240;
inline constexpr int kReciprocalShift = 32;
struct HeightReciprocals {
  std::uint64_t of[kMaxExactHeight + 1];
};
constexpr HeightReciprocals make_height_reciprocals() {
  HeightReciprocals r{};
  for (int d = 1; d <= kMaxExactHeight; ++d) {
    r.of[d] = ((std::uint64_t{1} << kReciprocalShift) + static_cast<std::uint64_t>(d) - 1) /
              static_cast<std::uint64_t>(d);
  }
  return r;
}
inline constexpr HeightReciprocals kHeightReciprocals = make_height_reciprocals();

constexpr int divide_by_height(int n, int d) {
  return static_cast<int>((static_cast<std::uint64_t>(n) * kHeightReciprocals.of[d]) >>
                          kReciprocalShift);
}

}  // namespace raster
