/*
 * Cuts a polygon at the near plane, keeping the part whose depth is at most kNearPlane, and owns
 * the storage behind the shared ClipArray. ReserveClipArray has to succeed for the polygon's
 * corner count before ZClip fills that array, because the cut never grows it. ZClip walks the
 * edges and passes kept corners and crossing points through Emit.
 */
#include <cassert>
#include <new>

#include "render/clip.h"

ClippedPolygonTYPE ClipArray;

namespace {

void Emit(ClippedPolygonTYPE& clip, int& count, std::int16_t x, std::int16_t y, std::int16_t z) {
  assert(count < clip.Capacity);
  ClipTYPE& point = clip.Vertex[count++];
  point.x = x;
  point.y = y;
  point.z = z;
}

// Interpolated from a, the edge's first corner, whichever end is inside; so
// the same edge walked the other way may land a pixel apart.
void EmitCrossing(ClippedPolygonTYPE& clip, int& count, const VertexTYPE& a, const VertexTYPE& b) {
  // Callers pass ends on opposite sides of the plane, so the divisor is not zero. Depths -4 and -1
  // with the plane at -2 give t = 2/3.
  const float t = static_cast<float>(kNearPlane - a.sz) / static_cast<float>(b.sz - a.sz);
  const std::int16_t x = TruncateToInt16(a.sx + static_cast<double>(b.sx - a.sx) * t);
  const std::int16_t y = TruncateToInt16(a.sy + static_cast<double>(b.sy - a.sy) * t);
  Emit(clip, count, x, y, kNearPlane);
}

}  // namespace

void ZClip(const PolygonTYPE& polygon, ClippedPolygonTYPE& clip) {
  clip.Color = polygon.Color;
  clip.xmin = polygon.xmin;
  clip.xmax = polygon.xmax;
  clip.ymin = polygon.ymin;
  clip.ymax = polygon.ymax;
  clip.zmin = polygon.zmin;
  clip.zmax = polygon.zmax;
  const int n = polygon.NumOfVertices;
  int count = 0;
  if (n > 0) {
    // Starting at the last corner makes the closing edge the first one walked.
    const VertexTYPE* a = polygon.Vertex[n - 1];
    for (int i = 0; i < n; ++i) {
      const VertexTYPE& b = *polygon.Vertex[i];
      const bool a_inside = a->sz <= kNearPlane;
      const bool b_inside = b.sz <= kNearPlane;
      if (a_inside != b_inside) EmitCrossing(clip, count, *a, b);
      if (b_inside) Emit(clip, count, b.sx, b.sy, b.sz);
      a = &b;
    }
  }
  clip.NumOfVertices = static_cast<std::int16_t>(count);
}

bool ReserveClipArray(int corners) {
  ReleaseClipArray();
  const int points = ClipPointsFor(corners > 0 ? corners : 1);
  ClipArray.Vertex = new (std::nothrow) ClipTYPE[static_cast<std::size_t>(points)];
  if (ClipArray.Vertex == nullptr) return false;
  ClipArray.Capacity = points;
  return true;
}

void ReleaseClipArray() {
  delete[] ClipArray.Vertex;
  ClipArray = ClippedPolygonTYPE{};
}
