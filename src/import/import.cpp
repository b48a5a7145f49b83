// The conversion: gather the scene, turn closed surfaces outward, size and
// centre it, round it to whole units, keep or split each face, and simplify
// when the result is over the object file's limits.
#include "import/import.h"

#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/mesh.h"
#include "model/object.h"

namespace kalimport {

namespace {

// The radius that fits the screen at the default viewing distance of 256:
// a sphere of radius R at distance d shows 256 R / sqrt(d^2 - R^2) pixels
// from the centre, here about 109 of the 120 to the screen's top and bottom
// edges, leaving a margin for the rounding of the corners.
constexpr double kFitRadius = 100.0;
// A polygon is flat when no corner is further from its plane than this part
// of its size.
constexpr double kFlatness = 1e-3;
// Polygons are joined when their normals are within about half a degree and
// every corner of the result is within half a unit of its plane.
constexpr double kJoinCosine = 0.99995;
constexpr double kJoinFlatness = 0.5;
constexpr int kJoinPasses = 24;

struct IntPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;
};

IntPoint Minus(IntPoint a, IntPoint b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
IntPoint CrossInt(IntPoint a, IntPoint b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool IsZero(IntPoint a) { return a.x == 0 && a.y == 0 && a.z == 0; }
Vec3 ToVec(IntPoint a) {
  return {static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z)};
}
double NormSquared(IntPoint a) {
  const Vec3 v = ToVec(a);
  return Dot(v, v);
}

std::uint64_t PackKey(IntPoint p) {
  return (static_cast<std::uint64_t>(p.x + 32768) << 32) |
         (static_cast<std::uint64_t>(p.y + 32768) << 16) | static_cast<std::uint64_t>(p.z + 32768);
}

std::int64_t RoundUnit(double v) {
  const double r = std::round(v);
  return static_cast<std::int64_t>(std::clamp(r, -32767.0, 32767.0));
}

struct Counts {
  long faces_split = 0;
  long triangles_from_splits = 0;
  long collapsed = 0;
  long repeated = 0;
  long joined = 0;
  std::array<long, kColourCount + 1> colours{};
};

// The edges of the polygons not gone, each as a slot (polygon i's edge from
// its corner k to the next is slot first[i] + k), and for each slot the one
// other slot on the same two vertices when exactly two polygons run that
// edge. Found by bucketing the slots by their lower vertex, so that a pass
// over a large model costs a few sorts of short lists.
struct EdgePairs {
  static constexpr std::uint32_t kNone = 0xffffffffU;
  std::vector<std::size_t> first;
  std::vector<std::uint32_t> owner;    // the slot's polygon
  std::vector<char> forward;           // run from the lower vertex to the higher
  std::vector<std::uint32_t> partner;  // or kNone

  void Find(const std::vector<Polygon>& polygons, const std::vector<char>& gone,
            std::size_t vertex_count) {
    first.assign(polygons.size() + 1, 0);
    std::size_t total = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      first[i] = total;
      if (gone[i] == 0) total += polygons[i].corners.size();
    }
    first[polygons.size()] = total;
    owner.resize(total);
    forward.resize(total);
    partner.assign(total, kNone);
    low_.resize(total);
    high_.resize(total);
    bucket_.assign(vertex_count + 1, 0);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      if (gone[i] != 0) continue;
      const std::vector<int>& c = polygons[i].corners;
      for (std::size_t k = 0; k < c.size(); ++k) {
        const std::size_t slot = first[i] + k;
        const int a = c[k];
        const int b = c[(k + 1) % c.size()];
        owner[slot] = static_cast<std::uint32_t>(i);
        forward[slot] = static_cast<char>(a < b ? 1 : 0);
        low_[slot] = std::min(a, b);
        high_[slot] = std::max(a, b);
        ++bucket_[static_cast<std::size_t>(low_[slot]) + 1];
      }
    }
    for (std::size_t v = 0; v < vertex_count; ++v) bucket_[v + 1] += bucket_[v];
    order_.resize(total);
    fill_.assign(bucket_.begin(), bucket_.end() - 1);
    for (std::size_t slot = 0; slot < total; ++slot) {
      order_[fill_[static_cast<std::size_t>(low_[slot])]++] = static_cast<std::uint32_t>(slot);
    }
    for (std::size_t v = 0; v < vertex_count; ++v) {
      const auto begin = order_.begin() + static_cast<std::ptrdiff_t>(bucket_[v]);
      const auto end = order_.begin() + static_cast<std::ptrdiff_t>(bucket_[v + 1]);
      std::sort(begin, end, [&](std::uint32_t x, std::uint32_t y) {
        return high_[x] != high_[y] ? high_[x] < high_[y] : x < y;
      });
      for (auto run = begin; run != end;) {
        auto next = run + 1;
        while (next != end && high_[*next] == high_[*run]) ++next;
        if (next - run == 2) {
          partner[run[0]] = run[1];
          partner[run[1]] = run[0];
        }
        run = next;
      }
    }
  }

