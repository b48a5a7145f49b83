// Back faces, the visible list and its far-to-near order.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/light.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "geometry/view.h"
#include "model/loader.h"
#include "model/object.h"
#include "recording_kit/test_object.h"
#include "render/polylist.h"

namespace {

class PolygonListTest : public testing::Test {
 protected:
  void TearDown() override {
    ReleasePolygonList();
    FreeObject();
  }
  // The list sized for the object, as the viewer reserves it after loading.
  static void Reserve() { ASSERT_TRUE(ReservePolygonList(Object.NumOfPolygons)); }
};

TEST_F(PolygonListTest, BackfaceByWindingOfTheFirstThreeCorners) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> screen;
    int expected;
  };
  const Case cases[] = {
      {"clockwise", {{0, 0, -5}, {10, 0, -5}, {10, 10, -5}}, 0},
      {"counter-clockwise", {{0, 0, -5}, {10, 10, -5}, {10, 0, -5}}, 1},
      {"on one line", {{0, 0, -5}, {5, 5, -5}, {10, 10, -5}}, 0},
      {"huge, clockwise", {{-32768, -32768, -5}, {32767, -32768, -5}, {32767, 32767, -5}}, 0},
      {"huge, counter-clockwise",
       {{-32768, -32768, -5}, {32767, 32767, -5}, {32767, -32768, -5}},
       1},
      // Only the first three corners are consulted.
      {"fourth corner ignored", {{0, 0, -5}, {10, 0, -5}, {10, 10, -5}, {-900, 5, -5}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<int> corners;
    for (std::size_t i = 0; i < c.screen.size(); ++i) corners.push_back(static_cast<int>(i));
    BuildScreenObject(c.screen, {{corners, 1}});
    EXPECT_EQ(Backface(Object.Polygon[0]), c.expected) << c.what;
  }
}

TEST_F(PolygonListTest, KeepsFrontFacesWhollyInFront) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> screen;
    int listed;
  };
  const Case cases[] = {
      {"in front", {{0, 0, -5}, {10, 0, -6}, {10, 10, -7}}, 1},
      {"seen from behind", {{0, 0, -5}, {10, 10, -5}, {10, 0, -5}}, 0},
      {"one corner at the viewer", {{0, 0, -5}, {10, 0, 0}, {10, 10, -7}}, 0},
      {"behind the viewer", {{0, 0, 5}, {10, 0, 6}, {10, 10, 7}}, 0},
      {"all at depth -1", {{0, 0, -1}, {10, 0, -1}, {10, 10, -1}}, 1},
  };
  for (const Case& c : cases) {
    BuildScreenObject(c.screen, {{{0, 1, 2}, 1}});
    Reserve();
    MakePolygonList();
    EXPECT_EQ(PolygonList.NumOfPolygons, c.listed) << c.what;
  }
}

TEST_F(PolygonListTest, RecordsExtentsAndCentres) {
  struct Case {
    std::vector<std::array<int, 3>> screen;
    std::array<int, 9> expected;  // zmax zmin xmax xmin ymax ymin zcenter xcenter ycenter
  };
  const Case cases[] = {
      // Halves rounded toward minus infinity.
      {{{0, 0, -3}, {10, 0, -8}, {10, 11, -5}}, {-3, -8, 10, 0, 11, 0, -6, 5, 5}},
      {{{-3, -7, -4}, {10, 0, -5}, {10, 10, -5}}, {-4, -5, 10, -3, 10, -7, -5, 3, 1}},
      // The extremes start one short of the 16-bit end.
      {{{-32768, -32768, -32768}, {-32767, -32767, -32768}, {-32768, -32767, -32768}},
       {-32767, -32768, -32767, -32768, -32767, -32768, -32768, -32768, -32768}},
      {{{32767, 32767, -1}, {32767, 32767, -1}, {32767, 32767, -1}},
       {-1, -1, 32767, 32767, 32767, 32767, -1, 32767, 32767}},
  };
  for (const Case& c : cases) {
    BuildScreenObject(c.screen, {{{0, 1, 2}, 1}});
    Reserve();
    MakePolygonList();
    const PolygonTYPE& p = Object.Polygon[0];
    const std::array<int, 9> got = {p.zmax, p.zmin,    p.xmax,    p.xmin,   p.ymax,
                                    p.ymin, p.zcenter, p.xcenter, p.ycenter};
    EXPECT_EQ(got, c.expected);
    ASSERT_EQ(PolygonList.NumOfPolygons, 1);
    // The entry is a copy carrying the new extents and the shared corners.
    EXPECT_EQ(PolygonList.Polygon[0].zcenter, p.zcenter);
    EXPECT_EQ(PolygonList.Polygon[0].Vertex, p.Vertex);
  }
}

