// Lack of memory while loading and while reserving the visible list and the clip polygon: one
// line, a non-zero result, and nothing held.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "model/loader.h"
#include "model/object.h"
#include "recording_kit/recording_kit.h"
#include "recording_kit/test_object.h"
#include "render/clip.h"
#include "render/list_and_clip.h"
#include "render/polylist.h"

namespace {
// The number of array allocations without exceptions still to succeed; -1
// lets them all through. Only the core asks for memory this way.
int allocations_left = -1;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (allocations_left == 0) return nullptr;
  if (allocations_left > 0) --allocations_left;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

class LackOfMemory : public testing::Test {
 protected:
  void SetUp() override { ClearRecording(); }
  void TearDown() override {
    allocations_left = -1;
    ReleaseListAndClip();
    FreeObject();
  }
};

// Vertices, polygons, the room for three corners a polygon (without it each
// polygon takes an array of its own), then an array for each polygon that
// does not fit the room: here the second, after the first's five corners.
TEST_F(LackOfMemory, WhileLoading) {
  const std::string path = WriteTempFile(
      "two.K04", "5,\n0,0,0, 1,0,0, 0,1,0, 1,1,0, 2,2,0,\n2,\n5,0,1,2,3,4,1,\n3,0,2,1,1,\n");
  struct Case {
    int succeeding;
    std::string message;
  };
  const Case cases[] = {
      {0, ":1: not enough memory for 5 vertices"},
      {1, ":3: not enough memory for 2 polygons"},
      {2, ":4: not enough memory for the 5 corners of polygon 0"},
      {3, ":5: not enough memory for the 3 corners of polygon 1"},
  };
  for (const Case& c : cases) {
    ClearRecording();
    allocations_left = c.succeeding;
    EXPECT_NE(LoadObject(path.c_str()), 0);
    allocations_left = -1;
    EXPECT_EQ(ConsoleText(), path + c.message + "\n");
    EXPECT_EQ(Object.Vertex, nullptr);
    EXPECT_EQ(Object.Polygon, nullptr);
    EXPECT_EQ(Object.NumOfPolygons, 0);
  }
  EXPECT_EQ(LoadObject(path.c_str()), 0);
}

// The visible list, the sort's scratch, then the clip polygon.
TEST_F(LackOfMemory, WhileReservingListAndClip) {
  BuildObject({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{{0, 1, 3, 2}, 1}, {{0, 2, 1}, 1}});
  for (int succeeding = 0; succeeding < 3; ++succeeding) {
    ClearRecording();
    allocations_left = succeeding;
    EXPECT_NE(ReserveListAndClip(), 0);
    allocations_left = -1;
    EXPECT_EQ(ConsoleText(), "Not enough memory to draw 2 polygons of up to 4 corners.\n");
    EXPECT_EQ(PolygonList.Polygon, nullptr);
    EXPECT_EQ(ClipArray.Vertex, nullptr);
  }
  ClearRecording();
  EXPECT_EQ(ReserveListAndClip(), 0);
  EXPECT_EQ(ConsoleText(), "");
  EXPECT_EQ(PolygonList.Capacity, 2);
  EXPECT_EQ(ClipArray.Capacity, ClipPointsFor(4));
}

}  // namespace
