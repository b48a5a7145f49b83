#include "geometry/light.h"

#include <algorithm>
#include <cmath>

LightSourceTYPE LightSource;

LightSourceTYPE LightFromDirection(double xlen, double ylen, double zlen) {
  LightSourceTYPE light;
  if (!std::isfinite(xlen) || !std::isfinite(ylen) || !std::isfinite(zlen)) return light;
  double squares = xlen * xlen + ylen * ylen + zlen * zlen;
  if (!std::isnormal(squares)) {
    // The squares overflowed, or underflowed into too few bits: the
    // direction is the same after dividing by the largest component, whose
    // square is then 1.
    const double largest = std::max({std::fabs(xlen), std::fabs(ylen), std::fabs(zlen)});
    if (largest == 0.0) return light;
    xlen /= largest;
    ylen /= largest;
    zlen /= largest;
    squares = xlen * xlen + ylen * ylen + zlen * zlen;
  }
  const double length = std::sqrt(squares);
  light.x = TruncateToInt32((-xlen / length) * 65536.0);
  light.y = TruncateToInt32((ylen / length) * 65536.0);
  light.z = TruncateToInt32((zlen / length) * 65536.0);
  return light;
}

void SetupLightSourceDefault() {
  // Up, right and toward the viewer in equal parts.
  constexpr double kDefaultComponent = 10.0;
  LightSource = LightFromDirection(kDefaultComponent, kDefaultComponent, kDefaultComponent);
}
