// The three stages that turn a vector by the current angles, shared by the
// vertices and the face normals so both turn exactly alike.
#pragma once

#include "geometry/fixedpoint.h"
#include "geometry/tables.h"
#include "geometry/view.h"

// The six table entries of the current angles, fetched once per pass.
struct Rotation {
  Fixedpoint cosxangle = 0;
  Fixedpoint sinxangle = 0;
  Fixedpoint cosyangle = 0;
  Fixedpoint sinyangle = 0;
  Fixedpoint coszangle = 0;
  Fixedpoint sinzangle = 0;
};

inline Rotation CurrentRotation() {
  Rotation r;
  r.cosxangle = cosine[xangle];
  r.sinxangle = sine[xangle];
  r.cosyangle = cosine[yangle];
  r.sinyangle = sine[yangle];
  r.coszangle = cosine[zangle];
  r.sinzangle = sine[zangle];
  return r;
}

// Stage 1 about x, stage 2 about y (each with a reflection), stage 3 about z:
// together a plain rotation that maps object (x, y, z) to world (-x, z, y) at
// all angles 0.
inline void RotateStages(const Rotation& r, Fixedpoint ox, Fixedpoint oy, Fixedpoint oz,
                         Fixedpoint& wx, Fixedpoint& wy, Fixedpoint& wz) {
  wz = FixedSub(FixedMul(oy, r.cosxangle), FixedMul(oz, r.sinxangle));
  wy = FixedAdd(FixedMul(oy, r.sinxangle), FixedMul(oz, r.cosxangle));
  wx = ox;
  // The negation comes before the multiply, so FixedMul's rounding down
  // applies to -wx: not always the same as negating the product.
  const Fixedpoint nx = FixedAdd(FixedMul(FixedNeg(wx), r.cosyangle), FixedMul(wz, r.sinyangle));
  const Fixedpoint nz = FixedAdd(FixedMul(wx, r.sinyangle), FixedMul(wz, r.cosyangle));
  wx = nx;
  wz = nz;
  const Fixedpoint mx = FixedSub(FixedMul(wx, r.coszangle), FixedMul(wy, r.sinzangle));
  const Fixedpoint my = FixedAdd(FixedMul(wx, r.sinzangle), FixedMul(wy, r.coszangle));
  wx = mx;
  wy = my;
}
