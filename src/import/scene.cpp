// From the asset library's scene to the working mesh: node transforms, the
// change of axes, shared positions, colours.
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "import/mesh.h"

namespace kalimport {

namespace {

// Row-major 4 x 4, in double so that deep hierarchies keep their precision.
struct Matrix {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

Matrix FromScene(const aiMatrix4x4& t) {
  const float* src[4] = {t[0], t[1], t[2], t[3]};
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = src[i][j];
  }
  return r;
}

double Determinant3(const Matrix& a) {
  return a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
         a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
         a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
}

Vec3 AxisVector(Axis axis) {
  switch (axis) {
    case Axis::kPosX: return {1, 0, 0};
    case Axis::kNegX: return {-1, 0, 0};
    case Axis::kPosY: return {0, 1, 0};
    case Axis::kNegY: return {0, -1, 0};
    case Axis::kPosZ: return {0, 0, 1};
    case Axis::kNegZ: return {0, 0, -1};
  }
  return {0, 1, 0};
}

// Model coordinates to object coordinates: the model's up becomes z, its
// front y (toward the viewer), and x is what lies to the right when the
// model is seen from the front. Seen on the screen the model keeps its
// handedness, but in coordinates this is always a reflection, because the
// object's axes are left-handed as the viewer shows them.
Matrix AxisChange(const Options& options) {
  const Vec3 up = AxisVector(options.up);
  const Vec3 front = AxisVector(options.front);
  const Vec3 right = Cross(up, front);
  Matrix r;
  const Vec3 rows[3] = {right, front, up};
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] = rows[i].x;
    r.m[i][1] = rows[i].y;
    r.m[i][2] = rows[i].z;
    r.m[i][3] = 0.0;
  }
  return r;
}

Vec3 Apply(const Matrix& a, const aiVector3D& v) {
  const double x = v.x;
  const double y = v.y;
  const double z = v.z;
  return {a.m[0][0] * x + a.m[0][1] * y + a.m[0][2] * z + a.m[0][3],
          a.m[1][0] * x + a.m[1][1] * y + a.m[1][2] * z + a.m[1][3],
          a.m[2][0] * x + a.m[2][1] * y + a.m[2][2] * z + a.m[2][3]};
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct PositionKey {
  std::uint64_t bits[3] = {};
  bool operator==(const PositionKey&) const = default;
};

struct PositionHash {
  std::size_t operator()(const PositionKey& k) const {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint64_t b : k.bits) h = (h ^ b) * 0x100000001b3ULL ^ (b >> 29);
    return static_cast<std::size_t>(h);
  }
};

PositionKey KeyOf(Vec3 v) {
  PositionKey k;
  // -0.0 and 0.0 are the same place.
  const double parts[3] = {v.x + 0.0, v.y + 0.0, v.z + 0.0};
  for (int i = 0; i < 3; ++i) std::memcpy(&k.bits[i], &parts[i], sizeof(double));
  return k;
}

int MaterialColour(const aiScene& scene, const aiMesh& mesh) {
  if (mesh.mMaterialIndex >= scene.mNumMaterials || scene.mMaterials == nullptr) return 1;
  const aiMaterial* material = scene.mMaterials[mesh.mMaterialIndex];
  if (material == nullptr) return 1;
  aiColor4D colour;
  if (aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &colour) == aiReturn_SUCCESS ||
      aiGetMaterialColor(material, AI_MATKEY_BASE_COLOR, &colour) == aiReturn_SUCCESS) {
    return NearestColour(colour.r, colour.g, colour.b);
  }
  return 1;
}

class Gatherer {
 public:
  Gatherer(const aiScene& scene, const Options& options, Report& report)
      : scene_(scene), options_(options), report_(report) {}

