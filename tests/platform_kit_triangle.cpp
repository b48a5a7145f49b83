// x_triangle against its rules: the closed triangle without its top row,
// clipped to columns 0..319, the same whatever the vertex order, nothing for
// collinear vertices, and fans of convex polygons without holes. Its quick
// paths must not bend the rule: spans of every short length, triangles on the
// screen's edges and pages near the end of video memory, and triangles over
// the whole 16-bit range (edges that start above video memory, rows cut off
// at its end, products beyond 32 bits) are checked byte for byte too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/pc/modex.h"
#include "platform/raster.h"
#include "platform/vga.h"
#include "support/fill_rule.h"

using kaltest::Cross;
using kaltest::InClosedTriangle;
using kaltest::Point;

namespace {

constexpr std::uint16_t kPage1 = 19200;
constexpr std::uint8_t kColor = 0x5A;
// What video memory holds before each triangle: a stray write of any colour
// but this one shows.
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::int64_t kRowBytes = 320;
constexpr std::int64_t kMemory = static_cast<std::int64_t>(vga::kMemoryBytes);

using Memory = std::vector<std::uint8_t>;

Memory Snapshot() { return Memory(vga::memory(), vga::memory() + vga::kMemoryBytes); }

void Untouch() { std::memset(vga::memory(), kUntouched, vga::kMemoryBytes); }

// Signed coordinates reach the kit as the 16-bit words the caller's int16
// values would be.
std::uint16_t Word(int v) { return static_cast<std::uint16_t>(v); }

void Draw(Point a, Point b, Point c, std::uint16_t page = 0) {
  x_triangle(Word(a.x), Word(a.y), Word(b.x), Word(b.y), Word(c.x), Word(c.y), kColor, page);
}

// The memory a triangle must leave behind, pixel by pixel from the rule,
// visiting only the rows that reach into memory so that triangles thousands
// of rows tall stay cheap.
Memory Expected(Point a, Point b, Point c, std::uint16_t page = 0) {
  Memory m(vga::kMemoryBytes, kUntouched);
  if (Cross(a, b, c) == 0) return m;
  const std::int64_t base = std::int64_t{page} * 4;
  const std::int64_t first_row = -(base + 319) / kRowBytes;
  const std::int64_t last_row = (kMemory - 1 - base) / kRowBytes;
  const std::int64_t top = std::max<std::int64_t>(std::min({a.y, b.y, c.y}) + 1, first_row);
  const std::int64_t bottom = std::min<std::int64_t>(std::max({a.y, b.y, c.y}), last_row);
  const int left = std::max(0, std::min({a.x, b.x, c.x}));
  const int right = std::min(319, std::max({a.x, b.x, c.x}));
  for (std::int64_t y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const std::int64_t at = base + y * kRowBytes + x;
      if (at < 0 || at >= kMemory) continue;
      if (InClosedTriangle(a, b, c, {x, static_cast<int>(y)}))
        m[static_cast<std::size_t>(at)] = kColor;
    }
  }
  return m;
}

class Triangle : public ::testing::Test {
 protected:
  void SetUp() override { Untouch(); }
};

struct Span {
  int y;
  int first;
  int last;
};

struct SpanCase {
  const char* name;
  Point a, b, c;
  std::vector<Span> spans;
};

std::vector<Span> SpansOfEveryShortLength() {
  std::vector<Span> spans;
  for (int y = 11; y <= 60; ++y) spans.push_back({y, 100, 100 + (y - 10)});
  return spans;
}

