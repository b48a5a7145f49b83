#include "geometry/transform.h"

#include <cstdint>

#include "geometry/rotation.h"
#include "model/object.h"

namespace {

constexpr std::int16_t kCentreX = 160;
constexpr std::int16_t kCentreY = 120;
// 256.0: pixels per unit at a depth of one unit.
constexpr Fixedpoint kProjectionScale = 256 * kFixedOne;
// From 128.0 on, 256 x q no longer has a 16-bit whole part.
constexpr Fixedpoint kQuotientLimit = 128 * kFixedOne;

// centre + the whole part of 256 x q, in 16-bit arithmetic. A quotient whose
// scaled value leaves 16 bits (a vertex in or next to the viewer's plane)
// saturates the coordinate instead of wrapping.
std::int16_t Project(std::int16_t centre, Fixedpoint q) {
  if (q >= kQuotientLimit) return INT16_MAX;
  if (q <= -kQuotientLimit) return INT16_MIN;
  return Wrap16(centre + WholePart(FixedMul(q, kProjectionScale)));
}

}  // namespace

void Rotate_vector_object() {
  const Rotation rotation = CurrentRotation();
  const Fixedpoint viewer = static_cast<Fixedpoint>(distance) * kFixedOne;
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    RotateStages(rotation, v.ox, v.oy, v.oz, v.wx, v.wy, v.wz);
    const Fixedpoint depth = FixedSub(v.wz, viewer);
    v.sx = Project(kCentreX, FixedDiv(v.wx, depth));
    v.sy = Project(kCentreY, FixedDiv(v.wy, depth));
    v.sz = Wrap16(WholePart(v.wz) - distance);
  }
}
