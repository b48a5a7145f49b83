// Splitting a polygon into triangles in its own plane.
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "import/mesh.h"

namespace kalimport {

Vec3 NewellNormal(const std::vector<Vec3>& points) {
  Vec3 n;
  const std::size_t count = points.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& a = points[i];
    const Vec3& b = points[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

namespace {

struct Point2 {
  double u = 0.0;
  double v = 0.0;
};

double Turn(Point2 a, Point2 b, Point2 c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

bool Inside(Point2 p, Point2 a, Point2 b, Point2 c) {
  return Turn(a, b, p) >= 0.0 && Turn(b, c, p) >= 0.0 && Turn(c, a, p) >= 0.0;
}

// The polygon seen along its normal, so that its own turn is positive.
std::vector<Point2> Flatten(const std::vector<Vec3>& points) {
  const Vec3 n = NewellNormal(points);
  const double ax = std::fabs(n.x);
  const double ay = std::fabs(n.y);
  const double az = std::fabs(n.z);
  std::vector<Point2> flat;
  flat.reserve(points.size());
  for (const Vec3& p : points) {
    if (az >= ax && az >= ay) {
      flat.push_back(n.z >= 0 ? Point2{p.x, p.y} : Point2{p.y, p.x});
    } else if (ax >= ay) {
      flat.push_back(n.x >= 0 ? Point2{p.y, p.z} : Point2{p.z, p.y});
    } else {
      flat.push_back(n.y >= 0 ? Point2{p.z, p.x} : Point2{p.x, p.z});
    }
  }
  return flat;
}

bool Convex(const std::vector<Point2>& flat) {
  const std::size_t n = flat.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (Turn(flat[i], flat[(i + 1) % n], flat[(i + 2) % n]) < 0.0) return false;
  }
  return true;
}

}  // namespace

bool StrictlyConvex(const std::vector<Vec3>& points) {
  const std::vector<Point2> flat = Flatten(points);
  const std::size_t n = flat.size();
  if (n < 3) return false;
  // Every corner turns the same way, and the turns add up to one full turn
  // (a star turns the same way at every corner, but twice round).
  double turning = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point2 a = flat[i];
    const Point2 b = flat[(i + 1) % n];
    const Point2 c = flat[(i + 2) % n];
    if (Turn(a, b, c) <= 0.0) return false;
    const double in = std::atan2(b.v - a.v, b.u - a.u);
    const double out = std::atan2(c.v - b.v, c.u - b.u);
    double d = out - in;
    while (d <= 0.0) d += 2.0 * std::numbers::pi;
    while (d > 2.0 * std::numbers::pi) d -= 2.0 * std::numbers::pi;
    turning += d;
  }
  return turning < 3.0 * std::numbers::pi;
}

std::vector<std::array<int, 3>> Triangulate(const std::vector<Vec3>& points) {
  std::vector<std::array<int, 3>> triangles;
  const int n = static_cast<int>(points.size());
  if (n < 3) return triangles;
  const std::vector<Point2> flat = Flatten(points);
  if (Convex(flat)) {
    for (int i = 1; i + 1 < n; ++i) triangles.push_back({0, i, i + 1});
    return triangles;
  }
  // Ear clipping: cut off a corner that turns the polygon's way and holds no
  // other corner, until a triangle is left. A polygon that crosses itself
  // may have no such corner; then the sharpest convex one goes, and failing
  // that any.
  std::vector<int> left(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) left[static_cast<std::size_t>(i)] = i;
  while (left.size() > 3) {
    const std::size_t m = left.size();
    std::size_t ear = m;
    std::size_t fallback = 0;
    double fallback_turn = -1e300;
    for (std::size_t i = 0; i < m && ear == m; ++i) {
      const int a = left[(i + m - 1) % m];
      const int b = left[i];
      const int c = left[(i + 1) % m];
      const Point2 pa = flat[static_cast<std::size_t>(a)];
      const Point2 pb = flat[static_cast<std::size_t>(b)];
      const Point2 pc = flat[static_cast<std::size_t>(c)];
      const double turn = Turn(pa, pb, pc);
      if (turn > fallback_turn) {
        fallback_turn = turn;
        fallback = i;
      }
      if (turn <= 0.0) continue;
      bool empty = true;
      for (std::size_t j = 0; j < m && empty; ++j) {
        const int k = left[j];
        if (k == a || k == b || k == c) continue;
        if (Inside(flat[static_cast<std::size_t>(k)], pa, pb, pc)) empty = false;
      }
      if (empty) ear = i;
    }
    if (ear == m) ear = fallback;
    triangles.push_back({left[(ear + m - 1) % m], left[ear], left[(ear + 1) % m]});
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
  }
  triangles.push_back({left[0], left[1], left[2]});
  return triangles;
}

}  // namespace kalimport
