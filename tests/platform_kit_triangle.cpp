// x_triangle against its rules: the closed triangle without its top row,
// clipped to columns 0..319, the same whatever the vertex order, nothing for
// collinear vertices, and fans of convex polygons without holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

constexpr std::uint16_t kPage1 = 19200;
constexpr std::uint8_t kColor = 0x5A;

using Memory = std::vector<std::uint8_t>;

Memory Snapshot() { return Memory(vga::memory(), vga::memory() + vga::kMemoryBytes); }

// Signed coordinates reach the kit as the 16-bit words the caller's int16
// values would be.
std::uint16_t Word(int v) { return static_cast<std::uint16_t>(v); }

void Draw(Point a, Point b, Point c, std::uint16_t page = 0) {
  x_triangle(Word(a.x), Word(a.y), Word(b.x), Word(b.y), Word(c.x), Word(c.y), kColor, page);
}

// The memory a triangle must leave behind, pixel by pixel from the rule.
Memory Expected(Point a, Point b, Point c, std::uint16_t page = 0) {
  Memory m(vga::kMemoryBytes, 0);
  if (Cross(a, b, c) == 0) return m;
  const int top = std::min({a.y, b.y, c.y});
  const int bottom = std::max({a.y, b.y, c.y});
  const int left = std::max(0, std::min({a.x, b.x, c.x}));
  const int right = std::min(319, std::max({a.x, b.x, c.x}));
  for (int y = top + 1; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const std::int64_t at = std::int64_t{page} * 4 + std::int64_t{y} * 320 + x;
      if (at < 0 || at >= static_cast<std::int64_t>(m.size())) continue;
      if (InClosedTriangle(a, b, c, {x, y})) m[static_cast<std::size_t>(at)] = kColor;
    }
  }
  return m;
}

class Triangle : public ::testing::Test {
 protected:
  void SetUp() override { vga::clear_memory(); }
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
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    vga::clear_memory();
    Draw(c.a, c.b, c.c);
    Memory expected(vga::kMemoryBytes, 0);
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
  EXPECT_TRUE(Snapshot() == Memory(vga::kMemoryBytes, 0));
}

TEST_F(Triangle, ClipsToColumnsZeroTo319WithoutWrappingIntoOtherRows) {
  const std::array<Point, 3> cases[] = {
      {{{300, 10}, {400, 10}, {300, 40}}},
      {{{-10, 50}, {10, 50}, {-10, 80}}},       // 65526 as a word
      {{{-2000, 100}, {2000, 101}, {0, 180}}},  // far beyond both sides
      {{{-5, 0}, {330, 120}, {-5, 239}}},
  };
  for (const auto& t : cases) {
    vga::clear_memory();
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
      vga::clear_memory();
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
  EXPECT_EQ(vga::memory()[239 * 320], 0);
}

// Pages near the end of the 16-bit offsets put most rows past video memory:
// they are dropped (AddressSanitizer reports any write beyond it).
TEST_F(Triangle, RowsPastVideoMemoryAreDropped) {
  const std::uint16_t pages[] = {65535, 65000, 60000};
  for (const std::uint16_t page : pages) {
    vga::clear_memory();
    const Point a{0, 0}, b{319, 0}, c{160, 239};
    Draw(a, b, c, page);
    EXPECT_TRUE(Snapshot() == Expected(a, b, c, page)) << page;
  }
  // Rows far above the page start before video memory.
  vga::clear_memory();
  Draw({0, -30000}, {319, -29990}, {100, 20});
  EXPECT_TRUE(Snapshot() == Expected({0, -30000}, {319, -29990}, {100, 20}));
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
  vga::clear_memory();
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
