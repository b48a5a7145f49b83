// Which way a closed surface faces: its faces made to agree across every
// shared edge, then the whole surface turned outward by its signed volume.
// The scene's own winding is not trusted for closed surfaces: some
// exporters write them inside out.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "import/mesh.h"

namespace kalimport {

namespace {

struct EdgeUse {
  std::uint32_t face = 0;
  // True when the face runs the edge from its lower to its higher vertex.
  bool forward = false;
};

struct EdgeUses {
  EdgeUse use[2];
  int count = 0;
};

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
  return a < b ? (static_cast<std::uint64_t>(a) << 32) | b
               : (static_cast<std::uint64_t>(b) << 32) | a;
}

// Six times the volume the faces enclose, measured from origin (positive
// when the right-hand normals point outward).
double SignedVolume(const SourceMesh& mesh, const std::vector<std::uint32_t>& faces,
                    const std::vector<char>& flip, Vec3 origin) {
  double volume = 0.0;
  for (std::uint32_t f : faces) {
    const std::vector<std::uint32_t>& c = mesh.faces[f].corners;
    const Vec3 p0 = mesh.positions[c[0]] - origin;
    double part = 0.0;
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
      part += Dot(p0, Cross(mesh.positions[c[i]] - origin, mesh.positions[c[i + 1]] - origin));
    }
    volume += flip[f] != 0 ? -part : part;
  }
  return volume;
}

}  // namespace

std::vector<ClosedPart> FindClosedParts(const SourceMesh& mesh) {
  std::vector<ClosedPart> parts;
  const std::size_t face_count = mesh.faces.size();
  std::unordered_map<std::uint64_t, EdgeUses> edges;
  edges.reserve(face_count * 2);
  for (std::uint32_t f = 0; f < face_count; ++f) {
    const std::vector<std::uint32_t>& c = mesh.faces[f].corners;
    for (std::size_t i = 0; i < c.size(); ++i) {
      const std::uint32_t a = c[i];
      const std::uint32_t b = c[(i + 1) % c.size()];
      if (a == b) continue;
      EdgeUses& uses = edges[EdgeKey(a, b)];
      if (uses.count < 2) uses.use[uses.count] = {f, a < b};
      ++uses.count;
    }
  }

  // Whether each face is to be reversed, and whether the walk reached it.
  std::vector<char> flip(face_count, 0);
  std::vector<char> seen(face_count, 0);
  std::vector<std::uint32_t> part;
  std::vector<std::uint32_t> queue;
  for (std::uint32_t start = 0; start < face_count; ++start) {
    if (seen[start] != 0) continue;
    part.clear();
    queue.assign(1, start);
    seen[start] = 1;
    bool closed = true;
    bool orientable = true;
    while (!queue.empty()) {
      const std::uint32_t f = queue.back();
      queue.pop_back();
      part.push_back(f);
      const std::vector<std::uint32_t>& c = mesh.faces[f].corners;
      for (std::size_t i = 0; i < c.size(); ++i) {
        const std::uint32_t a = c[i];
        const std::uint32_t b = c[(i + 1) % c.size()];
        if (a == b) continue;
        const EdgeUses& uses = edges[EdgeKey(a, b)];
        if (uses.count != 2) {
          closed = false;
          continue;
        }
        const bool first_is_self = uses.use[0].face == f && uses.use[0].forward == (a < b);
        const EdgeUse& self = first_is_self ? uses.use[0] : uses.use[1];
        const EdgeUse& other = first_is_self ? uses.use[1] : uses.use[0];
        // Two faces agree on a shared edge when they run it in opposite
        // directions.
        const bool self_forward = self.forward != (flip[f] != 0);
        if (seen[other.face] == 0) {
          seen[other.face] = 1;
          flip[other.face] = static_cast<char>(other.forward == self_forward ? 1 : 0);
          queue.push_back(other.face);
        } else if ((other.forward != (flip[other.face] != 0)) == self_forward) {
          orientable = false;
        }
      }
    }
    if (!closed || !orientable) continue;
    Vec3 origin;
    for (std::uint32_t f : part) origin = origin + mesh.positions[mesh.faces[f].corners[0]];
    origin = origin * (1.0 / static_cast<double>(part.size()));
    const bool inward = SignedVolume(mesh, part, flip, origin) < 0.0;
    ClosedPart closed_part;
    closed_part.faces = part;
    std::sort(closed_part.faces.begin(), closed_part.faces.end());
    for (std::uint32_t f : closed_part.faces) {
      const bool reverse = (flip[f] != 0) != inward;
      closed_part.reverse.push_back(static_cast<char>(reverse ? 1 : 0));
    }
    parts.push_back(std::move(closed_part));
  }
  return parts;
}

void OrientClosedParts(SourceMesh& mesh, Report& report) {
  for (const ClosedPart& part : FindClosedParts(mesh)) {
    ++report.closed_parts;
    bool turned = false;
    for (std::size_t i = 0; i < part.faces.size(); ++i) {
      if (part.reverse[i] == 0) continue;
      std::vector<std::uint32_t>& c = mesh.faces[part.faces[i]].corners;
      std::reverse(c.begin(), c.end());
      turned = true;
    }
    if (turned) ++report.parts_turned;
  }
}

}  // namespace kalimport
