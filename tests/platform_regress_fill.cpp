// The triangle fill's quick paths against the rule they must not bend: spans
// of every short length end exactly at their ends, and triangles over the
// whole 16-bit range (edges that start above video memory, rows cut off at
// its end, products beyond 32 bits) fill exactly the closed triangle less
// its top row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/pc/modex.h"
#include "platform/vga.h"
#include "support/fill_rule.h"

using kaltest::Cross;
using kaltest::InClosedTriangle;
using kaltest::Point;

namespace {

constexpr std::uint8_t kColor = 0x5A;
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int64_t kRowBytes = 320;
constexpr std::int64_t kMemory = static_cast<std::int64_t>(vga::kMemoryBytes);

std::uint16_t Word(int v) { return static_cast<std::uint16_t>(v); }

void Draw(Point a, Point b, Point c, std::uint16_t page) {
  x_triangle(Word(a.x), Word(a.y), Word(b.x), Word(b.y), Word(c.x), Word(c.y), kColor, page);
}

// Video memory after the triangle, by the rule, visiting only the rows that
// reach into memory so that triangles thousands of rows tall stay cheap.
std::vector<std::uint8_t> Expected(Point a, Point b, Point c, std::uint16_t page) {
  std::vector<std::uint8_t> m(vga::kMemoryBytes, kUntouched);
  if (Cross(a, b, c) == 0) return m;
  const std::int64_t base = std::int64_t{page} * 4;
  const std::int64_t first_row = -(base + 319) / kRowBytes;
  const std::int64_t last_row = (kMemory - 1 - base) / kRowBytes;
  const std::int64_t top = std::max<std::int64_t>(std::min({a.y, b.y, c.y}) + 1, first_row);
  const std::int64_t bottom = std::min<std::int64_t>(std::max({a.y, b.y, c.y}), last_row);
  for (std::int64_t y = top; y <= bottom; ++y) {
    for (int x = 0; x <= 319; ++x) {
      const std::int64_t at = base + y * kRowBytes + x;
      if (at < 0 || at >= kMemory) continue;
      if (InClosedTriangle(a, b, c, {x, static_cast<int>(y)}))
        m[static_cast<std::size_t>(at)] = kColor;
    }
  }
  return m;
}

class FillRegress : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(vga::memory(), kUntouched, vga::kMemoryBytes); }
  static bool MemoryIs(const std::vector<std::uint8_t>& expected) {
    return std::equal(expected.begin(), expected.end(), vga::memory());
  }
};

// Row y of this triangle is one span from column 100 to 100 + (y - 10): every
// length from 2 to 51, each with an untouched byte on either side.
TEST_F(FillRegress, SpansOfEveryShortLengthEndAtTheirEnds) {
  Draw({100, 10}, {100, 60}, {150, 60}, 0);
  const std::uint8_t* m = vga::memory();
  for (int y = 11; y <= 60; ++y) {
    const int last = 100 + (y - 10);
    SCOPED_TRACE(y);
    EXPECT_EQ(m[y * 320 + 99], kUntouched);
    for (int x = 100; x <= last; ++x) ASSERT_EQ(m[y * 320 + x], kColor) << x;
    EXPECT_EQ(m[y * 320 + last + 1], kUntouched);
  }
}

TEST_F(FillRegress, TrianglesThatLeaveVideoMemory) {
  struct Case {
    const char* what;
    Point a, b, c;
    std::uint16_t page;
  };
  const Case cases[] = {
      // Both edges of the upper part start at row 0, not below the top
      // vertex; the long one then carries on into the lower part.
      {"top above memory, middle inside", {0, -50}, {300, 30}, {100, 100}, 0},
      {"middle above memory too", {10, -900}, {310, -5}, {150, 120}, 0},
      // The upper part ends at the end of memory; nothing below is drawn.
      {"cut off at the end of memory", {0, 0}, {319, 200}, {160, 239}, 65000},
      {"from the top of the word range to the bottom", {-32768, -32768}, {32767, 0}, {0, 32767}, 0},
      {"a sliver across the whole range", {160, -32768}, {161, 32767}, {159, 100}, 19200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(vga::memory(), kUntouched, vga::kMemoryBytes);
    Draw(c.a, c.b, c.c, c.page);
    EXPECT_TRUE(MemoryIs(Expected(c.a, c.b, c.c, c.page)));
  }
}

// Triangles on the screen's edges or a pixel beyond them, on pages that end
// well inside video memory, within a word of its end, at it, or a row past.
TEST_F(FillRegress, OnTheScreenOrJustOffIt) {
  struct Triangle {
    Point a, b, c;
  };
  const Triangle triangles[] = {
      {{0, 0}, {319, 0}, {0, 239}},
      {{319, 239}, {0, 239}, {319, 0}},
      {{-1, 10}, {100, 0}, {50, 239}},
      {{320, 10}, {200, 0}, {250, 239}},
      {{10, -1}, {300, 5}, {150, 80}},
      {{10, 240}, {300, 200}, {150, 100}},
      // Short spans in the last columns of the last row.
      {{310, 230}, {319, 239}, {312, 239}},
  };
  // 46336 * 4 + 240 * 320 is the size of video memory; a page up to 46332
  // leaves 16 bytes after its last pixel.
  const std::uint16_t pages[] = {0, 19200, 46332, 46333, 46336, 46337};
  for (const std::uint16_t page : pages) {
    for (const Triangle& t : triangles) {
      SCOPED_TRACE(testing::Message() << "page " << page << ": " << t.a.x << "," << t.a.y << " "
                                      << t.b.x << "," << t.b.y << " " << t.c.x << "," << t.c.y);
      std::memset(vga::memory(), kUntouched, vga::kMemoryBytes);
      Draw(t.a, t.b, t.c, page);
      EXPECT_TRUE(MemoryIs(Expected(t.a, t.b, t.c, page)));
    }
  }
}

TEST_F(FillRegress, RandomTrianglesOverTheWholeWordRange) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::uniform_int_distribution<int> near_x(-40, 360);
  std::uniform_int_distribution<int> near_y(-300, 1100);
  const std::uint16_t pages[] = {0, 19200, 65535};
  for (int n = 0; n < 60; ++n) {
    // Thirds: anywhere in the word range, near the pages, and one corner far.
    Point v[3];
    for (Point& p : v) p = {near_x(rng), near_y(rng)};
    if (n % 3 == 0) {
      for (Point& p : v) p = {any(rng), any(rng)};
    } else if (n % 3 == 1) {
      v[n % 2] = {any(rng), any(rng)};
    }
    const std::uint16_t page = pages[n % 3];
    std::memset(vga::memory(), kUntouched, vga::kMemoryBytes);
    Draw(v[0], v[1], v[2], page);
    ASSERT_TRUE(MemoryIs(Expected(v[0], v[1], v[2], page)))
        << n << ": " << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y << " " << v[2].x
        << "," << v[2].y << " page " << page;
  }
}

}  // namespace