// Worked by hand: the top row stays empty, both edges are inclusive.
TEST_F(Triangle, FillsExactlyTheseSpans) {
  const SpanCase cases[] = {
      {"right_angle",
       {10, 10},
       {14, 10},
       {10, 14},
       {{11, 10, 13}, {12, 10, 12}, {13, 10, 11}, {14, 10, 10}}},
      {"apex_up",
       {20, 10},
       {16, 14},
       {24, 14},
       {{11, 19, 21}, {12, 18, 22}, {13, 17, 23}, {14, 16, 24}}},
      {"apex_down",
       {16, 30},
       {24, 30},
       {20, 34},
       {{31, 17, 23}, {32, 18, 22}, {33, 19, 21}, {34, 20, 20}}},
      // Edges at half columns: only whole pixels inside are filled.
      {"half_steps_right", {0, 0}, {0, 4}, {2, 4}, {{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 2}}},
      {"half_steps_left", {2, 0}, {0, 4}, {2, 4}, {{1, 2, 2}, {2, 1, 2}, {3, 1, 2}, {4, 0, 2}}},
      {"smallest", {5, 5}, {6, 5}, {5, 6}, {{6, 5, 5}}},
      // Row y is one span from column 100 to 100 + (y - 10): every length
      // from 2 to 51.
      {"every_short_length", {100, 10}, {100, 60}, {150, 60}, SpansOfEveryShortLength()},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Untouch();
    Draw(c.a, c.b, c.c);
    Memory expected(vga::kMemoryBytes, kUntouched);
    for (const Span& s : c.spans) {
      for (int x = s.first; x <= s.last; ++x)
        expected[static_cast<std::size_t>(s.y * 320 + x)] = kColor;
    }
    EXPECT_TRUE(Snapshot() == expected);
    EXPECT_TRUE(Expected(c.a, c.b, c.c) == expected) << "the rule's oracle disagrees";
  }
}

TEST_F(Triangle, CollinearVerticesDrawNothing) {
  const std::array<Point, 3> cases[] = {
      {{{5, 5}, {10, 10}, {15, 15}}},     {{{0, 7}, {100, 7}, {50, 7}}},
      {{{3, 0}, {3, 50}, {3, 100}}},      {{{9, 9}, {9, 9}, {9, 9}}},
      {{{0, 0}, {319, 239}, {319, 239}}},
  };
  for (const auto& t : cases) {
    Draw(t[0], t[1], t[2]);
  }
  EXPECT_TRUE(Snapshot() == Memory(vga::kMemoryBytes, kUntouched));
}

TEST_F(Triangle, ClipsToColumnsZeroTo319WithoutWrappingIntoOtherRows) {
  const std::array<Point, 3> cases[] = {
      {{{300, 10}, {400, 10}, {300, 40}}},
      {{{-10, 50}, {10, 50}, {-10, 80}}},       // 65526 as a word
      {{{-2000, 100}, {2000, 101}, {0, 180}}},  // far beyond both sides
      {{{-5, 0}, {330, 120}, {-5, 239}}},
  };
  for (const auto& t : cases) {
    Untouch();
    Draw(t[0], t[1], t[2]);
    EXPECT_TRUE(Snapshot() == Expected(t[0], t[1], t[2]))
        << t[0].x << "," << t[0].y << " " << t[1].x << "," << t[1].y << " " << t[2].x << ","
        << t[2].y;
  }
}

