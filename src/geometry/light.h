// The one directional light that shades the object.
#pragma once

#include "geometry/fixedpoint.h"

// A unit vector of length 65536 in world coordinates, pointing from the
// object toward the light.
struct LightSourceTYPE {
  Fixedpoint x = 0;
  Fixedpoint y = 0;
  Fixedpoint z = 0;
};

extern LightSourceTYPE LightSource;

// A light given with x to the right of the screen, y up and z toward the
// viewer, as held in LightSource: x negated (world +x runs to the left),
// divided by the length, times 65536, truncated toward zero. Any finite
// direction other than 0, however long or short, has a length; (0, 0, 0) or
// a component that is not finite gives (0, 0, 0) rather than NaNs.
LightSourceTYPE LightFromDirection(double xlen, double ylen, double zlen);

// The light from (10, 10, 10): (-37837, 37837, 37837).
void SetupLightSourceDefault();
