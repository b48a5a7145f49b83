// Pixel, span, line and triangle drawing into the emulated video memory.
// Coordinates are relative to a page that starts at byte `base` of the
// linear view (vga.h). Rows may run past the page into the next one, as on
// the VGA, but a pixel that falls outside video memory is dropped.
#pragma once

#include <cstdint>

namespace raster {

inline constexpr int kRowBytes = 320;  // of the linear view: 4 planes of 80 bytes
inline constexpr int kLastColumn = 319;

void put_pixel(std::int64_t base, std::int64_t x, std::int64_t y, std::uint8_t color);

// Columns x_first..x_last (inclusive) of row y, straight through memory, so
// a span wider than a row carries on in the next row.
void fill_span(std::int64_t base, std::int64_t y, std::int64_t x_first, std::int64_t x_last,
               std::uint8_t color);

// Both end points drawn.
void draw_line(std::int64_t base, int x1, int y1, int x2, int y2, std::uint8_t color);

// Fills the pixels of the closed triangle whose row lies strictly below the
// top vertex's row, clipped to columns 0..319. Pixel (x, y) is the point
// (x, y) itself, so a pixel on an edge belongs to both triangles sharing
// that edge and a fan has no gaps. Collinear vertices draw nothing.
void fill_triangle(std::int64_t base, int x0, int y0, int x1, int y1, int x2, int y2,
                   std::uint8_t color);

}  // namespace raster