TEST_F(Triangle, MatchesTheRuleWhateverTheVertexOrder) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> x(-40, 360);
  std::uniform_int_distribution<int> y(0, 239);
  for (int n = 0; n < 150; ++n) {
    std::array<Point, 3> v = {{{x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}}};
    // Small ones too, where rounding at the edges matters most.
    if (n % 3 == 0) {
      v[1] = {v[0].x + (x(rng) % 7), v[0].y + (y(rng) % 5)};
      v[2] = {v[0].x + (x(rng) % 7), v[0].y + (y(rng) % 5)};
    }
    const Memory expected = Expected(v[0], v[1], v[2]);
    std::array<int, 3> order = {0, 1, 2};
    do {
      Untouch();
      Draw(v[static_cast<std::size_t>(order[0])], v[static_cast<std::size_t>(order[1])],
           v[static_cast<std::size_t>(order[2])]);
      ASSERT_TRUE(Snapshot() == expected)
          << "triangle " << n << ": " << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y
          << " " << v[2].x << "," << v[2].y << " order " << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST_F(Triangle, DrawsOnThePageItIsGiven) {
  const Point a{0, 0}, b{319, 0}, c{0, 239};
  Draw(a, b, c, kPage1);
  EXPECT_TRUE(Snapshot() == Expected(a, b, c, kPage1));
  EXPECT_EQ(vga::memory()[19200 * 4 + 239 * 320], kColor);
  EXPECT_EQ(vga::memory()[239 * 320], kUntouched);
}

// Rows outside video memory are dropped (AddressSanitizer reports any write
// beyond it); the rest of the triangle is filled as on the screen.
TEST_F(Triangle, RowsOutsideVideoMemoryAreDropped) {
  struct Case {
    const char* what;
    Point a, b, c;
    std::uint16_t page;
  };
  const Case cases[] = {
      // Pages near the end of the 16-bit offsets put most rows past memory.
      {"page 65535", {0, 0}, {319, 0}, {160, 239}, 65535},
      {"page 65000", {0, 0}, {319, 0}, {160, 239}, 65000},
      {"page 60000", {0, 0}, {319, 0}, {160, 239}, 60000},
      {"rows far above the page", {0, -30000}, {319, -29990}, {100, 20}, 0},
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
    Untouch();
    Draw(c.a, c.b, c.c, c.page);
    EXPECT_TRUE(Snapshot() == Expected(c.a, c.b, c.c, c.page));
  }
}

// Triangles on the screen's edges or a pixel beyond them, on pages that end
// well inside video memory, within a word of its end, at it, or a row past.
TEST_F(Triangle, OnTheScreenOrJustOffIt) {
  const std::array<Point, 3> triangles[] = {
      {{{0, 0}, {319, 0}, {0, 239}}},
      {{{319, 239}, {0, 239}, {319, 0}}},
      {{{-1, 10}, {100, 0}, {50, 239}}},
      {{{320, 10}, {200, 0}, {250, 239}}},
      {{{10, -1}, {300, 5}, {150, 80}}},
      {{{10, 240}, {300, 200}, {150, 100}}},
      // Short spans in the last columns of the last row.
      {{{310, 230}, {319, 239}, {312, 239}}},
  };
  // 46336 * 4 + 240 * 320 is the size of video memory; a page up to 46332
  // leaves 16 bytes after its last pixel.
  const std::uint16_t pages[] = {0, 19200, 46332, 46333, 46336, 46337};
  for (const std::uint16_t page : pages) {
    for (const auto& t : triangles) {
      SCOPED_TRACE(testing::Message() << "page " << page << ": " << t[0].x << "," << t[0].y << " "
                                      << t[1].x << "," << t[1].y << " " << t[2].x << "," << t[2].y);
      Untouch();
      Draw(t[0], t[1], t[2], page);
      EXPECT_TRUE(Snapshot() == Expected(t[0], t[1], t[2], page));
    }
  }
}

TEST_F(Triangle, RandomTrianglesOverTheWholeWordRange) {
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
    Untouch();
    Draw(v[0], v[1], v[2], page);
    ASSERT_TRUE(Snapshot() == Expected(v[0], v[1], v[2], page))
        << n << ": " << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y << " " << v[2].x
        << "," << v[2].y << " page " << page;
  }
}

// The on-screen path divides by multiplying: exact for every height of the
// screen and every numerator it can meet (a column times the height, plus
// less than one height).
TEST(TriangleSetUp, ReciprocalsDivideExactlyForEveryHeightAndWidth) {
  for (int d = 1; d <= raster::kMaxExactHeight; ++d) {
    for (int n = 0; n < 320 * d; ++n) {
      if (raster::divide_by_height(n, d) != n / d) {
        FAIL() << n << " / " << d << " gives " << raster::divide_by_height(n, d);
      }
    }
  }
}

// Triangles on the screen take a quicker path than the general one, which
// cuts every row: byte for byte the same, over all of video memory, on pages
// that leave room after them and in every shape that path has a case for
// (short spans of each length, long ones, flat tops and bottoms, full height).
TEST_F(Triangle, QuickPathsDrawWhatTheGeneralPathDraws) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> x(0, 319);
  std::uniform_int_distribution<int> y(0, 239);
  std::uniform_int_distribution<int> near(-12, 12);
  const std::uint16_t pages[] = {0, 19200, 46332};
  Memory general(vga::kMemoryBytes);
  for (int n = 0; n < 400; ++n) {
    std::array<Point, 3> v = {{{x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}}};
    if (n % 4 != 0) {
      // Mostly small, as a detailed object's are.
      for (std::size_t k = 1; k < 3; ++k) {
        v[k] = {std::clamp(v[0].x + near(rng), 0, 319), std::clamp(v[0].y + near(rng), 0, 239)};
      }
    }
    if (n % 10 == 1) v[1].y = v[0].y;  // a flat top or bottom
    if (n % 10 == 2) v = {{{v[0].x, 0}, {v[1].x, 239}, v[2]}};
    const std::uint16_t page = pages[static_cast<std::size_t>(n) % 3];
    const auto color = static_cast<std::uint8_t>(n % 255 + 1);
    Untouch();
    raster::fill_triangle_general(vga::memory(), std::int64_t{page} * 4, v[0].x, v[0].y, v[1].x,
                                  v[1].y, v[2].x, v[2].y, color);
    std::memcpy(general.data(), vga::memory(), vga::kMemoryBytes);
    Untouch();
    x_triangle(Word(v[0].x), Word(v[0].y), Word(v[1].x), Word(v[1].y), Word(v[2].x), Word(v[2].y),
               color, page);
    ASSERT_TRUE(Snapshot() == general)
        << n << ": " << v[0].x << "," << v[0].y << " " << v[1].x << "," << v[1].y << " " << v[2].x
        << "," << v[2].y << " page " << page;
  }
}

