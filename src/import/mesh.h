// The importer's working mesh: every face of the scene in object axes, on
// positions shared by all faces, before it is sized and rounded.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "import/import.h"

namespace kalimport {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

struct Face {
  // Indices into SourceMesh::positions, in the object file's order: the
  // face's front is the side (V1 - V0) x (V2 - V0) points to.
  std::vector<std::uint32_t> corners;
  int colour = 1;
};

struct SourceMesh {
  std::vector<Vec3> positions;
  std::vector<Face> faces;
};

// The scene's meshes under their nodes' transforms, turned into object axes
// (x right, y toward the viewer, z up), with one colour number per face.
// Counts what it drops in report.
SourceMesh GatherScene(const aiScene& scene, const Options& options, Report& report);

// The colour number nearest to a colour of channels 0..1.
int NearestColour(double red, double green, double blue);

// Newell's normal: the polygon's area vector, robust for any corner count.
Vec3 NewellNormal(const std::vector<Vec3>& points);

// A closed surface (every edge of its faces shared by exactly two of them,
// which can be made to agree), and which of its faces must be reversed to
// face outward.
struct ClosedPart {
  std::vector<std::uint32_t> faces;  // ascending
  std::vector<char> reverse;         // one per face
};
std::vector<ClosedPart> FindClosedParts(const SourceMesh& mesh);

// Turns every closed surface that faces inward the right way round, and makes
// the faces of a closed surface agree with each other.
void OrientClosedParts(SourceMesh& mesh, Report& report);

// True when the polygon, seen along its normal, turns the same way at every
// corner and goes round once.
bool StrictlyConvex(const std::vector<Vec3>& points);

// Triangles covering the polygon, as corner positions into points: a fan
// when it is convex, ear clipping otherwise. Triangles follow the
// polygon's own order.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Vec3>& points);

// meshopt's simplifier on the mesh's triangles, colour by colour so that
// the seams between colours stay where they are, to at most target
// triangles where it can keep the shape.
SourceMesh Simplify(const SourceMesh& mesh, long target);

}  // namespace kalimport