 private:
  std::vector<int> low_;
  std::vector<int> high_;
  std::vector<std::size_t> bucket_;
  std::vector<std::size_t> fill_;
  std::vector<std::uint32_t> order_;
};

// The sized mesh rounded to whole units: what is left of each face, kept or
// split, on vertices numbered in the order the polygons first use them.
//
// Rounding can flatten a thin face onto a line. Dropping it would leave a
// crack along the line (the faces beside it meet its long edge at one end and
// its short edges at the other), so the corner it had in the middle of its
// long edge is put into the face across that edge, and the surface stays
// closed. For the same reason corners that end up on a straight edge are
// kept.
class Builder {
 public:
  explicit Builder(const SourceMesh& mesh)
      : mesh_(mesh), rounded_(mesh.positions.size()), done_(mesh.positions.size(), 0) {}

  Model Run(Counts& counts) {
    for (const Face& face : mesh_.faces) AddFace(face, counts);
    DropRepeats(counts);
    MendCracks();
    JoinCoplanar(counts);
    for (Polygon& p : model_.polygons) StartWhereTheyWiden(p);
    Renumber();
    return std::move(model_);
  }

 private:
  IntPoint Rounded(std::uint32_t v) {
    if (done_[v] == 0) {
      const Vec3 p = mesh_.positions[v];
      rounded_[v] = {RoundUnit(p.x), RoundUnit(p.y), RoundUnit(p.z)};
      done_[v] = 1;
    }
    return rounded_[v];
  }

  int OutputVertex(IntPoint p) {
    auto [it, added] = index_.try_emplace(PackKey(p), static_cast<int>(model_.vertices.size()));
    if (added) {
      model_.vertices.push_back({static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                 static_cast<std::int16_t>(p.z)});
    }
    return it->second;
  }

  IntPoint At(int vertex) const {
    const Vertex& v = model_.vertices[static_cast<std::size_t>(vertex)];
    return {v.x, v.y, v.z};
  }

  // The viewer takes a polygon's normal and its facing from its first three
  // corners: start where they span the most.
  void StartWhereTheyWiden(Polygon& p) const {
    const std::size_t n = p.corners.size();
    std::size_t start = 0;
    double best = -1.0;
    for (std::size_t i = 0; i < n; ++i) {
      const IntPoint a = At(p.corners[i]);
      const double area = NormSquared(
          CrossInt(Minus(At(p.corners[(i + 1) % n]), a), Minus(At(p.corners[(i + 2) % n]), a)));
      if (area > best) {
        best = area;
        start = i;
      }
    }
    std::rotate(p.corners.begin(), p.corners.begin() + static_cast<std::ptrdiff_t>(start),
                p.corners.end());
  }

  void Emit(const std::vector<IntPoint>& points, int colour, Counts& counts) {
    Polygon polygon;
    polygon.colour = colour;
    polygon.corners.reserve(points.size());
    for (const IntPoint& p : points) polygon.corners.push_back(OutputVertex(p));
    model_.polygons.push_back(std::move(polygon));
    ++counts.colours[static_cast<std::size_t>(std::clamp(colour, 0, kColourCount))];
  }