std::vector<Point> ConvexHull(std::vector<Point> p) {
  std::sort(p.begin(), p.end(),
            [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  p.erase(
      std::unique(p.begin(), p.end(), [](Point a, Point b) { return a.x == b.x && a.y == b.y; }),
      p.end());
  if (p.size() < 3) return p;
  std::vector<Point> hull(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
    hull[k++] = p[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

bool InClosedConvex(const std::vector<Point>& poly, Point p) {
  bool negative = false;
  bool positive = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const std::int64_t d = Cross(poly[i], poly[(i + 1) % poly.size()], p);
    negative = negative || d < 0;
    positive = positive || d > 0;
  }
  return !(negative && positive);
}

// A fan shares each inner edge between two triangles; no pixel of the
// polygon may fall between them. Only the polygon's top row is left open.
void ExpectFanWithoutHoles(const std::vector<Point>& poly) {
  Untouch();
  for (std::size_t j = 0; j + 2 < poly.size(); ++j) Draw(poly[0], poly[j + 1], poly[j + 2]);
  int top = poly[0].y;
  for (const Point& p : poly) top = std::min(top, p.y);
  const std::uint8_t* m = vga::memory();
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = InClosedConvex(poly, {x, y});
      const bool filled = m[y * 320 + x] == kColor;
      if (inside && y > top) {
        ASSERT_TRUE(filled) << "hole at " << x << "," << y;
      } else if (!inside) {
        ASSERT_FALSE(filled) << "outside at " << x << "," << y;
      }
    }
  }
}

TEST_F(Triangle, FanOfConvexPolygonLeavesNoHole) {
  ExpectFanWithoutHoles({{100, 50}, {200, 60}, {220, 150}, {150, 200}, {90, 140}});
  ExpectFanWithoutHoles({{0, 0}, {319, 0}, {319, 239}, {0, 239}});
  ExpectFanWithoutHoles({{160, 0}, {319, 120}, {160, 239}, {0, 120}});

  std::mt19937 rng(99);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  std::uniform_real_distribution<double> radius(3.0, 150.0);
  std::uniform_int_distribution<int> corners(3, 12);
  for (int n = 0; n < 60; ++n) {
    const double cx = 160, cy = 120;
    const double rx = radius(rng), ry = std::min(radius(rng), 119.0);
    std::vector<Point> points;
    const int count = corners(rng);
    for (int i = 0; i < count; ++i) {
      const double t = angle(rng);
      points.push_back(
          {static_cast<int>(cx + rx * std::cos(t)), static_cast<int>(cy + ry * std::sin(t))});
    }
    std::vector<Point> poly = ConvexHull(points);
    if (poly.size() < 3) continue;
    std::rotate(poly.begin(), poly.begin() + n % static_cast<int>(poly.size()), poly.end());
    SCOPED_TRACE(n);
    ExpectFanWithoutHoles(poly);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
