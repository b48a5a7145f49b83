// Each polygon's shade for the frame, from its turned normal and the light.
#pragma once

#include "geometry/fixedpoint.h"
#include "geometry/light.h"
#include "model/object.h"

// The dot product of the polygon shaded last, as a raw Fixedpoint count.
extern float dotproduct;

// Each colour number owns a ramp of 32 palette entries.
constexpr int kRampEntries = 32;
// 16.0: spreads the dot product's -1..1 over the shade offsets -16..16.
constexpr Fixedpoint kShadeSteps = 16 * kFixedOne;

// One polygon's Color from its turned normal: 32 x ShadingColor plus one
// shade step for every 4096 of the dot product, rounded down and not clamped.
inline void ShadePolygon(PolygonTYPE& p) {
  const Fixedpoint d =
      FixedAdd(FixedAdd(FixedMul(p.Normalwx, LightSource.x), FixedMul(p.Normalwy, LightSource.y)),
               FixedMul(p.Normalwz, LightSource.z));
  dotproduct = static_cast<float>(d);
  p.Color = Wrap16(kRampEntries * p.ShadingColor + WholePart(FixedMul(d, kShadeSteps)));
}

// ShadePolygon for every polygon of Object.
void CalculateColor();
