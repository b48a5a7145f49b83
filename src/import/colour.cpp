// The colour ramps by hue: a material's colour picks the ramp whose shades
// look most like it.
#include <algorithm>
#include <cmath>

#include "import/mesh.h"

namespace kalimport {

namespace {

// Below this saturation, or this brightness, a colour reads as grey.
constexpr double kGreySaturation = 0.2;
constexpr double kGreyValue = 0.08;

struct Ramp {
  int colour;
  double hue;  // degrees, of the ramp's middle shade in the viewer's palette
};

constexpr Ramp kRamps[] = {
    {2, 0.0},    // red
    {7, 30.0},   // brown
    {3, 58.0},   // yellow
    {6, 120.0},  // green
    {4, 226.0},  // blue
    {5, 293.0},  // purple
};

double Clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

int NearestColour(double red, double green, double blue) {
  const double r = Clamp01(red);
  const double g = Clamp01(green);
  const double b = Clamp01(blue);
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  if (max < kGreyValue || (max - min) / max < kGreySaturation) return 1;
  const double chroma = max - min;
  double hue = 0.0;
  if (max == r) {
    hue = 60.0 * std::fmod((g - b) / chroma + 6.0, 6.0);
  } else if (max == g) {
    hue = 60.0 * ((b - r) / chroma + 2.0);
  } else {
    hue = 60.0 * ((r - g) / chroma + 4.0);
  }
  int best = 1;
  double best_distance = 1e9;
  for (const Ramp& ramp : kRamps) {
    double d = std::fabs(hue - ramp.hue);
    d = std::min(d, 360.0 - d);
    if (d < best_distance) {
      best_distance = d;
      best = ramp.colour;
    }
  }
  return best;
}

}  // namespace kalimport