  // A face flattened onto a line: its two ends and what lies between.
  void Flattened(const std::vector<IntPoint>& points, Counts& counts) {
    ++counts.collapsed;
    if (points.size() < 3) return;
    std::size_t a = 0;
    std::size_t b = 1;
    double longest = -1.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (std::size_t j = i + 1; j < points.size(); ++j) {
        const double d = NormSquared(Minus(points[j], points[i]));
        if (d > longest) {
          longest = d;
          a = i;
          b = j;
        }
      }
    }
    Line line;
    line.a = points[a];
    line.b = points[b];
    for (const IntPoint& p : points) {
      const std::uint64_t key = PackKey(p);
      if (key == PackKey(line.a) || key == PackKey(line.b)) continue;
      if (std::none_of(line.between.begin(), line.between.end(),
                       [&](const IntPoint& q) { return PackKey(q) == key; })) {
        line.between.push_back(p);
      }
    }
    lines_.push_back(std::move(line));
  }

  static bool Flat(const std::vector<Vec3>& points) {
    const Vec3 normal = NewellNormal(points);
    const double length = Length(normal);
    if (length == 0.0) return false;
    const Vec3 unit = normal * (1.0 / length);
    Vec3 low = points[0];
    Vec3 high = points[0];
    for (const Vec3& p : points) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    const double tolerance = kFlatness * Length(high - low);
    const double d0 = Dot(points[0], unit);
    for (const Vec3& p : points) {
      if (std::fabs(Dot(p, unit) - d0) > tolerance) return false;
    }
    return true;
  }

  static std::vector<IntPoint> WithoutStraightCorners(std::vector<IntPoint> points) {
    for (bool changed = true; changed && points.size() >= 3;) {
      changed = false;
      for (std::size_t i = 0; i < points.size() && points.size() >= 3; ++i) {
        const std::size_t n = points.size();
        const IntPoint a = points[(i + n - 1) % n];
        const IntPoint b = points[i];
        const IntPoint c = points[(i + 1) % n];
        if (IsZero(CrossInt(Minus(b, a), Minus(c, b)))) {
          points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
          break;
        }
      }
    }
    return points;
  }

  static std::vector<Vec3> ToVecs(const std::vector<IntPoint>& points) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const IntPoint& p : points) out.push_back(ToVec(p));
    return out;
  }

  // Corners where the outline runs straight back the way it came add no
  // area, and leave the polygon visiting a vertex twice.
  static std::vector<IntPoint> WithoutSpikes(std::vector<IntPoint> points) {
    for (bool changed = true; changed && points.size() >= 3;) {
      changed = false;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t n = points.size();
        const IntPoint a = points[(i + n - 1) % n];
        const IntPoint b = points[i];
        const IntPoint c = points[(i + 1) % n];
        const IntPoint in = Minus(b, a);
        const IntPoint out = Minus(c, b);
        const bool back =
            IsZero(CrossInt(in, out)) && in.x * out.x + in.y * out.y + in.z * out.z <= 0;
        const bool repeated = PackKey(a) == PackKey(b);
        if (back || repeated) {
          points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
          changed = true;
          break;
        }
      }
    }
    return points;
  }

  static bool OnOneLine(const std::vector<IntPoint>& points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
      if (!IsZero(CrossInt(Minus(points[1], points[0]), Minus(points[i], points[0])))) return false;
    }
    return true;
  }

  static bool Distinct(const std::vector<IntPoint>& points) {
    std::vector<std::uint64_t> keys;
    keys.reserve(points.size());
    for (const IntPoint& p : points) keys.push_back(PackKey(p));
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }

  void AddFace(const Face& face, Counts& counts) {
    std::vector<IntPoint> rounded;
    rounded.reserve(face.corners.size());
    for (std::uint32_t c : face.corners) {
      const IntPoint p = Rounded(c);
      if (rounded.empty() || PackKey(rounded.back()) != PackKey(p)) rounded.push_back(p);
    }
    while (rounded.size() > 1 && PackKey(rounded.front()) == PackKey(rounded.back())) {
      rounded.pop_back();
    }
    const std::vector<IntPoint> points = WithoutSpikes(rounded);
    const std::vector<IntPoint> turning = WithoutStraightCorners(points);
    if (turning.size() < 3) {
      if (OnOneLine(rounded)) {
        Flattened(rounded, counts);
      } else {
        ++counts.collapsed;
      }
      return;
    }
    std::vector<Vec3> source;
    source.reserve(face.corners.size());
    for (std::uint32_t c : face.corners) source.push_back(mesh_.positions[c]);
    const Vec3 facing = NewellNormal(source);
    const std::vector<Vec3> whole = ToVecs(turning);
    // Rounding can turn a thin face over: then it is a sliver seen from
    // behind, and goes.
    if (Dot(NewellNormal(whole), facing) <= 0.0) {
      ++counts.collapsed;
      return;
    }
    if (static_cast<int>(points.size()) <= kMaxPolygonCorners && Distinct(points) &&
        (turning.size() == 3 || (Flat(source) && StrictlyConvex(whole)))) {
      Emit(points, face.colour, counts);
      return;
    }
    ++counts.faces_split;
    for (const auto& t : Triangulate(ToVecs(points))) {
      const std::vector<IntPoint> triangle = {points[static_cast<std::size_t>(t[0])],
                                              points[static_cast<std::size_t>(t[1])],
                                              points[static_cast<std::size_t>(t[2])]};
      const IntPoint normal =
          CrossInt(Minus(triangle[1], triangle[0]), Minus(triangle[2], triangle[0]));
      if (IsZero(normal)) {
        Flattened(triangle, counts);
        continue;
      }
      if (Dot(ToVec(normal), facing) <= 0.0) {
        ++counts.collapsed;
        continue;
      }
      Emit(triangle, face.colour, counts);
      ++counts.triangles_from_splits;
    }
  }

  // The vertices in the order the polygons first use them, none unused.
  void Renumber() {
    std::vector<int> number(model_.vertices.size(), -1);
    std::vector<Vertex> used;
    used.reserve(model_.vertices.size());
    for (Polygon& p : model_.polygons) {
      for (int& c : p.corners) {
        int& n = number[static_cast<std::size_t>(c)];
        if (n < 0) {
          n = static_cast<int>(used.size());
          used.push_back(model_.vertices[static_cast<std::size_t>(c)]);
        }
        c = n;
      }
    }
    model_.vertices = std::move(used);
  }

  // A face that repeats another adds nothing; two that lie back to back on
  // the same corners (a fold the simplifier or the rounding left) are no
  // surface at all, and would show one of them from behind.
  void DropRepeats(Counts& counts) {
    std::map<std::vector<int>, std::size_t> seen;
    std::vector<char> drop(model_.polygons.size(), 0);
    for (std::size_t i = 0; i < model_.polygons.size(); ++i) {
      std::vector<int> forward = model_.polygons[i].corners;
      std::rotate(forward.begin(), std::min_element(forward.begin(), forward.end()), forward.end());
      std::vector<int> backward(forward.rbegin(), forward.rend());
      std::rotate(backward.begin(), std::min_element(backward.begin(), backward.end()),
                  backward.end());
      if (seen.count(forward) != 0) {
        drop[i] = 1;
        continue;
      }
      const auto opposite = seen.find(backward);
      if (opposite != seen.end() && drop[opposite->second] == 0) {
        drop[i] = 1;
        drop[opposite->second] = 1;
        continue;
      }
      seen.emplace(std::move(forward), i);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < model_.polygons.size(); ++i) {
      Polygon& p = model_.polygons[i];
      if (drop[i] != 0) {
        ++counts.repeated;
        --counts.colours[static_cast<std::size_t>(std::clamp(p.colour, 0, kColourCount))];
        continue;
      }
      if (kept != i) model_.polygons[kept] = std::move(p);
      ++kept;
    }
    model_.polygons.resize(kept);
  }

  Vec3 NormalOf(const std::vector<int>& corners) const {
    std::vector<Vec3> points;
    points.reserve(corners.size());
    for (int c : corners) points.push_back(ToVec(At(c)));
    return NewellNormal(points);
  }

  // Two polygons of one colour across an edge, joined when the result is
  // still flat to half a unit and convex: fewer, larger polygons draw
  // faster, and a flat side made of triangles (as STL and glTF files have
  // every face) becomes one face again.
  // np and nq are the polygons' normals (NormalOf).
  bool Joined(const Polygon& p, const Polygon& q, Vec3 np, Vec3 nq, int a, int b,
              std::vector<int>& out) const {
    // p runs a -> b and q runs b -> a.
    const std::size_t n = p.corners.size();
    const std::size_t m = q.corners.size();
    if (n + m - 2 > static_cast<std::size_t>(kMaxPolygonCorners)) return false;
    // Most neighbours are not on one plane: that is the first thing to know.
    const double lp = Length(np);
    const double lq = Length(nq);
    if (lp == 0.0 || lq == 0.0 || Dot(np, nq) < kJoinCosine * lp * lq) return false;
    const auto pa = std::find(p.corners.begin(), p.corners.end(), a) - p.corners.begin();
    const auto qb = std::find(q.corners.begin(), q.corners.end(), b) - q.corners.begin();
    out.clear();
    // p from b round to a, then q from after a round to before b.
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(p.corners[(static_cast<std::size_t>(pa) + 1 + i) % n]);
    for (std::size_t i = 2; i < m; ++i)
      out.push_back(q.corners[(static_cast<std::size_t>(qb) + i) % m]);
    std::vector<int> sorted = out;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    const Vec3 normal = NormalOf(out);
    const double length = Length(normal);
    if (length == 0.0) return false;
    const Vec3 unit = normal * (1.0 / length);
    const double d0 = Dot(ToVec(At(out[0])), unit);
    std::vector<IntPoint> points;
    points.reserve(out.size());
    for (int c : out) {
      if (std::fabs(Dot(ToVec(At(c)), unit) - d0) > kJoinFlatness) return false;
      points.push_back(At(c));
    }
    return StrictlyConvex(ToVecs(WithoutStraightCorners(points)));
  }

  void JoinCoplanar(Counts& counts) {
    std::vector<Polygon>& polygons = model_.polygons;
    std::vector<char> gone(polygons.size(), 0);
    // Each polygon's normal, kept until its corners change.
    std::vector<Vec3> normals(polygons.size());
    std::vector<char> normal_known(polygons.size(), 0);
    auto normal = [&](std::size_t i) {
      if (normal_known[i] == 0) {
        normals[i] = NormalOf(polygons[i].corners);
        normal_known[i] = 1;
      }
      return normals[i];
    };
    std::vector<int> joined;
    EdgePairs pairs;
    // A polygon that found no neighbour to join, none of them taken by
    // another join at the time, finds none again until a neighbour changes:
    // only the others are looked at again.
    std::vector<char> again(polygons.size(), 1);
    std::vector<char> touched(polygons.size(), 0);
    for (int pass = 0; pass < kJoinPasses; ++pass) {
      pairs.Find(polygons, gone, model_.vertices.size());
      for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (touched[i] == 0 || gone[i] != 0) continue;
        again[i] = 1;
        for (std::size_t slot = pairs.first[i]; slot < pairs.first[i + 1]; ++slot) {
          if (pairs.partner[slot] != EdgePairs::kNone) again[pairs.owner[pairs.partner[slot]]] = 1;
        }
      }
      std::fill(touched.begin(), touched.end(), 0);
      long joins = 0;
      for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (gone[i] != 0 || touched[i] != 0 || again[i] == 0) continue;
        again[i] = 0;
        const std::vector<int>& corners = polygons[i].corners;
        for (std::size_t k = 0; k < corners.size(); ++k) {
          const std::size_t slot = pairs.first[i] + k;
          const std::uint32_t other = pairs.partner[slot];
          if (other == EdgePairs::kNone) continue;
          const std::size_t j = pairs.owner[other];
          if (j == i || pairs.forward[slot] == pairs.forward[other] ||
              polygons[j].colour != polygons[i].colour) {
            continue;
          }
          if (gone[j] != 0 || touched[j] != 0) {
            again[i] = 1;
            continue;
          }
          const int a = corners[k];
          const int b = corners[(k + 1) % corners.size()];
          if (!Joined(polygons[i], polygons[j], normal(i), normal(j), a, b, joined)) continue;
          polygons[i].corners = joined;
          normal_known[i] = 0;
          gone[j] = 1;
          touched[i] = 1;
          touched[j] = 1;
          ++joins;
          break;
        }
      }
      counts.joined += joins;
      if (joins == 0) break;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      if (gone[i] != 0) {
        --counts.colours[static_cast<std::size_t>(std::clamp(polygons[i].colour, 0, kColourCount))];
        continue;
      }
      if (kept != i) polygons[kept] = std::move(polygons[i]);
      ++kept;
    }
    polygons.resize(kept);
  }

  static std::uint64_t EdgeKey(int a, int b) {
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return lo << 32 | hi;
  }

  void MendCracks() {
    if (lines_.empty()) return;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> edges;
    for (std::size_t p = 0; p < model_.polygons.size(); ++p) {
      const std::vector<int>& c = model_.polygons[p].corners;
      for (std::size_t i = 0; i < c.size(); ++i)
        edges[EdgeKey(c[i], c[(i + 1) % c.size()])].push_back(p);
    }
    for (const Line& line : lines_) {
      const auto ia = index_.find(PackKey(line.a));
      const auto ib = index_.find(PackKey(line.b));
      if (ia == index_.end() || ib == index_.end()) continue;
      // Numbers, not iterators: new vertices below may move the index.
      const int a = ia->second;
      const int b = ib->second;
      const auto found = edges.find(EdgeKey(a, b));
      if (found == edges.end()) continue;
      // A copy: the edges added below may move the map's contents.
      const std::vector<std::size_t> candidates = found->second;
      for (std::size_t p : candidates) {
        std::vector<int>& c = model_.polygons[p].corners;
        if (c.size() + line.between.size() > static_cast<std::size_t>(kMaxPolygonCorners)) continue;
        for (std::size_t i = 0; i < c.size(); ++i) {
          const int from = c[i];
          const int to = c[(i + 1) % c.size()];
          if (EdgeKey(from, to) != EdgeKey(a, b)) continue;
          // The points in order from this edge's first corner to its last.
          std::vector<IntPoint> between = line.between;
          const IntPoint origin = At(from);
          std::sort(between.begin(), between.end(), [&](const IntPoint& u, const IntPoint& v) {
            return NormSquared(Minus(u, origin)) < NormSquared(Minus(v, origin));
          });
          std::vector<int> inserted;
          for (const IntPoint& q : between) {
            const int k = OutputVertex(q);
            if (std::find(c.begin(), c.end(), k) == c.end()) inserted.push_back(k);
          }
          if (inserted.empty()) break;
          c.insert(c.begin() + static_cast<std::ptrdiff_t>(i + 1), inserted.begin(),
                   inserted.end());
          int previous = from;
          for (int q : inserted) {
            edges[EdgeKey(previous, q)].push_back(p);
            previous = q;
          }
          edges[EdgeKey(previous, to)].push_back(p);
          break;
        }
      }
    }
  }

  struct Line {
    IntPoint a;
    IntPoint b;
    std::vector<IntPoint> between;
  };

  const SourceMesh& mesh_;
  std::vector<IntPoint> rounded_;
  std::vector<char> done_;
  std::unordered_map<std::uint64_t, int> index_;
  std::vector<Line> lines_;
  Model model_;
};

