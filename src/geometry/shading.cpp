#include "geometry/shading.h"

#include "geometry/light.h"
#include "model/object.h"

float dotproduct = 0.0f;

namespace {
// Each colour number owns a ramp of 32 palette entries.
constexpr int kRampEntries = 32;
// 16.0: spreads the dot product's -1..1 over the shade offsets -16..16.
constexpr Fixedpoint kShadeSteps = 16 * kFixedOne;
}  // namespace

void CalculateColor() {
  for (int i = 0; i < Object.NumOfPolygons; ++i) {
    PolygonTYPE& p = Object.Polygon[i];
    const Fixedpoint d =
        FixedAdd(FixedAdd(FixedMul(p.Normalwx, LightSource.x), FixedMul(p.Normalwy, LightSource.y)),
                 FixedMul(p.Normalwz, LightSource.z));
    dotproduct = static_cast<float>(d);
    p.Color = Wrap16(kRampEntries * p.ShadingColor + WholePart(FixedMul(d, kShadeSteps)));
  }
}