  SourceMesh Run() {
    if (scene_.mRootNode == nullptr) return std::move(out_);
    // Depth first without recursion: a scene's hierarchy can be deep.
    std::vector<std::pair<const aiNode*, Matrix>> stack;
    stack.emplace_back(scene_.mRootNode, AxisChange(options_));
    // A malformed scene could share nodes; never visit more than it holds.
    long visits = 0;
    constexpr long kMaxVisits = 1L << 22;
    while (!stack.empty() && visits++ < kMaxVisits) {
      auto [node, parent] = stack.back();
      stack.pop_back();
      const Matrix transform = Multiply(parent, FromScene(node->mTransformation));
      for (unsigned i = 0; i < node->mNumMeshes && node->mMeshes != nullptr; ++i) {
        const unsigned index = node->mMeshes[i];
        if (index < scene_.mNumMeshes && scene_.mMeshes != nullptr &&
            scene_.mMeshes[index] != nullptr) {
          AddMesh(*scene_.mMeshes[index], transform);
        }
      }
      for (unsigned i = node->mNumChildren; i > 0 && node->mChildren != nullptr; --i) {
        if (node->mChildren[i - 1] != nullptr)
          stack.emplace_back(node->mChildren[i - 1], transform);
      }
    }
    report_.vertices_merged = report_.vertices_in - static_cast<long>(out_.positions.size());
    return std::move(out_);
  }

 private:
  void AddMesh(const aiMesh& mesh, const Matrix& transform) {
    ++report_.meshes;
    report_.faces_in += mesh.mNumFaces;
    if (mesh.mVertices == nullptr || mesh.mFaces == nullptr) {
      report_.invalid_faces += mesh.mNumFaces;
      return;
    }
    report_.vertices_in += mesh.mNumVertices;
    // A reflecting transform turns the corner order round with it.
    const bool reverse = Determinant3(transform) < 0.0;
    const int material = options_.colour != 0 ? options_.colour : MaterialColour(scene_, mesh);
    const aiColor4D* vertex_colours = options_.colour != 0 ? nullptr : mesh.mColors[0];

    std::vector<std::int64_t> index(mesh.mNumVertices, -1);
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const Vec3 p = Apply(transform, mesh.mVertices[v]);
      if (!Finite(p)) continue;
      auto [it, added] = merged_.try_emplace(KeyOf(p), out_.positions.size());
      if (added) out_.positions.push_back(p);
      index[v] = static_cast<std::int64_t>(it->second);
    }

    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices < 3) {
        ++report_.points_and_lines;
        continue;
      }
      if (face.mIndices == nullptr) {
        ++report_.invalid_faces;
        continue;
      }
      Face out;
      out.corners.reserve(face.mNumIndices);
      bool valid = true;
      double r = 0.0;
      double g = 0.0;
      double b = 0.0;
      for (unsigned c = 0; c < face.mNumIndices; ++c) {
        const unsigned v = face.mIndices[c];
        if (v >= mesh.mNumVertices || index[v] < 0) {
          valid = false;
          break;
        }
        out.corners.push_back(static_cast<std::uint32_t>(index[v]));
        if (vertex_colours != nullptr) {
          r += vertex_colours[v].r;
          g += vertex_colours[v].g;
          b += vertex_colours[v].b;
        }
      }
      if (!valid) {
        ++report_.invalid_faces;
        continue;
      }
      if (vertex_colours != nullptr) {
        const double n = face.mNumIndices;
        out.colour = NearestColour(r / n, g / n, b / n);
      } else {
        out.colour = material;
      }
      // The scene's faces are counter-clockwise seen from the front; the
      // axis change reverses that into the object file's order unless the
      // node's own transform reflected it once more.
      if (reverse) std::reverse(out.corners.begin(), out.corners.end());
      out_.faces.push_back(std::move(out));
    }
  }

  const aiScene& scene_;
  const Options& options_;
  Report& report_;
  SourceMesh out_;
  std::unordered_map<PositionKey, std::size_t, PositionHash> merged_;
};

}  // namespace

SourceMesh GatherScene(const aiScene& scene, const Options& options, Report& report) {
  return Gatherer(scene, options, report).Run();
}

}  // namespace kalimport