// The mesh moved so that its bounding sphere is at the origin, scaled to the
// radius wanted.
bool Fit(SourceMesh& mesh, const Options& options, Report& report, std::string& error) {
  std::vector<char> used(mesh.positions.size(), 0);
  for (const Face& f : mesh.faces) {
    for (std::uint32_t c : f.corners) used[c] = 1;
  }
  const double inf = std::numeric_limits<double>::infinity();
  Vec3 low{inf, inf, inf};
  Vec3 high{-inf, -inf, -inf};
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    if (used[i] == 0) continue;
    const Vec3 p = mesh.positions[i];
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  std::vector<Vec3> points;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    if (used[i] != 0) points.push_back(mesh.positions[i]);
  }
  auto reach = [&](Vec3 c) {
    double r = 0.0;
    for (const Vec3& p : points) r = std::max(r, Length(p - c));
    return r;
  };
  // The box's centre, or a sphere grown around the model's widest span
  // (within a few per cent of the smallest for most shapes), whichever is
  // smaller: the larger the object can be drawn, the less the rounding takes.
  Vec3 centre = (low + high) * 0.5;
  double radius = reach(centre);
  if (!points.empty()) {
    auto farthest = [&](Vec3 from) {
      Vec3 best = from;
      double d = -1.0;
      for (const Vec3& p : points) {
        if (Length(p - from) > d) {
          d = Length(p - from);
          best = p;
        }
      }
      return best;
    };
    const Vec3 a = farthest(points[0]);
    const Vec3 b = farthest(a);
    Vec3 c = (a + b) * 0.5;
    double r = Length(b - a) * 0.5;
    for (const Vec3& p : points) {
      const double d = Length(p - c);
      if (d > r) {
        // Grow just enough to take p in, keeping the far side in place.
        const double grown = (r + d) * 0.5;
        c = c + (p - c) * ((grown - r) / d);
        r = grown;
      }
    }
    r = reach(c);
    if (r < radius) {
      radius = r;
      centre = c;
    }
  }
  if (!std::isfinite(radius) || !std::isfinite(centre.x + centre.y + centre.z)) {
    error = "the model is too large to measure";
    return false;
  }
  const double wanted = options.size > 0 ? options.size : kFitRadius;
  const double scale = wanted / radius;
  if (radius == 0.0 || !std::isfinite(scale)) {
    error = "the model has no size: all its corners are at one point";
    return false;
  }
  for (Vec3& p : mesh.positions) p = (p - centre) * scale;
  report.scale = scale;
  report.radius = wanted;
  return true;
}

