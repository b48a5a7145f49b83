// Face normals, their rotation, the light and each polygon's shade.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "geometry/light.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/view.h"
#include "model/object.h"
#include "recording_kit/test_object.h"

namespace {

using Vector = std::array<Fixedpoint, 3>;

Vector ObjectNormal(const PolygonTYPE& p) { return {p.Normalox, p.Normaloy, p.Normaloz}; }
Vector WorldNormal(const PolygonTYPE& p) { return {p.Normalwx, p.Normalwy, p.Normalwz}; }

class Shading : public testing::Test {
 protected:
  static void SetUpTestSuite() { Create_lookup_tables(); }
  void SetUp() override { SetupLightSourceDefault(); }
  void TearDown() override {
    FreeObject();
    xangle = yangle = zangle = 0;
  }
};

// From the corners to the colour, at all angles 0 and the default light.
TEST_F(Shading, WorkedExamples) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> corners;
    int colour;
    Vector object_normal;
    Vector world_normal;
    Fixedpoint d;
    int expected_colour;
  };
  const Case cases[] = {
      {"square",
       {{-10, 0, 10}, {10, 0, 10}, {10, 0, -10}, {-10, 0, -10}},
       2,
       {0, 65536, 0},
       {0, 0, -65536},
       -37837,
       54},
      {"square reversed",
       {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}},
       2,
       {0, -65536, 0},
       {0, 0, 65536},
       37837,
       73},
      // Rounded down twice, d ends below -65536: one shade past the ramp.
      {"triangle",
       {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}},
       3,
       {37837, 37837, 37837},
       {37837, -37837, -37837},
       -65538,
       79},
      // No direction: the middle of the ramp.
      {"collinear", {{0, 0, 0}, {5, 5, 5}, {10, 10, 10}}, 2, {0, 0, 0}, {0, 0, 0}, 0, 64},
      {"coinciding", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, 1, {0, 0, 0}, {0, 0, 0}, 0, 32},
      // The cross product leaves 32 bits and saturates, keeping its direction.
      {"huge",
       {{-32768, -32768, 0}, {32767, -32768, 0}, {-32768, 32767, 0}},
       1,
       {0, 0, 65536},
       {0, -65536, 0},
       -37837,
       22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> indices;
    for (std::size_t i = 0; i < c.corners.size(); ++i) indices.push_back(static_cast<int>(i));
    BuildObject(c.corners, {{indices, c.colour}});
    CalculateNormals();
    Rotate_Normals();
    CalculateColor();
    const PolygonTYPE& p = Object.Polygon[0];
    EXPECT_EQ(ObjectNormal(p), c.object_normal);
    EXPECT_EQ(WorldNormal(p), c.world_normal);
    EXPECT_EQ(dotproduct, static_cast<float>(c.d));
    EXPECT_EQ(p.Color, c.expected_colour);
  }
}

TEST_F(Shading, NormalTurnsWithTheAngles) {
  BuildObject({{-10, 0, 10}, {10, 0, 10}, {10, 0, -10}}, {{{0, 1, 2}, 1}});
  CalculateNormals();
  xangle = 90;
  Rotate_Normals();
  EXPECT_EQ(WorldNormal(Object.Polygon[0]), (Vector{0, -65535, 0}));
  // The object normal is computed once and stays.
  EXPECT_EQ(ObjectNormal(Object.Polygon[0]), (Vector{0, 65536, 0}));
}

// The dot product picks the shade: one step per 4096, rounded down, unclamped.
TEST_F(Shading, ColourFromNormalAndLight) {
  struct Case {
    LightSourceTYPE light;
    Vector world_normal;
    int colour_number;
    int expected_colour;
  };
  const Case cases[] = {
      {{0, 0, 65536}, {0, 0, 65536}, 1, 48},    // d = 65536: past the ramp's dark end
      {{0, 0, 65536}, {65536, 0, 0}, 4, 128},   // grazing: offset 0
      {{0, 0, 65536}, {0, 0, -65536}, 7, 208},  // facing the light: the ramp's start
      {{0, 0, 65536}, {0, 0, -4097}, 1, 30},    // just past a step, rounded down
      {{0, 0, 65536}, {0, 0, 4095}, 1, 32},
      {{0, 0, 65536}, {0, 0, 65536}, 0, 16},     // colour numbers outside 1..7 too
      {{0, 0, 65536}, {0, 0, 0}, 1100, -30336},  // 32 x 1100 wraps in 16 bits
  };
  for (const Case& c : cases) {
    BuildObject({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, c.colour_number}});
    LightSource = c.light;
    PolygonTYPE& p = Object.Polygon[0];
    p.Normalwx = c.world_normal[0];
    p.Normalwy = c.world_normal[1];
    p.Normalwz = c.world_normal[2];
    CalculateColor();
    EXPECT_EQ(p.Color, c.expected_colour) << "normal z " << c.world_normal[2];
  }
}

TEST_F(Shading, DotProductKeepsTheLastPolygons) {
  BuildObject({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 1}, {{0, 2, 1}, 1}});
  LightSource = {0, 0, 65536};
  Object.Polygon[0].Normalwz = 1000;
  Object.Polygon[1].Normalwz = -2000;
  CalculateColor();
  EXPECT_EQ(dotproduct, -2000.0f);
}

TEST(Light, DefaultAndGivenDirections) {
  struct Case {
    double x;
    double y;
    double z;
    LightSourceTYPE expected;
  };
  const Case cases[] = {
      {10, 10, 10, {-37837, 37837, 37837}},
      {1, 0, 0, {-65536, 0, 0}},
      {0, 0, -3, {0, 0, -65536}},
      {0, 0, 0, {0, 0, 0}},
      // Squares that overflow or underflow in double: the direction is
      // still taken.
      {1e300, 1e300, 0, {-46340, 46340, 0}},
      {1e200, 0, 0, {-65536, 0, 0}},
      {1e-200, 0, 0, {-65536, 0, 0}},
      {0, -1e-300, 0, {0, -65536, 0}},
      {1e308, 1e308, 1e308, {-37837, 37837, 37837}},
      {1e-160, 1e-160, 1e-160, {-37837, 37837, 37837}},
      {4.9e-324, 0, 4.9e-324, {-46340, 0, 46340}},
      {-1.7e308, 1e-300, 0, {65536, 0, 0}},
  };
  for (const Case& c : cases) {
    const LightSourceTYPE light = LightFromDirection(c.x, c.y, c.z);
    EXPECT_EQ(light.x, c.expected.x) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(light.y, c.expected.y) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(light.z, c.expected.z) << c.x << " " << c.y << " " << c.z;
  }
  SetupLightSourceDefault();
  EXPECT_EQ(LightSource.x, -37837);
  EXPECT_EQ(LightSource.y, 37837);
  EXPECT_EQ(LightSource.z, 37837);
}

}  // namespace
