// The polygons drawn in a frame, far to near.
#pragma once

#include <cstdint>

#include "model/object.h"

// Rebuilt from nothing every frame. Entries are shallow copies of the object's
// polygon records: their corners lead to the object's own vertices.
struct PolygonListTYPE {
  std::int16_t NumOfPolygons = 0;
  PolygonTYPE* Polygon = nullptr;
  // Entries that Polygon has room for: every polygon of the object.
  std::int32_t Capacity = 0;
};

extern PolygonListTYPE PolygonList;

// 1 when the first three corners run counter-clockwise on the screen (the
// polygon faces away); on one line counts as facing the viewer.
std::int16_t Backface(PolygonTYPE p);

// Records the extents of every polygon that faces the viewer and lists those
// wholly in front of it (every corner at sz <= -1), in object order.
void MakePolygonList();

// The corners of polygon i + a few ahead asked for from memory, so that they
// are at hand when the walk gets there: a polygon's corner array and its
// vertices lie anywhere in memory, where no hardware prefetch can guess
// them. Only a hint; it changes nothing.
inline void PrefetchCorners(const PolygonTYPE* polygons, int i, int n) {
  constexpr int kArrayAhead = 8;
  constexpr int kVerticesAhead = 4;
  if (i + kArrayAhead < n) __builtin_prefetch(polygons[i + kArrayAhead].Vertex);
  if (i + kVerticesAhead < n) {
    VertexTYPE* const* corners = polygons[i + kVerticesAhead].Vertex;
    __builtin_prefetch(corners[0]);
    __builtin_prefetch(corners[1]);
    __builtin_prefetch(corners[2]);
  }
}

// Turns the normals of the listed polygons by the current angles and shades
// them, as Rotate_Normals and CalculateColor do for the whole object: only
// listed polygons are ever drawn, so the others' colours would go unused.
// The list's entries get the results; the object's records keep theirs.
void ShadePolygonList();

// Orders the list by zcenter, smallest (farthest) first; equal depths keep
// their order in the list.
void ZSort();

// Room for capacity entries and the sort's scratch; false on lack of memory,
// with nothing held. Called once the object is loaded.
bool ReservePolygonList(int capacity);
void ReleasePolygonList();