bool Fits(const Model& model, long budget) {
  return static_cast<long>(model.polygons.size()) <= budget &&
         static_cast<long>(model.vertices.size()) <= kMaxCount;
}

long TriangleCount(const SourceMesh& mesh) {
  long n = 0;
  for (const Face& f : mesh.faces) n += static_cast<long>(f.corners.size()) - 2;
  return n;
}

void Store(const Counts& counts, Report& report) {
  report.faces_split = counts.faces_split;
  report.triangles_from_splits = counts.triangles_from_splits;
  report.collapsed = counts.collapsed;
  report.repeated = counts.repeated;
  report.joined = counts.joined;
  report.colours = counts.colours;
}

Result Convert(const aiScene& scene, const Options& options) {
  Result result;
  Report& report = result.report;
  if (options.max_polygons < 1 || options.max_polygons > kMaxCount) {
    result.error = "the polygon budget must be 1.." + std::to_string(kMaxCount);
    return result;
  }
  if (options.size < 0 || options.size > kMaxCoordinate) {
    result.error = "the size must be 1.." + std::to_string(kMaxCoordinate);
    return result;
  }
  if (options.colour < 0 || options.colour > kColourCount) {
    result.error = "the colour must be 1.." + std::to_string(kColourCount);
    return result;
  }
  SourceMesh mesh = GatherScene(scene, options, report);
  if (mesh.faces.empty()) {
    if (report.meshes == 0) {
      result.error = "the scene has no meshes";
    } else if (report.invalid_faces == 0) {
      result.error = "the scene has no faces, only points or lines";
    } else {
      result.error = "none of its faces can be used: " + std::to_string(report.invalid_faces) +
                     " have corners that are not finite or not in their mesh";
    }
    return result;
  }
  OrientClosedParts(mesh, report);
  if (!Fit(mesh, options, report, result.error)) return result;

  Counts counts;
  result.model = Builder(mesh).Run(counts);
  const long budget = options.max_polygons;
  if (!Fits(result.model, budget)) {
    report.simplified = true;
    report.simplified_from = TriangleCount(mesh);
    long target = std::min(budget, report.simplified_from - 1);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const SourceMesh fewer = Simplify(mesh, target);
      counts = Counts{};
      result.model = Builder(fewer).Run(counts);
      report.simplified_to = static_cast<long>(fewer.faces.size());
      if (Fits(result.model, budget)) break;
      // Aim lower by what is still too much, unless the simplifier could not
      // come near the aim (it keeps the shape before the count).
      const double polygons = static_cast<double>(result.model.polygons.size());
      const double vertices = static_cast<double>(result.model.vertices.size());
      const double ratio = std::min(static_cast<double>(budget) / polygons, kMaxCount / vertices);
      if (static_cast<double>(fewer.faces.size()) > 1.5 * static_cast<double>(target)) break;
      target = std::max(1L, static_cast<long>(static_cast<double>(target) * ratio * 0.95));
    }
    if (!Fits(result.model, budget)) {
      result.error = "too detailed: " + std::to_string(result.model.polygons.size()) +
                     " polygons and " + std::to_string(result.model.vertices.size()) +
                     " vertices after simplifying, more than the " + std::to_string(budget) +
                     " polygons and " + std::to_string(kMaxCount) + " vertices allowed";
      return result;
    }
  }
  Store(counts, report);
  if (result.model.polygons.empty()) {
    result.error = "nothing is left once rounded to whole units (" +
                   std::to_string(report.collapsed) + " faces collapsed); try a larger --size";
    return result;
  }
  return result;
}

}  // namespace

