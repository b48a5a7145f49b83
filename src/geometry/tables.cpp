#include "geometry/tables.h"

#include <cmath>
#include <limits>

Fixedpoint cosine[kDegreesPerTurn] = {};
Fixedpoint sine[kDegreesPerTurn] = {};

// The tables are worked out with the x87's 64-bit significand: the three
// entries next to +-1 then come out just inside it (65535, not 65536), as the
// viewer has always had them, where a double rounds them to +-1. The only
// other width checked against the tables is the 113-bit significand of the
// browser build's 128-bit long double (which gives every entry the same);
// none else is accepted.
static_assert(std::numeric_limits<long double>::digits == 64 ||
                  std::numeric_limits<long double>::digits == 113,
              "the angle tables need an 80-bit or a 128-bit long double");

namespace {
// The short value of pi that the tables were always built with: every angle
// falls a little short of its degree, which is why sine[90] is 65535.
constexpr double kTablePi = 3.14159265;
}  // namespace

void Create_lookup_tables() {
  for (int i = 0; i < kDegreesPerTurn; ++i) {
    // The angle was always worked out as i * 360 / 360 degrees, which is i
    // exactly in any binary format: the factor is left out.
    const long double degrees = static_cast<long double>(i);
    const double angle = static_cast<double>(degrees * kTablePi / 180.0L);
    const long double radians = angle;
    cosine[i] = TruncateToInt32(std::cos(radians) * 65536.0L);
    sine[i] = TruncateToInt32(std::sin(radians) * 65536.0L);
  }
}
