#include "render/erasebox.h"

#include "model/object.h"

EraseBoxTYPE EraseBoxNew = kEmptyEraseBox;
EraseBoxTYPE EraseBoxOld = kWholeScreenBox;
EraseBoxTYPE EraseBoxVeryOld = kWholeScreenBox;

void InitializeEraseBox() { EraseBoxNew = kEmptyEraseBox; }

void GatherEraseBox() {
  InitializeEraseBox();
  // Back faces, dropped polygons and loose vertices widen the box too: one
  // pass over the vertices is cheaper than asking which were drawn.
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    if (v.sy < EraseBoxNew.top) EraseBoxNew.top = v.sy;
    if (v.sy > EraseBoxNew.bottom) EraseBoxNew.bottom = v.sy;
    if (v.sx < EraseBoxNew.left) EraseBoxNew.left = v.sx;
    if (v.sx > EraseBoxNew.right) EraseBoxNew.right = v.sx;
  }
  // Widened in int, so that a vertex at 32767 still ends at the screen edge.
  const int bottom = EraseBoxNew.bottom + 1;
  const int right = EraseBoxNew.right + 1;
  if (bottom > kWholeScreenBox.bottom) {
    EraseBoxNew.bottom = kWholeScreenBox.bottom;
  } else {
    EraseBoxNew.bottom = static_cast<std::int16_t>(bottom);
  }
  if (right > kWholeScreenBox.right) {
    EraseBoxNew.right = kWholeScreenBox.right;
  } else {
    EraseBoxNew.right = static_cast<std::int16_t>(right);
  }
  if (EraseBoxNew.top < 0) EraseBoxNew.top = 0;
  if (EraseBoxNew.left < 0) EraseBoxNew.left = 0;
}
