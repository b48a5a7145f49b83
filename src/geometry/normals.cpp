/*
 * Gives each polygon of the global Object a normal of length about 65536 from its first three
 * corners, and passes each polygon to RotateNormal with the current rotation.
 */
#include "geometry/normals.h"

#include <cmath>

#include "geometry/rotation.h"
#include "model/object.h"

namespace {

double Units(Fixedpoint f) { return f / 65536.0; }

}  // namespace

// The normal is the cross product of corner 0 minus corner 1 and corner 0 minus corner 2, so
// swapping corners 1 and 2 reverses it. Corners (0,0,0), (1,0,0), (0,1,0) in whole units give (0,
// 0, 65536).
void CalculateNormals() {
  for (int i = 0; i < Object.NumOfPolygons; ++i) {
    PolygonTYPE& p = Object.Polygon[i];
    const VertexTYPE& v0 = *p.Vertex[0];
    const VertexTYPE& v1 = *p.Vertex[1];
    const VertexTYPE& v2 = *p.Vertex[2];
    const double x1 = Units(v0.ox);
    const double y1 = Units(v0.oy);
    const double z1 = Units(v0.oz);
    const double x2 = Units(v1.ox);
    const double y2 = Units(v1.oy);
    const double z2 = Units(v1.oz);
    const double x3 = Units(v2.ox);
    const double y3 = Units(v2.oy);
    const double z3 = Units(v2.oz);
    // Exact in double for whole-unit corners; a component of a very large
    // polygon may leave 32 bits, and then saturates.
    const double xlen = TruncateToInt32((y1 - y2) * (z1 - z3) - (z1 - z2) * (y1 - y3));
    const double ylen = TruncateToInt32((z1 - z2) * (x1 - x3) - (x1 - x2) * (z1 - z3));
    const double zlen = TruncateToInt32((x1 - x2) * (y1 - y3) - (y1 - y2) * (x1 - x3));
    const double length = std::sqrt(xlen * xlen + ylen * ylen + zlen * zlen);
    // Corners on one line end here, as does a polygon whose components all truncated to 0.
    if (length == 0.0) {
      p.Normalox = 0;
      p.Normaloy = 0;
      p.Normaloz = 0;
      continue;
    }
    p.Normalox = TruncateToInt32(xlen / length * 65536.0);
    p.Normaloy = TruncateToInt32(ylen / length * 65536.0);
    p.Normaloz = TruncateToInt32(zlen / length * 65536.0);
  }
}

void Rotate_Normals() {
  // Taken once, so every polygon gets the same rotation.
  const Rotation rotation = CurrentRotation();
  for (int i = 0; i < Object.NumOfPolygons; ++i) RotateNormal(rotation, Object.Polygon[i]);
}
