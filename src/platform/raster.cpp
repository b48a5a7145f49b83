// The kit's drawing on the linear view of video memory: spans are memsets,
// triangle edges are stepped exactly in integers (quotient and remainder).
#include "platform/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/vga.h"

namespace raster {
namespace {

constexpr std::int64_t kBytes = static_cast<std::int64_t>(vga::kMemoryBytes);

struct Point {
  int x;
  int y;
};

std::int64_t floor_div(std::int64_t num, std::int64_t den) {
  const std::int64_t q = num / den;
  return (num % den != 0 && (num < 0) != (den < 0)) ? q - 1 : q;
}

// x of the edge a..b (a.y < b.y) at one row after another: x = q + r / dy
// with 0 <= r < dy, so the exact floor and ceiling are always at hand.
struct Edge {
  std::int64_t q = 0;
  std::int64_t r = 0;
  std::int64_t step_q = 0;
  std::int64_t step_r = 0;
  std::int64_t dy = 1;

  Edge(Point a, Point b, std::int64_t row) : dy(b.y - a.y) {
    // Differences of 16-bit coordinates fit 32 bits, whose division is the
    // cheaper one; dy > 0, so only a negative dx rounds the other way.
    const std::int32_t dx = b.x - a.x;
    const std::int32_t dy32 = b.y - a.y;
    const std::int32_t whole_step = dx / dy32 - static_cast<std::int32_t>(dx % dy32 != 0 && dx < 0);
    step_q = whole_step;
    step_r = dx - whole_step * dy32;
    // Most edges start one row below a, where x is a.x plus one step.
    if (row == static_cast<std::int64_t>(a.y) + 1) {
      q = a.x + step_q;
      r = step_r;
      return;
    }
    const std::int64_t num = (row - a.y) * dx;
    const std::int64_t whole = floor_div(num, dy);
    q = a.x + whole;
    r = num - whole * dy;
  }
  // Without a branch: whether the remainder carries changes from row to row
  // as no predictor can follow.
  void next_row() {
    q += step_q;
    r += step_r;
    const std::int64_t carry = r >= dy ? 1 : 0;
    q += carry;
    r -= carry * dy;
  }
  std::int64_t floor_x() const { return q; }
  std::int64_t ceil_x() const { return q + (r != 0 ? 1 : 0); }
};

// Most spans of a detailed object are a few pixels: overlapping word stores
// fill them without a call, and memset takes the long ones.
[[gnu::always_inline]] inline void fill_bytes(std::uint8_t* at, std::size_t n, std::uint8_t color) {
  constexpr std::size_t kShortSpan = 16;
  if (n > kShortSpan) {
    std::memset(at, color, n);
    return;
  }
  const std::uint64_t pattern = 0x0101010101010101ULL * color;
  if (n >= 8) {
    std::memcpy(at, &pattern, 8);
    std::memcpy(at + n - 8, &pattern, 8);
  } else if (n >= 4) {
    const auto word = static_cast<std::uint32_t>(pattern);
    std::memcpy(at, &word, 4);
    std::memcpy(at + n - 4, &word, 4);
  } else {
    // 1 to 3 bytes: the first, the middle and the last cover them all.
    at[0] = color;
    at[n / 2] = color;
    at[n - 1] = color;
  }
}

// Rows first..last of one part of a triangle, between two edges, which are
// left at row last + 1. They are stepped in locals: a store into video
// memory could reach anything the references reach, and would make every
// step a load and a store.
void fill_rows(std::uint8_t* memory, std::int64_t base, std::int64_t first, std::int64_t last,
               Edge& left_edge, Edge& right_edge, std::uint8_t color) {
  Edge left = left_edge;
  Edge right = right_edge;
  for (std::int64_t y = first; y <= last; ++y) {
    const std::int64_t x_first = std::max<std::int64_t>(left.ceil_x(), 0);
    const std::int64_t x_last = std::min<std::int64_t>(right.floor_x(), kLastColumn);
    if (x_first <= x_last) {
      const std::int64_t row = base + y * kRowBytes;
      const std::int64_t from = std::max<std::int64_t>(row + x_first, 0);
      const std::int64_t to = std::min<std::int64_t>(row + x_last, kBytes - 1);
      if (from <= to) fill_bytes(memory + from, static_cast<std::size_t>(to - from + 1), color);
    }
    left.next_row();
    right.next_row();
  }
  left_edge = left;
  right_edge = right;
}

// The viewer hands the kit only triangles already cut to the screen, on a
// page wholly inside video memory. For those no row or column needs cutting
// and every edge starts one row below its top corner, so a lighter edge and
// row loop draw exactly the same pixels. Built with KAL_FILL_GENERAL_ONLY,
// every triangle takes the general path instead: the way to tell which of
// the two a difference comes from.
#ifndef KAL_FILL_GENERAL_ONLY
#define KAL_FILL_GENERAL_ONLY 0
#endif
constexpr bool kQuickPaths = KAL_FILL_GENERAL_ONLY == 0;

constexpr int kScreenRows = 240;
constexpr int kLastRow = kScreenRows - 1;

bool on_screen(Point p) {
  return static_cast<unsigned>(p.x) <= static_cast<unsigned>(kLastColumn) &&
         static_cast<unsigned>(p.y) <= static_cast<unsigned>(kLastRow);
}

// An edge of an on-screen triangle, from the row below its top corner a on:
// x is a.x + k dx / dy at the k-th row, and dy x = a.x dy + k dx lies in
// 0..319 dy, so its floor (and, with dy - 1 added, its ceiling) is that
// product times the reciprocal of dy, shifted (divide_by_height). The
// products are kept as one running sum: a row costs one addition, and the
// edge's set-up no division.
struct ScreenEdge {
  std::int64_t sum = 0;
  std::int64_t step = 0;

