// Cutting a listed polygon at the near plane and at the screen edges.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "model/object.h"
#include "recording_kit/test_object.h"
#include "render/clip.h"

namespace {

using Point2 = std::array<int, 2>;
using Point3 = std::array<int, 3>;

class Clipping : public testing::Test {
 protected:
  void TearDown() override {
    ReleaseClipArray();
    FreeObject();
  }
};

// The polygon as one object polygon, cut into an exactly sized ClipArray.
void RunZClip(const std::vector<Point3>& screen, int colour = 7) {
  std::vector<int> corners;
  for (std::size_t i = 0; i < screen.size(); ++i) corners.push_back(static_cast<int>(i));
  BuildScreenObject(screen, {{corners, 0}});
  Object.Polygon[0].Color = static_cast<std::int16_t>(colour);
  ASSERT_TRUE(ReserveClipArray(static_cast<int>(screen.size())));
  ZClip(Object.Polygon[0], ClipArray);
}

std::vector<Point3> ZClipPoints() {
  std::vector<Point3> out;
  for (int i = 0; i < ClipArray.NumOfVertices; ++i) {
    const ClipTYPE& p = ClipArray.Vertex[i];
    out.push_back({p.x, p.y, p.z});
  }
  return out;
}

void RunXYClip(const std::vector<Point2>& points) {
  ASSERT_TRUE(ReserveClipArray(static_cast<int>(points.size())));
  ClipArray.NumOfVertices = static_cast<std::int16_t>(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    ClipArray.Vertex[i].x = static_cast<std::int16_t>(points[i][0]);
    ClipArray.Vertex[i].y = static_cast<std::int16_t>(points[i][1]);
  }
  XYClip(ClipArray);
}

std::vector<Point2> XYClipPoints() {
  std::vector<Point2> out;
  for (int i = 0; i < ClipArray.NumOfVertices; ++i) {
    out.push_back({ClipArray.Vertex[i].x, ClipArray.Vertex[i].y});
  }
  return out;
}

TEST_F(Clipping, NearPlaneExamples) {
  struct Case {
    const char* what;
    std::vector<Point3> polygon;
    std::vector<Point3> expected;
  };
  const Case cases[] = {
      // t = 2/3 from the first corner; t = 1/3 from the second, where
      // 130 - 60 x t lands just below 110.
      {"one corner too near",
       {{100, 50, -4}, {130, 80, -1}, {70, 80, -4}},
       {{100, 50, -4}, {120, 70, -2}, {109, 80, -2}, {70, 80, -4}}},
      // The same two edges walked the other way: (119, 69), not (120, 70),
      // and (110, 80), not (109, 80).
      {"edges walked backwards",
       {{130, 80, -1}, {100, 50, -4}, {70, 80, -4}},
       {{110, 80, -2}, {119, 69, -2}, {100, 50, -4}, {70, 80, -4}}},
      {"all too near", {{100, 50, -1}, {130, 80, -1}, {70, 80, -1}}, {}},
      // A corner on the plane is inside; the cut next to it repeats it.
      {"corner on the plane",
       {{100, 50, -2}, {130, 80, -1}, {70, 80, -4}},
       {{100, 50, -2}, {100, 50, -2}, {109, 80, -2}, {70, 80, -4}}},
      {"wholly inside",
       {{100, 50, -4}, {130, 80, -3}, {70, 80, -4}},
       {{100, 50, -4}, {130, 80, -3}, {70, 80, -4}}},
      // Differences of 16-bit ends are formed exactly.
      {"far apart",
       {{-32768, -32768, -3}, {32767, 32767, -1}, {32767, -32768, -3}},
       {{-32768, -32768, -3}, {0, 0, -2}, {32767, 0, -2}, {32767, -32768, -3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunZClip(c.polygon);
    EXPECT_EQ(ZClipPoints(), c.expected);
    EXPECT_EQ(ClipArray.Color, 7);
    ReleaseClipArray();
  }
}

TEST_F(Clipping, NearPlaneCopiesColourAndExtents) {
  RunZClip({{100, 50, -1}, {130, 80, -1}, {70, 80, -1}}, 42);
  PolygonTYPE& p = Object.Polygon[0];
  p.xmin = 1;
  p.xmax = 2;
  p.ymin = 3;
  p.ymax = 4;
  p.zmin = 5;
  p.zmax = 6;
  ZClip(p, ClipArray);
  EXPECT_EQ(ClipArray.NumOfVertices, 0);
  EXPECT_EQ(ClipArray.Color, 42);
  const std::array<int, 6> extents = {ClipArray.xmin, ClipArray.xmax, ClipArray.ymin,
                                      ClipArray.ymax, ClipArray.zmin, ClipArray.zmax};
  EXPECT_EQ(extents, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Clipping, ScreenEdgeExamples) {
  struct Case {
    const char* what;
    std::vector<Point2> polygon;
    std::vector<Point2> expected;
  };
  const Case cases[] = {
      {"on the screen", {{10, 10}, {300, 20}, {150, 230}}, {{10, 10}, {300, 20}, {150, 230}}},
      {"beyond the right edge", {{400, 10}, {500, 10}, {450, 100}}, {}},
      {"across the left edge",
       {{-10, 100}, {50, 100}, {50, 160}},
       {{0, 110}, {0, 100}, {50, 100}, {50, 160}}},
      // 60 - 50 / 1.6 = 28.75; the vertical edge takes its x without a slope.
      {"across the top edge",
       {{10, -30}, {10, 50}, {60, 50}},
       {{28, 0}, {10, 0}, {10, 50}, {60, 50}}},
      {"across right, top and bottom",
       {{300, -20}, {340, 200}, {280, 260}},
       {{281, 239}, {298, 0}, {303, 0}, {319, 84}, {319, 221}, {301, 239}}},
      {"larger than the screen",
       {{-50, -50}, {400, -50}, {400, 300}, {-50, 300}},
       {{0, 239}, {0, 0}, {319, 0}, {319, 239}}},
      {"on the last column and row",
       {{319, 239}, {0, 239}, {319, 0}},
       {{319, 239}, {0, 239}, {319, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunXYClip(c.polygon);
    EXPECT_EQ(XYClipPoints(), c.expected);
    ReleaseClipArray();
  }
}

// Random polygons of every size and reach: after the near-plane cut every
// point is at depth -2 or farther; after the edges every point is on the
// screen; the counts stay within the buffer sized for the polygon (the
// sanitizer build sees any write past it).
TEST_F(Clipping, RandomPolygonsEndWhereTheyMust) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> corners(3, 40);
  std::uniform_int_distribution<int> depth(-40, -1);
  std::uniform_int_distribution<int> near(-600, 900);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (int round = 0; round < 2000; ++round) {
    const int n = corners(random);
    std::vector<Point3> polygon;
    for (int i = 0; i < n; ++i) {
      const bool wide = round % 3 == 0;
      polygon.push_back(
          {wide ? any(random) : near(random), wide ? any(random) : near(random), depth(random)});
    }
    RunZClip(polygon);
    ASSERT_LE(ClipArray.NumOfVertices, n + n / 2);
    for (const Point3& p : ZClipPoints()) ASSERT_LE(p[2], kNearPlane);
    if (ClipArray.NumOfVertices > 0) XYClip(ClipArray);
    ASSERT_LE(ClipArray.NumOfVertices, ClipPointsFor(n));
    for (const Point2& p : XYClipPoints()) {
      ASSERT_TRUE(p[0] >= 0 && p[0] <= 319 && p[1] >= 0 && p[1] <= 239)
          << "(" << p[0] << ", " << p[1] << ") in round " << round;
    }
    ReleaseClipArray();
  }
}

// Corners alternately inside and outside: every cut emits n + n/2 points, the
// most it can, and the buffer sized by ClipPointsFor holds them (the
// sanitizer build sees any write past it).
TEST_F(Clipping, ZigzagGrowsByHalf) {
  constexpr int kCorners = 80;
  std::vector<Point3> depths;
  std::vector<Point2> across_left;
  for (int i = 0; i < kCorners; ++i) {
    depths.push_back({i, 3 * i, i % 2 == 0 ? -5 : -1});
    across_left.push_back({i % 2 == 0 ? 100 : -100, 3 * i});
  }
  RunZClip(depths);
  EXPECT_EQ(ClipArray.NumOfVertices, kCorners + kCorners / 2);
  ReleaseClipArray();
  RunXYClip(across_left);
  EXPECT_EQ(ClipArray.NumOfVertices, kCorners + kCorners / 2);
  for (const Point2& p : XYClipPoints()) {
    EXPECT_TRUE(p[0] >= 0 && p[0] <= 319 && p[1] >= 0 && p[1] <= 239);
  }
}

TEST(ClipCapacity, BoundOfFiveCuts) {
  EXPECT_EQ(ClipPointsFor(3), 19);  // 3, 4, 6, 9, 13, 19
  EXPECT_EQ(ClipPointsFor(4), 28);
  EXPECT_EQ(ClipPointsFor(kMaxPolygonCorners), 32764);
  EXPECT_GT(ClipPointsFor(kMaxPolygonCorners + 1), 32767);
}

// A polygon wholly on the screen goes through untouched (the screen's own
// edges are on it); one pixel beyond any edge and it must be cut.
TEST_F(Clipping, OnTheEdgesIsOnTheScreen) {
  const std::vector<Point2> corners = {{0, 0}, {319, 0}, {319, 239}, {0, 239}};
  RunXYClip(corners);
  EXPECT_EQ(XYClipPoints(), corners);
  const std::vector<Point2> point = {{0, 239}, {0, 239}, {0, 239}};
  RunXYClip(point);
  EXPECT_EQ(XYClipPoints(), point);
}

TEST_F(Clipping, OnePixelBeyondAnEdgeIsCut) {
  struct Case {
    const char* what;
    std::vector<Point2> polygon;
    std::vector<Point2> expected;
  };
  // Each crossing is worked from its edge's first corner, so the two cuts
  // next to the point beyond the edge land a pixel apart.
  const Case cases[] = {
      {"left", {{-1, 100}, {100, 50}, {100, 150}}, {{0, 100}, {0, 99}, {100, 50}, {100, 150}}},
      {"right",
       {{320, 100}, {200, 150}, {200, 50}},
       {{319, 99}, {319, 100}, {200, 150}, {200, 50}}},
      {"top", {{100, -1}, {150, 100}, {50, 100}}, {{99, 0}, {100, 0}, {150, 100}, {50, 100}}},
      {"bottom",
       {{100, 240}, {50, 100}, {150, 100}},
       {{100, 239}, {99, 239}, {50, 100}, {150, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunXYClip(c.polygon);
    EXPECT_EQ(XYClipPoints(), c.expected);
  }
}

}  // namespace
