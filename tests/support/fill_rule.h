// The triangle filler's rule, as the tests and the fuzzer check it: a pixel
// belongs to a triangle when it lies in the closed triangle (edges included);
// the filler then leaves out the top vertex's row and clips to the columns.
#pragma once

#include <cstdint>

namespace kaltest {

struct Point {
  int x;
  int y;
};

// Twice the signed area of a, b, p: which side of the line a-b p is on.
inline std::int64_t Cross(Point a, Point b, Point p) {
  return static_cast<std::int64_t>(b.x - a.x) * (p.y - a.y) -
         static_cast<std::int64_t>(b.y - a.y) * (p.x - a.x);
}

inline bool InClosedTriangle(Point a, Point b, Point c, Point p) {
  const std::int64_t d0 = Cross(a, b, p);
  const std::int64_t d1 = Cross(b, c, p);
  const std::int64_t d2 = Cross(c, a, p);
  const bool negative = d0 < 0 || d1 < 0 || d2 < 0;
  const bool positive = d0 > 0 || d1 > 0 || d2 > 0;
  return !(negative && positive);
}

}  // namespace kaltest