  ScreenEdge(Point a, Point b, bool ceiling) {
    const int dy = b.y - a.y;
    const int dx = b.x - a.x;
    const auto m = static_cast<std::int64_t>(kHeightReciprocals.of[dy]);
    const std::int64_t n = std::int64_t{a.x} * dy + dx + (ceiling ? dy - 1 : 0);
    sum = n * m;
    step = std::int64_t{dx} * m;
  }
  int x() const { return static_cast<int>(sum >> kReciprocalShift); }
  void next_row() { sum += step; }
};

// The bytes of a short span within the 16 from its start.
constexpr int kMaskedSpanMax = 16;
using Bytes16 = std::uint8_t __attribute__((vector_size(kMaskedSpanMax)));
struct SpanMasks {
  std::uint8_t of[kMaskedSpanMax + 1][kMaskedSpanMax];
};
constexpr SpanMasks make_span_masks() {
  SpanMasks m{};
  for (int n = 0; n <= kMaskedSpanMax; ++n) {
    for (int i = 0; i < kMaskedSpanMax; ++i) m.of[n][i] = i < n ? 0xFF : 0;
  }
  return m;
}
constexpr SpanMasks kSpanMasks = make_span_masks();

// A short span (0 to 16 bytes) is merged into the 16 bytes from its start,
// the same stores whatever its length, so its length costs no mispredicted
// branch; the bytes beyond it are written back as they were. The caller
// makes sure the 16 bytes lie inside video memory.
[[gnu::always_inline]] inline void fill_screen_span(std::uint8_t* at, int n, Bytes16 pattern) {
  if (n > kMaskedSpanMax) {
    std::memset(at, pattern[0], static_cast<std::size_t>(n));
    return;
  }
  Bytes16 old;
  std::memcpy(&old, at, sizeof old);
  Bytes16 mask;
  std::memcpy(&mask, kSpanMasks.of[n], sizeof mask);
  const Bytes16 merged = (old & ~mask) | (pattern & mask);
  std::memcpy(at, &merged, sizeof merged);
}

// Between the edges the left one is never right of the right one, so a row
// has at least no pixel (the left ceiling one past the right floor) and its
// length is never negative.
[[gnu::always_inline]] inline void fill_screen_rows(std::uint8_t* row, int rows,
                                                    ScreenEdge& left_edge, ScreenEdge& right_edge,
                                                    Bytes16 pattern) {
  ScreenEdge left = left_edge;
  ScreenEdge right = right_edge;
  for (int i = 0; i < rows; ++i) {
    const int first = left.x();
    fill_screen_span(row + first, right.x() - first + 1, pattern);
    row += kRowBytes;
    left.next_row();
    right.next_row();
  }
  left_edge = left;
  right_edge = right;
}

// a, b, c sorted by y, not collinear.
void fill_screen_triangle(std::uint8_t* page, Point a, Point b, Point c, bool middle_on_right,
                          std::uint8_t color) {
  Bytes16 pattern;
  std::memset(&pattern, color, sizeof pattern);
  // The left edge's pixels start at its ceiling, the right one's end at its
  // floor.
  ScreenEdge long_edge(a, c, middle_on_right);
  if (b.y > a.y) {
    ScreenEdge short_edge(a, b, !middle_on_right);
    fill_screen_rows(page + (a.y + 1) * kRowBytes, b.y - a.y,
                     middle_on_right ? long_edge : short_edge,
                     middle_on_right ? short_edge : long_edge, pattern);
  }
  if (c.y > b.y) {
    ScreenEdge short_edge(b, c, !middle_on_right);
    fill_screen_rows(page + (b.y + 1) * kRowBytes, c.y - b.y,
                     middle_on_right ? long_edge : short_edge,
                     middle_on_right ? short_edge : long_edge, pattern);
  }
}

// Sorted by y; false for collinear corners, which draw nothing.
bool sort_corners(Point& a, Point& b, Point& c, bool& middle_on_right) {
  if (b.y < a.y) std::swap(a, b);
  if (c.y < a.y) std::swap(a, c);
  if (c.y < b.y) std::swap(b, c);
  // Twice the signed area: zero for collinear vertices, and its sign says on
  // which side of the long edge a..c the middle vertex lies.
  const std::int64_t cross = static_cast<std::int64_t>(b.x - a.x) * (c.y - a.y) -
                             static_cast<std::int64_t>(b.y - a.y) * (c.x - a.x);
  middle_on_right = cross > 0;
  return cross != 0;
}

void fill_general(std::uint8_t* memory, std::int64_t base, Point a, Point b, Point c,
                  bool middle_on_right, std::uint8_t color) {
  // Only rows that reach into video memory are worth stepping through.
  const std::int64_t mem_first = -floor_div(base + kLastColumn, kRowBytes);
  const std::int64_t mem_last = floor_div(kBytes - 1 - base, kRowBytes);

  const std::int64_t upper_first = std::max<std::int64_t>(a.y + 1, mem_first);
  const std::int64_t upper_last = std::min<std::int64_t>(b.y, mem_last);
  const std::int64_t lower_first = std::max<std::int64_t>(b.y + 1, mem_first);
  const std::int64_t lower_last = std::min<std::int64_t>(c.y, mem_last);
  const bool upper = upper_first <= upper_last;
  const bool lower = lower_first <= lower_last;
  if (!upper && !lower) return;

  // The long edge runs through both parts: stepped on from the upper part
  // when that ended right above the lower one.
  Edge long_edge(a, c, upper ? upper_first : lower_first);
  if (upper) {
    Edge short_edge(a, b, upper_first);
    if (middle_on_right) {
      fill_rows(memory, base, upper_first, upper_last, long_edge, short_edge, color);
    } else {
      fill_rows(memory, base, upper_first, upper_last, short_edge, long_edge, color);
    }
  }
  if (lower) {
    if (upper && upper_last + 1 != lower_first) long_edge = Edge(a, c, lower_first);
    Edge short_edge(b, c, lower_first);
    if (middle_on_right) {
      fill_rows(memory, base, lower_first, lower_last, long_edge, short_edge, color);
    } else {
      fill_rows(memory, base, lower_first, lower_last, short_edge, long_edge, color);
    }
  }
}

}  // namespace

void put_pixel(std::uint8_t* memory, std::int64_t base, std::int64_t x, std::int64_t y,
               std::uint8_t color) {
  const std::int64_t at = base + y * kRowBytes + x;
  if (at >= 0 && at < kBytes) memory[at] = color;
}

void fill_span(std::uint8_t* memory, std::int64_t base, std::int64_t y, std::int64_t x_first,
               std::int64_t x_last, std::uint8_t color) {
  const std::int64_t row = base + y * kRowBytes;
  const std::int64_t from = std::max<std::int64_t>(row + x_first, 0);
  const std::int64_t to = std::min<std::int64_t>(row + x_last, kBytes - 1);
  if (from <= to) std::memset(memory + from, color, static_cast<std::size_t>(to - from + 1));
}

void draw_line(std::uint8_t* memory, std::int64_t base, int x1, int y1, int x2, int y2,
               std::uint8_t color) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1;
  int y = y1;
  for (;;) {
    put_pixel(memory, base, x, y, color);
    if (x == x2 && y == y2) break;
    const int twice = 2 * err;
    if (twice >= dy) {
      err += dy;
      x += sx;
    }
    if (twice <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void fill_triangle(std::uint8_t* memory, std::int64_t base, int x0, int y0, int x1, int y1, int x2,
                   int y2, std::uint8_t color) {
  Point a{x0, y0};
  Point b{x1, y1};
  Point c{x2, y2};
  bool middle_on_right = false;
  if (!sort_corners(a, b, c, middle_on_right)) return;
  // The short spans' 16 bytes may reach past the page's last pixel.
  if (kQuickPaths && base >= 0 && base + kScreenRows * kRowBytes + kMaskedSpanMax <= kBytes &&
      on_screen(a) && on_screen(b) && on_screen(c)) {
    fill_screen_triangle(memory + base, a, b, c, middle_on_right, color);
    return;
  }
  fill_general(memory, base, a, b, c, middle_on_right, color);
}

void fill_triangle_general(std::uint8_t* memory, std::int64_t base, int x0, int y0, int x1, int y1,
                           int x2, int y2, std::uint8_t color) {
  Point a{x0, y0};
  Point b{x1, y1};
  Point c{x2, y2};
  bool middle_on_right = false;
  if (!sort_corners(a, b, c, middle_on_right)) return;
  fill_general(memory, base, a, b, c, middle_on_right, color);
}

}  // namespace raster
