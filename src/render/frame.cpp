/*
 * Draws one frame into the hidden page: the object's visible polygons are gathered, shaded and
 * depth-sorted in the shared PolygonList, then filled in list order so that nearer ones paint over
 * farther ones. The list has to be made before shading and sorting, which work on its entries.
 * Polygons that cross a limit pass one at a time through the shared ClipArray.
 */
#include "render/frame.h"

#include <cstdint>

#include "geometry/transform.h"
#include "platform/pc/modex.h"
#include "render/clip.h"
#include "render/erasebox.h"
#include "render/overlay.h"
#include "render/polylist.h"

namespace {

constexpr std::uint16_t kBackground = 0;

std::uint16_t Word(std::int16_t v) { return static_cast<std::uint16_t>(v); }

// Wholly in front of the near plane and on the screen: the cuts would hand
// the corners on unchanged and in order, so they go to the fill as they are.
bool NeedsNoCut(const PolygonTYPE& p) {
  return p.zmax <= kNearPlane && p.xmin >= kScreenLeft && p.xmax <= kScreenRight &&
         p.ymin >= kScreenTop && p.ymax <= kScreenBottom;
}

// Corner 0 is shared by every triangle: five corners give (0,1,2), (0,2,3) and (0,3,4), and fewer
// than three give none.
void FillFan(const PolygonTYPE& p) {
  const VertexTYPE& p0 = *p.Vertex[0];
  for (int j = 0; j < p.NumOfVertices - 2; ++j) {
    const VertexTYPE& p1 = *p.Vertex[j + 1];
    const VertexTYPE& p2 = *p.Vertex[j + 2];
    x_triangle(Word(p0.sx), Word(p0.sy), Word(p1.sx), Word(p1.sy), Word(p2.sx), Word(p2.sy),
               Word(p.Color), HiddenPageOffs);
  }
}

void FillFan(const ClippedPolygonTYPE& clip) {
  const ClipTYPE& p0 = clip.Vertex[0];
  for (int j = 0; j < clip.NumOfVertices - 2; ++j) {
    const ClipTYPE& p1 = clip.Vertex[j + 1];
    const ClipTYPE& p2 = clip.Vertex[j + 2];
    x_triangle(Word(p0.x), Word(p0.y), Word(p1.x), Word(p1.y), Word(p2.x), Word(p2.y),
               Word(clip.Color), HiddenPageOffs);
  }
}

}  // namespace

void ShowObject() {
  Rotate_vector_object();
  MakePolygonList();
  ShadePolygonList();
  ZSort();
  if (debug_mode == 1) {
    // The kit's ends are exclusive: column 319 and row 239 stay as they are.
    x_rect_fill(0, 0, 319, 239, HiddenPageOffs, kBackground);
  }
  DrawPolygonList();
  if (debug_mode == 1) DrawDebugOverlay();
}

void DrawPolygonList() {
  // The box includes its right and bottom edges but the fill's ends are exclusive, hence the + 1:
  // columns 0..319 are passed as 0 and 320.
  x_rect_fill(Word(EraseBoxVeryOld.left), Word(EraseBoxVeryOld.top),
              static_cast<std::uint16_t>(EraseBoxVeryOld.right + 1),
              static_cast<std::uint16_t>(EraseBoxVeryOld.bottom + 1), HiddenPageOffs, kBackground);
  const int n = PolygonList.NumOfPolygons;
  for (int i = 0; i < n; ++i) {
    PrefetchCorners(PolygonList.Polygon, i, n);
    const PolygonTYPE& p = PolygonList.Polygon[i];
    if (NeedsNoCut(p)) {
      FillFan(p);
      continue;
    }
    ZClip(p, ClipArray);
    if (ClipArray.NumOfVertices > 0) XYClip(ClipArray);
    if (ClipArray.NumOfVertices > 0) FillFan(ClipArray);
  }
  GatherEraseBox();
  // The older box is replaced first; the other order would overwrite the previous frame's box
  // before it is kept.
  EraseBoxVeryOld = EraseBoxOld;
  EraseBoxOld = EraseBoxNew;
}