// A scene can promise more than memory holds (a count in a file's header
// that the reader took at its word): that is a refusal like any other.
Result ImportScene(const aiScene& scene, const Options& options) {
  try {
    return Convert(scene, options);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  Result result;
  result.error = "not enough memory to convert it";
  return result;
}

namespace {

// Why the file cannot be read at all (missing, a directory, not allowed), in
// the system's words; empty when its first byte can be read.
std::string UnreadableReason(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::strerror(errno);
  errno = 0;
  std::fgetc(file);
  const int error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  return error != 0 ? std::strerror(error) : std::string();
}

// A PLY header cut short before its end_header line sends the asset
// library's reader round in circles for ever; such a file (one that starts
// as a PLY file and has no end_header anywhere) is refused before it.
bool PlyHeaderCutShort(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char start[4];
  const bool ply = std::fread(start, 1, sizeof start, file) == sizeof start &&
                   std::memcmp(start, "ply", 3) == 0 && (start[3] == '\n' || start[3] == '\r');
  bool ended = false;
  if (ply) {
    static constexpr std::string_view kEnd = "end_header";
    std::string window;
    char buffer[65536];
    std::size_t n = 0;
    while (!ended && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      window.append(buffer, n);
      ended = window.find(kEnd) != std::string::npos;
      // What could still be the start of the word, for the next block.
      if (window.size() > kEnd.size()) window.erase(0, window.size() - kEnd.size());
    }
  }
  std::fclose(file);
  return ply && !ended;
}

}  // namespace

Result ImportFile(const std::string& path, const Options& options) {
  if (PlyHeaderCutShort(path)) {
    Result result;
    result.error = "cannot read it: a PLY header without its end_header line";
    return result;
  }
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);
  if (scene == nullptr) {
    Result result;
    if (const std::string unreadable = UnreadableReason(path); !unreadable.empty()) {
      result.error = "cannot read it: " + unreadable;
      return result;
    }
    std::string why = importer.GetErrorString();
    // One line, whatever the reader said.
    for (char& c : why) {
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    while (!why.empty() && why.back() == ' ') why.pop_back();
    result.error = why.empty() ? "not a model that can be read" : "cannot read it: " + why;
    return result;
  }
  return ImportScene(*scene, options);
}

}  // namespace kalimport
