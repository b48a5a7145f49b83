// Fewer triangles for a model over the object file's limits, by meshopt's
// simplifier, which collapses edges while it keeps the surface's shape and
// its topology (a closed surface stays closed).
#include <meshoptimizer.h>

#include <algorithm>
#include <map>
#include <vector>

#include "import/mesh.h"

namespace kalimport {

SourceMesh Simplify(const SourceMesh& mesh, long target) {
  std::vector<float> positions;
  positions.reserve(mesh.positions.size() * 3);
  for (const Vec3& p : mesh.positions) {
    positions.push_back(static_cast<float>(p.x));
    positions.push_back(static_cast<float>(p.y));
    positions.push_back(static_cast<float>(p.z));
  }

  // The triangles of each colour, in the faces' own order.
  std::map<int, std::vector<unsigned>> by_colour;
  long total = 0;
  std::vector<Vec3> points;
  for (const Face& face : mesh.faces) {
    points.clear();
    for (std::uint32_t c : face.corners) points.push_back(mesh.positions[c]);
    std::vector<unsigned>& list = by_colour[face.colour];
    for (const auto& t : Triangulate(points)) {
      for (int k : t) list.push_back(face.corners[static_cast<std::size_t>(k)]);
      ++total;
    }
  }

  SourceMesh out;
  out.positions = mesh.positions;
  if (total == 0) return out;
  // Where colours meet, both sides keep their border so that no gap opens.
  const unsigned options = by_colour.size() > 1 ? meshopt_SimplifyLockBorder : 0;
  for (const auto& [colour, indices] : by_colour) {
    const long triangles = static_cast<long>(indices.size() / 3);
    const long share = std::max(1L, target * triangles / total);
    std::vector<unsigned> result(indices.size());
    // An error bound of 1 (the whole model's size) leaves the count alone to
    // decide how far to go.
    const std::size_t kept = meshopt_simplify(
        result.data(), indices.data(), indices.size(), positions.data(), mesh.positions.size(),
        sizeof(float) * 3, static_cast<std::size_t>(share) * 3, 1.0f, options, nullptr);
    for (std::size_t i = 0; i + 2 < kept; i += 3) {
      Face face;
      face.corners = {result[i], result[i + 1], result[i + 2]};
      face.colour = colour;
      out.faces.push_back(std::move(face));
    }
  }
  return out;
}

}  // namespace kalimport
