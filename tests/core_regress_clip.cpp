// The screen-edge cut hands a polygon that lies wholly on the screen back as
// it came, without cutting; one pixel beyond any edge and it must be cut.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/clip.h"

namespace {

using Point2 = std::array<int, 2>;

std::vector<Point2> Clip(const std::vector<Point2>& points) {
  EXPECT_TRUE(ReserveClipArray(static_cast<int>(points.size())));
  ClipArray.NumOfVertices = static_cast<std::int16_t>(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    ClipArray.Vertex[i].x = static_cast<std::int16_t>(points[i][0]);
    ClipArray.Vertex[i].y = static_cast<std::int16_t>(points[i][1]);
  }
  XYClip(ClipArray);
  std::vector<Point2> out;
  for (int i = 0; i < ClipArray.NumOfVertices; ++i) {
    out.push_back({ClipArray.Vertex[i].x, ClipArray.Vertex[i].y});
  }
  ReleaseClipArray();
  return out;
}

TEST(ScreenEdgeCut, OnTheEdgesIsOnTheScreen) {
  const std::vector<Point2> corners = {{0, 0}, {319, 0}, {319, 239}, {0, 239}};
  EXPECT_EQ(Clip(corners), corners);
  const std::vector<Point2> point = {{0, 239}, {0, 239}, {0, 239}};
  EXPECT_EQ(Clip(point), point);
}

TEST(ScreenEdgeCut, OnePixelBeyondAnEdgeIsCut) {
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
    EXPECT_EQ(Clip(c.polygon), c.expected);
  }
}

}  // namespace