TEST_F(PolygonListTest, BackFaceKeepsItsOldExtents) {
  BuildScreenObject({{0, 0, -5}, {10, 10, -5}, {10, 0, -5}}, {{{0, 1, 2}, 1}});
  Reserve();
  Object.Polygon[0].zcenter = 1234;
  MakePolygonList();
  EXPECT_EQ(Object.Polygon[0].zcenter, 1234);
}

TEST_F(PolygonListTest, ListIsInObjectOrderThenSortedFarToNear) {
  // Polygon 0 at depth -200, polygon 1 at -250, polygon 2 at -200 again.
  BuildScreenObject(
      {{0, 0, -200}, {10, 0, -200}, {10, 10, -200}, {0, 0, -250}, {10, 0, -250}, {10, 10, -250}},
      {{{0, 1, 2}, 1}, {{3, 4, 5}, 2}, {{0, 1, 2}, 3}});
  Reserve();
  MakePolygonList();
  ASSERT_EQ(PolygonList.NumOfPolygons, 3);
  EXPECT_EQ(PolygonList.Polygon[0].ShadingColor, 1);
  EXPECT_EQ(PolygonList.Polygon[1].ShadingColor, 2);
  ZSort();
  // The farthest is painted first; equal depths keep object order.
  EXPECT_EQ(PolygonList.Polygon[0].ShadingColor, 2);
  EXPECT_EQ(PolygonList.Polygon[1].ShadingColor, 1);
  EXPECT_EQ(PolygonList.Polygon[2].ShadingColor, 3);
}

// The described sort, exactly: passes over the whole list until one swaps
// nothing, strict comparison, whole records.
void BubbleSort(std::vector<PolygonTYPE>& list) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i < static_cast<int>(list.size()) - 1; ++i) {
      if (list[i].zcenter > list[i + 1].zcenter) {
        const PolygonTYPE temp = list[i];
        list[i] = list[i + 1];
        list[i + 1] = temp;
        swapped = true;
      }
    }
  }
}

