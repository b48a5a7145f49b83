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
void fill_rows(std::int64_t base, std::int64_t first, std::int64_t last, Edge& left_edge,
               Edge& right_edge, std::uint8_t color) {
  std::uint8_t* const memory = vga::memory();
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
// row loop in 32 bits draw exactly the same pixels.
constexpr int kScreenRows = 240;
constexpr int kLastRow = kScreenRows - 1;

bool on_screen(Point p) { return p.x >= 0 && p.x <= kLastColumn && p.y >= 0 && p.y <= kLastRow; }

struct ScreenEdge {
  int q = 0;
  int r = 0;
  int step_q = 0;
  int step_r = 0;
  int dy = 1;

  // At row a.y + 1.
  ScreenEdge(Point a, Point b) : dy(b.y - a.y) {
    const int dx = b.x - a.x;
    step_q = dx / dy - static_cast<int>(dx % dy != 0 && dx < 0);
    step_r = dx - step_q * dy;
    q = a.x + step_q;
    r = step_r;
  }
  void next_row() {
    q += step_q;
    r += step_r;
    const int carry = r >= dy ? 1 : 0;
    q += carry;
    r -= carry * dy;
  }
};

// The bytes of a short span within the two words from its start: the low
// word's mask for min(n, 8) bytes, the high word's for the rest.
constexpr int kMaskedSpanMax = 16;
struct SpanMasks {
  std::uint64_t low[kMaskedSpanMax + 1];
  std::uint64_t high[kMaskedSpanMax + 1];
};
constexpr std::uint64_t bytes_mask(int bytes) {
  return bytes >= 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1;
}
constexpr SpanMasks make_span_masks() {
  SpanMasks m{};
  for (int n = 0; n <= kMaskedSpanMax; ++n) {
    m.low[n] = bytes_mask(std::min(n, 8));
    m.high[n] = bytes_mask(std::max(n - 8, 0));
  }
  return m;
}
constexpr SpanMasks kSpanMasks = make_span_masks();

// A short span is merged into the two words from its start, the same stores
// whatever its length, so its length costs no mispredicted branch; the bytes
// beyond it are written back as they were. The caller makes sure the words
// lie inside video memory.
[[gnu::always_inline]] inline void fill_screen_span(std::uint8_t* at, int n, std::uint8_t color) {
  if (n > kMaskedSpanMax) {
    std::memset(at, color, static_cast<std::size_t>(n));
    return;
  }
  const std::uint64_t pattern = 0x0101010101010101ULL * color;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, at, 8);
  std::memcpy(&high, at + 8, 8);
  low = (low & ~kSpanMasks.low[n]) | (pattern & kSpanMasks.low[n]);
  high = (high & ~kSpanMasks.high[n]) | (pattern & kSpanMasks.high[n]);
  std::memcpy(at, &low, 8);
  std::memcpy(at + 8, &high, 8);
}

[[gnu::always_inline]] inline void fill_screen_rows(std::uint8_t* row, int rows,
                                                    ScreenEdge& left_edge, ScreenEdge& right_edge,
                                                    std::uint8_t color) {
  ScreenEdge left = left_edge;
  ScreenEdge right = right_edge;
  for (int i = 0; i < rows; ++i) {
    const int first = left.q + (left.r != 0 ? 1 : 0);
    const int last = right.q;
    if (first <= last) fill_screen_span(row + first, last - first + 1, color);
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
  ScreenEdge long_edge(a, c);
  if (b.y > a.y) {
    ScreenEdge short_edge(a, b);
    fill_screen_rows(page + (a.y + 1) * kRowBytes, b.y - a.y,
                     middle_on_right ? long_edge : short_edge,
                     middle_on_right ? short_edge : long_edge, color);
  }
  if (c.y > b.y) {
    ScreenEdge short_edge(b, c);
    fill_screen_rows(page + (b.y + 1) * kRowBytes, c.y - b.y,
                     middle_on_right ? long_edge : short_edge,
                     middle_on_right ? short_edge : long_edge, color);
  }
}

}  // namespace

void put_pixel(std::int64_t base, std::int64_t x, std::int64_t y, std::uint8_t color) {
  const std::int64_t at = base + y * kRowBytes + x;
  if (at >= 0 && at < kBytes) vga::memory()[at] = color;
}

void fill_span(std::int64_t base, std::int64_t y, std::int64_t x_first, std::int64_t x_last,
               std::uint8_t color) {
  const std::int64_t row = base + y * kRowBytes;
  const std::int64_t from = std::max<std::int64_t>(row + x_first, 0);
  const std::int64_t to = std::min<std::int64_t>(row + x_last, kBytes - 1);
  if (from <= to) std::memset(vga::memory() + from, color, static_cast<std::size_t>(to - from + 1));
}

void draw_line(std::int64_t base, int x1, int y1, int x2, int y2, std::uint8_t color) {
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1;
  int y = y1;
  for (;;) {
    put_pixel(base, x, y, color);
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

void fill_triangle(std::int64_t base, int x0, int y0, int x1, int y1, int x2, int y2,
                   std::uint8_t color) {
  Point a{x0, y0};
  Point b{x1, y1};
  Point c{x2, y2};
  if (b.y < a.y) std::swap(a, b);
  if (c.y < a.y) std::swap(a, c);
  if (c.y < b.y) std::swap(b, c);
  // Twice the signed area: zero for collinear vertices, and its sign says on
  // which side of the long edge a..c the middle vertex lies.
  const std::int64_t cross = static_cast<std::int64_t>(b.x - a.x) * (c.y - a.y) -
                             static_cast<std::int64_t>(b.y - a.y) * (c.x - a.x);
  if (cross == 0) return;
  const bool middle_on_right = cross > 0;

  // The short spans' two words may reach past the page's last pixel.
  if (base >= 0 && base + kScreenRows * kRowBytes + kMaskedSpanMax <= kBytes && on_screen(a) &&
      on_screen(b) && on_screen(c)) {
    fill_screen_triangle(vga::memory() + base, a, b, c, middle_on_right, color);
    return;
  }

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
      fill_rows(base, upper_first, upper_last, long_edge, short_edge, color);
    } else {
      fill_rows(base, upper_first, upper_last, short_edge, long_edge, color);
    }
  }
  if (lower) {
    if (upper && upper_last + 1 != lower_first) long_edge = Edge(a, c, lower_first);
    Edge short_edge(b, c, lower_first);
    if (middle_on_right) {
      fill_rows(base, lower_first, lower_last, long_edge, short_edge, color);
    } else {
      fill_rows(base, lower_first, lower_last, short_edge, long_edge, color);
    }
  }
}

}  // namespace raster
