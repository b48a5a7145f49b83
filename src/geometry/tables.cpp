#include "geometry/tables.h"

#include <cmath>

Fixedpoint cosine[kDegreesPerTurn] = {};
Fixedpoint sine[kDegreesPerTurn] = {};

namespace {
// The short value of pi that the tables were always built with: every angle
// falls a little short of its degree, which is why sine[90] is 65535.
constexpr double kTablePi = 3.14159265;
}  // namespace

void Create_lookup_tables() {
  for (int i = 0; i < kDegreesPerTurn; ++i) {
    // The 64-bit significand decides the three entries next to +-1.
    const long double degrees = static_cast<long double>(i) * 360.0L / 360.0L;
    const double angle = static_cast<double>(degrees * kTablePi / 180.0L);
    const long double radians = angle;
    cosine[i] = TruncateToInt32(std::cos(radians) * 65536.0L);
    sine[i] = TruncateToInt32(std::sin(radians) * 65536.0L);
  }
}
