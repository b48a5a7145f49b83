#include "geometry/light.h"

#include <cmath>

LightSourceTYPE LightSource;

LightSourceTYPE LightFromDirection(double xlen, double ylen, double zlen) {
  const double length = std::sqrt(xlen * xlen + ylen * ylen + zlen * zlen);
  LightSourceTYPE light;
  if (!(length > 0.0) || !std::isfinite(length)) return light;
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
