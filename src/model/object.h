// The one object the viewer shows: its vertices and its flat polygons.
#pragma once

#include <cstdint>

#include "geometry/fixedpoint.h"

struct VertexTYPE {
  // Object coordinates: the file's whole numbers as Fixedpoint.
  Fixedpoint ox = 0;
  Fixedpoint oy = 0;
  Fixedpoint oz = 0;
  // World coordinates after this frame's rotation.
  Fixedpoint wx = 0;
  Fixedpoint wy = 0;
  Fixedpoint wz = 0;
  // Screen pixels (centre 160, 120) and whole-unit depth, negative in front
  // of the viewer.
  std::int16_t sx = 0;
  std::int16_t sy = 0;
  std::int16_t sz = 0;
};

struct PolygonTYPE {
  std::int16_t NumOfVertices = 0;
  // Palette index for this frame.
  std::int16_t Color = 0;
  // The file's colour number: picks the ramp of shades.
  std::int16_t ShadingColor = 0;
  std::int16_t zmax = 0;
  std::int16_t zmin = 0;
  std::int16_t xmax = 0;
  std::int16_t xmin = 0;
  std::int16_t ymax = 0;
  std::int16_t ymin = 0;
  std::int16_t zcenter = 0;
  std::int16_t xcenter = 0;
  std::int16_t ycenter = 0;
  // The corners in file order, pointing into Object.Vertex. Copies of the
  // record share this array; only the object's own record owns it.
  VertexTYPE** Vertex = nullptr;
  // Unit face normal in object coordinates, length 65536.
  Fixedpoint Normalox = 0;
  Fixedpoint Normaloy = 0;
  Fixedpoint Normaloz = 0;
  // The normal after this frame's rotation, negated.
  Fixedpoint Normalwx = 0;
  Fixedpoint Normalwy = 0;
  Fixedpoint Normalwz = 0;
};

struct ObjectTYPE {
  std::int16_t NumOfVertices = 0;
  std::int16_t NumOfPolygons = 0;
  PolygonTYPE* Polygon = nullptr;
  VertexTYPE* Vertex = nullptr;
  // Room for the corner arrays of many polygons in one allocation (the
  // loader's, three corners a polygon): a polygon whose corners lie in it
  // does not own them; any other owns its own array. Null when none do.
  VertexTYPE** Corners = nullptr;
  std::int32_t CornersRoom = 0;
};

// Filled by LoadObject; empty (no arrays) before it and after FreeObject.
extern ObjectTYPE Object;

// The most corners a polygon may have: each cut of the clipping emits at most
// n + n/2 points from n, and after the five cuts the count must still fit the
// clip polygon's 16-bit field.
constexpr int kMaxPolygonCorners = 4315;

// Gives back every array of Object and leaves it empty; safe to call again.
// Also runs by itself when the process ends.
void FreeObject();
