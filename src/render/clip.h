// The clip polygon: one listed polygon cut at the near plane and then at the
// four screen edges, ready to be filled as a fan of triangles.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/object.h"

// One point. The screen-edge passes read one coordinate pair and write the
// other, so all the cutting happens in place in one array.
struct ClipTYPE {
  std::int16_t x = 0;
  std::int16_t y = 0;
  // The vertex's sz, or the near plane's depth for a point made by the cut.
  std::int16_t z = 0;
  std::int16_t x1 = 0;
  std::int16_t y1 = 0;
  std::int16_t z1 = 0;
};

struct ClippedPolygonTYPE {
  // 0: nothing left to draw.
  std::int16_t NumOfVertices = 0;
  std::int16_t Color = 0;
  ClipTYPE* Vertex = nullptr;
  // The polygon's extents as they came in; no cut brings them up to date.
  std::int16_t xmin = 0;
  std::int16_t xmax = 0;
  std::int16_t ymin = 0;
  std::int16_t ymax = 0;
  std::int16_t zmin = 0;
  std::int16_t zmax = 0;
  // Points that Vertex has room for.
  std::int32_t Capacity = 0;
};

// The work buffer every listed polygon of every frame passes through.
extern ClippedPolygonTYPE ClipArray;

// A cut against one line emits at most n + n/2 points from n (one per corner
// inside plus two per run of corners outside); the near plane and the four
// edges are five cuts.
constexpr int ClipPointsFor(int corners) {
  constexpr int kCuts = 5;
  int n = corners;
  for (int cut = 0; cut < kCuts; ++cut) n += n / 2;
  return n;
}
static_assert(ClipPointsFor(kMaxPolygonCorners) <= INT16_MAX,
              "the clip polygon's count must hold the largest polygon after every cut");

// Depth of the near plane: points nearer than this are cut away.
constexpr std::int16_t kNearPlane = -2;

// What XYClip cuts to, edges included.
constexpr std::int16_t kScreenLeft = 0;
constexpr std::int16_t kScreenRight = 319;
constexpr std::int16_t kScreenTop = 0;
constexpr std::int16_t kScreenBottom = 239;

// Cuts polygon at the near plane into clip; copies its Color and extents.
void ZClip(const PolygonTYPE& polygon, ClippedPolygonTYPE& clip);

// Cuts clip to x 0..319, y 0..239: left, right, top, bottom.
void XYClip(ClippedPolygonTYPE& clip);

// Room for the points of a polygon of corners corners through every cut;
// false on lack of memory, with nothing held.
bool ReserveClipArray(int corners);
void ReleaseClipArray();

// A crossing coordinate truncated toward zero. Crossings lie between their
// edge's ends, so the limits only catch rounding at the 16-bit ends.
inline std::int16_t TruncateToInt16(double r) {
  if (!(r > -32769.0)) return INT16_MIN;
  if (r >= 32768.0) return INT16_MAX;
  return static_cast<std::int16_t>(r);
}
