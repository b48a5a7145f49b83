// Turning the vertices by the three angles and projecting them.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>

#include "geometry/tables.h"
#include "geometry/transform.h"
#include "geometry/view.h"
#include "model/object.h"
#include "recording_kit/test_object.h"

namespace {

// World coordinates in 16.16 fixed point: 65536 stands for one whole unit, so the fraction lost by
// a turn shows up in the comparison.
struct World {
  Fixedpoint wx;
  Fixedpoint wy;
  Fixedpoint wz;
};

// One vertex with the view it is seen from and what must come out. The vertex is in whole object
// units, the world values in fixed point, and the screen position and depth in whole numbers.
struct ProjectionCase {
  const char* what;
  std::int16_t xangle;
  std::int16_t yangle;
  std::int16_t zangle;
  std::int16_t distance;
  std::array<int, 3> vertex;
  // Left empty where a row is only about the projection; the world comparison is then skipped.
  std::optional<World> world;
  int sx;
  int sy;
  int sz;
};

constexpr Fixedpoint kUnit = 65536;

// Angles and distance are globals shared with the code under test, so each test must leave them at
// rest: NextToTheViewersPlane sets no angles and counts on finding them at 0.
class Transform : public testing::Test {
 protected:
  static void SetUpTestSuite() { Create_lookup_tables(); }
  void TearDown() override {
    FreeObject();
    xangle = yangle = zangle = 0;
    distance = kDefaultDistance;
  }
};

TEST_F(Transform, WorkedExamples) {
  // At angles 0, object x is negated, object z becomes world y and object y becomes depth. Corner
  // 0, {-10, 0, 10}, thus has wx = 10 and sz = 0 - 256 = -256; 10 / -256 * 256 = -10, and the
  // centre 160 gives sx = 150. A quarter turn yields 65535 per unit, not 65536, and the whole part
  // rounds down: 9.9998 gives 9 - 256 = -247, while -9.9998 gives -10 - 256 = -266.
  const ProjectionCase cases[] = {
      {"square corner 0",
       0,
       0,
       0,
       256,
       {-10, 0, 10},
       World{10 * kUnit, 10 * kUnit, 0},
       150,
       110,
       -256},
      {"square corner 1",
       0,
       0,
       0,
       256,
       {10, 0, 10},
       World{-10 * kUnit, 10 * kUnit, 0},
       170,
       110,
       -256},
      {"square corner 2",
       0,
       0,
       0,
       256,
       {10, 0, -10},
       World{-10 * kUnit, -10 * kUnit, 0},
       170,
       130,
       -256},
      {"square corner 3",
       0,
       0,
       0,
       256,
       {-10, 0, -10},
       World{10 * kUnit, -10 * kUnit, 0},
       150,
       130,
       -256},
      {"about x", 90, 0, 0, 256, {0, 0, 10}, World{0, 0, -655350}, 160, 120, -266},
      {"about y", 0, 90, 0, 256, {10, 0, 0}, World{0, 0, 655350}, 160, 120, -247},
      // The quotient is truncated toward zero before it is scaled.
      {"about z", 0, 0, 90, 256, {10, 0, 0}, World{0, -655350, 0}, 160, 129, -256},
      {"all three",
       30,
       60,
       45,
       256,
       {20, -15, 7},
       World{-1058542, -1191788, 594753},
       176,
       138,
       -247},
      {"one unit in front", 0, 0, 0, 256, {10, 255, 0}, std::nullopt, 2720, 120, -1},
      {"behind the viewer", 0, 0, 0, 256, {10, 300, 0}, std::nullopt, 101, 120, 44},
      {"nearer viewer", 0, 0, 0, 100, {10, 20, 0}, std::nullopt, 192, 120, -80},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A lone vertex with no polygons is enough, as only vertices are turned and projected.
    BuildObject({c.vertex}, {});
    xangle = c.xangle;
    yangle = c.yangle;
    zangle = c.zangle;
    distance = c.distance;
    Rotate_vector_object();
    const VertexTYPE& v = Object.Vertex[0];
    if (c.world) {
      EXPECT_EQ(v.wx, c.world->wx);
      EXPECT_EQ(v.wy, c.world->wy);
      EXPECT_EQ(v.wz, c.world->wz);
    }
    EXPECT_EQ(v.sx, c.sx);
    EXPECT_EQ(v.sy, c.sy);
    EXPECT_EQ(v.sz, c.sz);
    // The object coordinates are never touched.
    EXPECT_EQ(v.ox, c.vertex[0] * kUnit);
    EXPECT_EQ(v.oy, c.vertex[1] * kUnit);
    EXPECT_EQ(v.oz, c.vertex[2] * kUnit);
  }
}

// Vertices in or right next to the viewer's plane: the screen position
// saturates instead of trapping or wrapping; the 16-bit addition of the centre
// still wraps just below the saturation.
TEST_F(Transform, NextToTheViewersPlane) {
  // Here q is the quotient wx / sz, which is scaled by 256 before 160 is added. For {256, 254, 0},
  // q = -256 / -2 = 128, and 128 * 256 = 32768 no longer fits 16 bits, so it saturates. For x =
  // 255, q = 127.5 gives 32640, which fits, but adding 160 makes 32800, which wraps to -32736.
  const ProjectionCase cases[] = {
      // A zero divisor saturates by the sign of wx (world +x runs left).
      {"in the plane, right", 0, 0, 0, 256, {10, 256, 0}, std::nullopt, INT16_MIN, 120, 0},
      {"in the plane, left", 0, 0, 0, 256, {-10, 256, 0}, std::nullopt, INT16_MAX, 120, 0},
      {"in the plane, above", 0, 0, 0, 256, {0, 256, 10}, std::nullopt, 160, INT16_MAX, 0},
      {"in the plane, on the axis", 0, 0, 0, 256, {0, 256, 0}, std::nullopt, 160, 120, 0},
      {"q = 128", 0, 0, 0, 256, {256, 254, 0}, std::nullopt, INT16_MAX, 120, -2},
      {"q = -128", 0, 0, 0, 256, {-256, 254, 0}, std::nullopt, INT16_MIN, 120, -2},
      {"q = 200", 0, 0, 0, 256, {200, 255, 0}, std::nullopt, INT16_MAX, 120, -1},
      {"q = 127.5 wraps", 0, 0, 0, 256, {255, 254, 0}, std::nullopt, -32736, 120, -2},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    BuildObject({c.vertex}, {});
    // Only the distance is taken from the row; its angles and world values are not used, so rows
    // here must keep angles of 0.
    distance = c.distance;
    Rotate_vector_object();
    EXPECT_EQ(Object.Vertex[0].sx, c.sx);
    EXPECT_EQ(Object.Vertex[0].sy, c.sy);
    EXPECT_EQ(Object.Vertex[0].sz, c.sz);
  }
}

TEST_F(Transform, DepthIsSixteenBit) {
  BuildObject({{0, -32768, 0}}, {});
  distance = 1000;
  Rotate_vector_object();
  // -32768 - 1000 wraps to 31768: the vertex counts as behind the viewer.
  EXPECT_EQ(Object.Vertex[0].sz, 31768);
}

// Extreme coordinates, angles and distances: every step stays defined (the
// sanitizer build checks) and the depth follows its formula.
TEST_F(Transform, ExtremeInputsStayDefined) {
  // Both 16-bit ends, their neighbours and the values around zero, combined over three axes: 7 * 7
  // * 7 = 343 vertices.
  const int extremes[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
  std::vector<std::array<int, 3>> vertices;
  for (const int x : extremes) {
    for (const int y : extremes) {
      for (const int z : extremes) vertices.push_back({x, y, z});
    }
  }
  BuildObject(vertices, {});
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> angle(0, 359);
  const std::int16_t distances[] = {INT16_MIN, -1, 0, 1, 256, INT16_MAX};
  for (const std::int16_t d : distances) {
    for (int round = 0; round < 20; ++round) {
      xangle = static_cast<std::int16_t>(angle(random));
      yangle = static_cast<std::int16_t>(angle(random));
      zangle = static_cast<std::int16_t>(angle(random));
      distance = d;
      Rotate_vector_object();
      for (int i = 0; i < Object.NumOfVertices; ++i) {
        const VertexTYPE& v = Object.Vertex[i];
        // The expected depth is built from the wz just computed, so this checks the subtraction
        // and its wrap, not the rotation. The subtraction is done in int and cannot overflow; only
        // Wrap16 brings it back to 16 bits.
        ASSERT_EQ(v.sz, Wrap16(WholePart(v.wz) - d));
      }
    }
  }
}

}  // namespace