// The frame shades only what it lists: each listed entry must get exactly
// the normal and colour the whole-object passes give its record.
TEST_F(PolygonListTest, ShadingTheListEqualsShadingTheObject) {
  struct Case {
    const char* object;
    int x, y, z;
    double light[3];
  };
  const Case cases[] = {
      {"torus.K04", 0, 0, 0, {10, 10, 10}},     {"torus.K04", 30, 60, 45, {10, 10, 10}},
      {"torus.K04", 135, 225, 315, {-1, 2, 3}}, {"sphere.K04", 359, 1, 200, {0, 0, 1}},
      {"cube.K04", 90, 180, 270, {3, -2, 0}},
  };
  Create_lookup_tables();
  for (const Case& c : cases) {
    const std::string path = std::string(KAL_SOURCE_DIR) + "/objects/" + c.object;
    ASSERT_EQ(LoadObject(path.c_str()), 0) << path;
    CalculateNormals();
    Reserve();
    LightSource = LightFromDirection(c.light[0], c.light[1], c.light[2]);
    xangle = static_cast<std::int16_t>(c.x);
    yangle = static_cast<std::int16_t>(c.y);
    zangle = static_cast<std::int16_t>(c.z);
    Rotate_vector_object();
    MakePolygonList();
    ShadePolygonList();
    ASSERT_GT(PolygonList.NumOfPolygons, 0) << c.object;
    Rotate_Normals();
    CalculateColor();
    for (int i = 0; i < PolygonList.NumOfPolygons; ++i) {
      const PolygonTYPE& listed = PolygonList.Polygon[i];
      // An entry shares its corner array with the record it was copied from.
      const PolygonTYPE* record = nullptr;
      for (int k = 0; k < Object.NumOfPolygons; ++k) {
        if (Object.Polygon[k].Vertex == listed.Vertex) record = &Object.Polygon[k];
      }
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(listed.Color, record->Color) << c.object << " entry " << i;
      EXPECT_EQ(listed.Normalwx, record->Normalwx) << c.object << " entry " << i;
      EXPECT_EQ(listed.Normalwy, record->Normalwy) << c.object << " entry " << i;
      EXPECT_EQ(listed.Normalwz, record->Normalwz) << c.object << " entry " << i;
    }
    ReleasePolygonList();
  }
  xangle = yangle = zangle = 0;
  SetupLightSourceDefault();
}

TEST_F(PolygonListTest, ZSortEqualsTheBubbleSort) {
  struct KeyRange {
    const char* what;
    int lo;
    int hi;
    std::vector<int> sizes;
    // Entries 0 and 1 hold hi and lo, so that the list spans the whole range.
    bool both_ends;
  };
  const std::vector<int> sizes = {0, 1, 2, 3, 15, 16, 17, 40, 257, 1000};
  const KeyRange ranges[] = {
      {"many equal keys", -3, -1, sizes, false},
      {"typical depths", -300, -200, sizes, false},
      {"the whole 16-bit range", -32768, 32767, sizes, false},
      {"one key", 5, 5, sizes, false},
      // Spans just inside and just outside the width one counting pass
      // takes, at the 16-bit ends and across zero.
      {"counting width", -1300, -277, {3000}, true},
      {"counting width + 1", -1300, -276, {3000}, true},
      {"counting width at the low end", -32768, -31745, {3000}, true},
      {"counting width at the high end", 31744, 32767, {3000}, true},
      {"counting width across zero", -512, 511, {3000}, true},
      {"counting width + 1 across zero", -512, 512, {3000}, true},
  };
  constexpr int kMaxSize = 3000;
  ASSERT_TRUE(ReservePolygonList(kMaxSize));
  std::mt19937 random(2024);
  for (const KeyRange& range : ranges) {
    std::uniform_int_distribution<int> key(range.lo, range.hi);
    for (const int n : range.sizes) {
      std::vector<PolygonTYPE> expected(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        PolygonTYPE& p = expected[static_cast<std::size_t>(i)];
        const int k = !range.both_ends ? key(random)
                      : i == 0         ? range.hi
                      : i == 1         ? range.lo
                                       : key(random);
        p.zcenter = static_cast<std::int16_t>(k);
        // Every other field tells the records apart.
        p.Color = static_cast<std::int16_t>(i);
        p.NumOfVertices = static_cast<std::int16_t>(i % 7 + 3);
        p.Normalwx = i * 3;
        p.xcenter = static_cast<std::int16_t>(-i);
        PolygonList.Polygon[i] = p;
      }
      PolygonList.NumOfPolygons = static_cast<std::int16_t>(n);
      BubbleSort(expected);
      ZSort();
      ASSERT_EQ(PolygonList.NumOfPolygons, n);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&PolygonList.Polygon[i], &expected[static_cast<std::size_t>(i)],
                              sizeof(PolygonTYPE)),
                  0)
            << range.what << ": entry " << i << " of " << n << ", keys " << range.lo << ".."
            << range.hi;
      }
    }
  }
}

}  // namespace
