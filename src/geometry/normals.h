// Face normals: once in object coordinates, then turned with every frame.
#pragma once

#include "geometry/rotation.h"
#include "model/object.h"

// Fills Normalox, Normaloy, Normaloz of every polygon of Object from its
// first three corners. A polygon whose corners give no direction (on one line,
// or coinciding) gets (0, 0, 0) and so the middle shade of its ramp.
void CalculateNormals();

// Fills Normalwx, Normalwy, Normalwz of every polygon: the object normal
// turned by the current angles, then negated.
void Rotate_Normals();

// The same for one polygon, with the rotation fetched once by the caller.
inline void RotateNormal(const Rotation& rotation, PolygonTYPE& p) {
  Fixedpoint nx = 0;
  Fixedpoint ny = 0;
  Fixedpoint nz = 0;
  RotateStages(rotation, p.Normalox, p.Normaloy, p.Normaloz, nx, ny, nz);
  p.Normalwx = FixedNeg(nx);
  p.Normalwy = FixedNeg(ny);
  p.Normalwz = FixedNeg(nz);
}
