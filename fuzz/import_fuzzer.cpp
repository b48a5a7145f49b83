// The importer's conversion (what comes after the asset library has read a
// file) on scenes made from the fuzzer's bytes: nodes with any transforms
// (mirroring, singular, not finite), meshes whose corners may be shared,
// repeated, on one line, not finite or not in the mesh, faces of one to
// eight corners, vertex colours and materials, and any options. A
// conversion gives an object within the object file's limits whose file the
// loader reads back to the same records, and which the lint finds written
// as the loader expects; a refusal is one line.
#include <assimp/material.h>
#include <assimp/scene.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/checking_kit.h"
#include "fuzz/object_file.h"
#include "import/check.h"
#include "import/import.h"
#include "import/store.h"
#include "model/loader.h"
#include "model/object.h"

namespace {

using kalimport::Axis;

// Off the grid a value may lie anywhere in the finite float range, so a transform's products and
// sums can overflow. On the grid each axis has nine values.
float Coordinate(FuzzedDataProvider& in, bool grid) {
  // A coarse grid makes shared, repeated and collinear corners likely.
  if (grid) return static_cast<float>(in.ConsumeIntegralInRange<int>(-4, 4));
  return in.ConsumeFloatingPoint<float>();
}

aiMatrix4x4 Transform(FuzzedDataProvider& in) {
  // In order: identity, a mirror in x, a scale of x with a shift, a turn of the axes, and free
  // entries.
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return aiMatrix4x4();
    case 1: return aiMatrix4x4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    case 2: {
      // A scale of 0 flattens the mesh into a plane (a singular matrix) and a negative one mirrors
      // it; the shift is 1, 2, 3 whatever the scale.
      const float s = static_cast<float>(in.ConsumeIntegralInRange<int>(-3, 3));
      return aiMatrix4x4(s, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);
    }
    // Cycles the axes without mirroring: the point (1, 2, 3) becomes (2, 3, 1).
    case 3: return aiMatrix4x4(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    default: {
      aiMatrix4x4 m;
      // Just the upper three rows are drawn; the last stays 0, 0, 0, 1 from the identity that the
      // constructor sets.
      for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) m[i][j] = in.ConsumeFloatingPoint<float>();
      }
      return m;
    }
  }
}

// Builds a mesh on the heap with the arrays assimp's destructors release, so the caller has only
// to hang it on the scene. No vertices or no faces is a valid outcome.
aiMesh* Mesh(FuzzedDataProvider& in, unsigned materials) {
  auto* mesh = new aiMesh;
  const bool grid = in.ConsumeBool();
  mesh->mNumVertices = in.ConsumeIntegralInRange<unsigned>(0, 48);
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  const bool coloured = in.ConsumeBool();
  if (coloured) mesh->mColors[0] = new aiColor4D[mesh->mNumVertices];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    const float x = Coordinate(in, grid);
    const float y = Coordinate(in, grid);
    const float z = Coordinate(in, grid);
    mesh->mVertices[v] = aiVector3D(x, y, z);
    if (coloured) {
      mesh->mColors[0][v] =
          aiColor4D(in.ConsumeProbability<float>(), in.ConsumeProbability<float>(),
                    in.ConsumeProbability<float>(), 1.0f);
    }
  }
  mesh->mNumFaces = in.ConsumeIntegralInRange<unsigned>(0, 48);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    aiFace& face = mesh->mFaces[f];
    face.mNumIndices = in.ConsumeIntegralInRange<unsigned>(1, 8);
    face.mIndices = new unsigned[face.mNumIndices];
    for (unsigned c = 0; c < face.mNumIndices; ++c) {
      // The range includes the vertex count itself, one past the last vertex: with 48 vertices, 48
      // is a corner that is not in the mesh, and with none every corner is.
      face.mIndices[c] = in.ConsumeIntegralInRange<unsigned>(0, mesh->mNumVertices);
    }
  }
  // Also inclusive, so the index can name a material one past the end; without materials, 0
  // already does.
  mesh->mMaterialIndex = in.ConsumeIntegralInRange<unsigned>(0, materials);
  return mesh;
}

// Builds a node and, by recursion, its children. Depths run from 0 to 3 with at most two children
// each, so a tree has at most 1 + 2 + 4 + 8 = 15 nodes.
aiNode* Node(FuzzedDataProvider& in, unsigned meshes, int depth) {
  auto* node = new aiNode;
  node->mTransformation = Transform(in);
  node->mNumMeshes = in.ConsumeIntegralInRange<unsigned>(0, 3);
  node->mMeshes = new unsigned[node->mNumMeshes];
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    // May be one past the last mesh, and may repeat: the same mesh can hang on several nodes, or
    // twice on one, under different transforms.
    node->mMeshes[i] = in.ConsumeIntegralInRange<unsigned>(0, meshes);
  }
  if (depth < 3) {
    const unsigned children = in.ConsumeIntegralInRange<unsigned>(0, 2);
    if (children > 0) {
      node->mChildren = new aiNode*[children];
      for (unsigned i = 0; i < children; ++i) {
        node->mChildren[i] = Node(in, meshes, depth + 1);
        node->mChildren[i]->mParent = node;
      }
      node->mNumChildren = children;
    }
  }
  return node;
}

kalimport::Options MakeOptions(FuzzedDataProvider& in) {
  kalimport::Options o;
  o.up = static_cast<Axis>(in.ConsumeIntegralInRange<int>(0, 5));
  o.front = static_cast<Axis>(in.ConsumeIntegralInRange<int>(0, 5));
  // Axis values pair up as 0-1, 2-3 and 4-5, so the halves are equal when both options lie on one
  // axis. Up 4 with front 5 gives 2 and 2, and the front is replaced by the default for that up.
  if ((static_cast<int>(o.up) >> 1) == (static_cast<int>(o.front) >> 1)) {
    o.front = kalimport::DefaultFront(o.up);
  }
  if (in.ConsumeBool()) o.size = in.ConsumeIntegralInRange<int>(1, kalimport::kMaxCoordinate);
  // 0 asks for no particular colour; CheckModel holds the polygons to this value only when it is
  // not 0.
  o.colour = in.ConsumeIntegralInRange<int>(0, kalimport::kColourCount);
  if (in.ConsumeBool()) o.max_polygons = in.ConsumeIntegralInRange<int>(1, 64);
  return o;
}

// Checks the converted model by itself, before anything is written. fail() does not return, so
// each check guards the ones after it: the corner count comes before corners 0 to 2 are read, and
// the index range before a vertex is looked up.
void CheckModel(const kalimport::Model& m, const kalimport::Options& o) {
  if (m.polygons.empty()) checking_kit::fail("a conversion without polygons");
  if (static_cast<int>(m.polygons.size()) > o.max_polygons) checking_kit::fail("over the budget");
  if (m.vertices.size() > static_cast<std::size_t>(kalimport::kMaxCount)) {
    checking_kit::fail("too many vertices");
  }
  std::vector<char> used(m.vertices.size(), 0);
  for (const kalimport::Polygon& p : m.polygons) {
    const std::size_t n = p.corners.size();
    if (n < 3 || n > static_cast<std::size_t>(kMaxPolygonCorners)) {
      checking_kit::fail("a polygon's corner count");
    }
    if (p.colour < 1 || p.colour > kalimport::kColourCount) checking_kit::fail("a colour");
    if (o.colour != 0 && p.colour != o.colour) checking_kit::fail("not the colour asked for");
    for (std::size_t i = 0; i < n; ++i) {
      const int c = p.corners[i];
      if (c < 0 || static_cast<std::size_t>(c) >= m.vertices.size()) {
        checking_kit::fail("a corner that is no vertex");
      }
      // The modulo closes the ring: in a polygon of four, corner 3 is compared with corner 0.
      if (c == p.corners[(i + 1) % n]) checking_kit::fail("a corner repeated at once");
      used[static_cast<std::size_t>(c)] = 1;
    }
    const kalimport::Vertex& a = m.vertices[static_cast<std::size_t>(p.corners[0])];
    const kalimport::Vertex& b = m.vertices[static_cast<std::size_t>(p.corners[1])];
    const kalimport::Vertex& c = m.vertices[static_cast<std::size_t>(p.corners[2])];
    const long ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const long vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    // The cross product of the two edges from the first corner, in whole numbers, so zero is
    // exact. Corners (0,0,0), (1,1,0), (2,2,0) give 1*2 - 1*2 = 0 and fail; with (2,3,0) as the
    // third it is 1*3 - 1*2 = 1.
    if (uy * vz - uz * vy == 0 && uz * vx - ux * vz == 0 && ux * vy - uy * vx == 0) {
      checking_kit::fail("first three corners on a line: no normal for the viewer");
    }
  }
  for (char u : used) {
    if (u == 0) checking_kit::fail("an unused vertex");
  }
}

// Compares the global Object with the model, record by record and in the same order. It serves
// both the loaded and the stored object, so the two ways in must agree; the message tells which
// one failed.
void CheckRecords(const kalimport::Model& m, const char* what) {
  // The counts come first: the loops below run over the model's sizes and index Object's arrays
  // with them.
  if (Object.NumOfVertices != static_cast<int>(m.vertices.size()) ||
      Object.NumOfPolygons != static_cast<int>(m.polygons.size())) {
    checking_kit::fail(what);
  }
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    // Object holds fixed-point coordinates, so 3 in the model must be 3 * kFixedOne here. The w
    // copies still equal the o ones because nothing has rotated the object yet.
    if (v.ox != m.vertices[i].x * kFixedOne || v.oy != m.vertices[i].y * kFixedOne ||
        v.oz != m.vertices[i].z * kFixedOne || v.wx != v.ox || v.wy != v.oy || v.wz != v.oz) {
      checking_kit::fail(what);
    }
  }
  for (std::size_t i = 0; i < m.polygons.size(); ++i) {
    const PolygonTYPE& p = Object.Polygon[i];
    if (p.NumOfVertices != static_cast<int>(m.polygons[i].corners.size()) ||
        p.ShadingColor != m.polygons[i].colour) {
      checking_kit::fail(what);
    }
    for (int c = 0; c < p.NumOfVertices; ++c) {
      // Corners are pointers into Object.Vertex, so addresses are compared: another vertex with
      // equal coordinates would not pass.
      if (p.Vertex[c] != &Object.Vertex[m.polygons[i].corners[static_cast<std::size_t>(c)]]) {
        checking_kit::fail(what);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // When the bytes run out the provider gives each range's lowest value, so even an empty input
  // makes a complete scene: one mesh without vertices or faces.
  FuzzedDataProvider in(data, size);
  const kalimport::Options options = MakeOptions(in);
  // Owns the materials, meshes and nodes attached below and frees them on every return.
  aiScene scene;
  const unsigned materials = in.ConsumeIntegralInRange<unsigned>(0, 2);
  scene.mNumMaterials = materials;
  scene.mMaterials = new aiMaterial*[materials];
  for (unsigned i = 0; i < materials; ++i) {
    scene.mMaterials[i] = new aiMaterial;
    const aiColor4D colour(in.ConsumeProbability<float>(), in.ConsumeProbability<float>(),
                           in.ConsumeProbability<float>(), 1.0f);
    scene.mMaterials[i]->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  }
  const unsigned meshes = in.ConsumeIntegralInRange<unsigned>(1, 3);
  scene.mNumMeshes = meshes;
  scene.mMeshes = new aiMesh*[meshes];
  for (unsigned i = 0; i < meshes; ++i) scene.mMeshes[i] = Mesh(in, materials);
  scene.mRootNode = Node(in, meshes, 0);

  const kalimport::Result result = kalimport::ImportScene(scene, options);
  // A refusal is a valid outcome and ends the run here, before Object is filled, so there is
  // nothing to free.
  if (!result.ok()) {
    if (result.error.find('\n') != std::string::npos) checking_kit::fail("a refusal of two lines");
    return 0;
  }
  CheckModel(result.model, options);
  // Each polygon must be counted under exactly one colour, so the sum has to equal the number of
  // polygons.
  long counted = 0;
  for (long c : result.report.colours) counted += c;
  if (counted != static_cast<long>(result.model.polygons.size())) {
    checking_kit::fail("the report's colours do not add up");
  }

  // The text passed along holds a line end and the byte 0x1A, DOS's end-of-file mark; the file
  // must still load with them in the input.
  const std::string text = kalimport::ObjectText(result.model, {"from the fuzzer\n\x1a"});
  checking_kit::reset();
  const std::string& path =
      object_file::write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (LoadObject(path.c_str()) != 0) checking_kit::fail("the loader refused the written file");
  CheckRecords(result.model, "the loader read back other records");
  // Released before StoreObject fills the same global, so the second comparison cannot pass on
  // records left from the load.
  FreeObject();
  if (!kalimport::StoreObject(result.model)) checking_kit::fail("could not store the object");
  CheckRecords(result.model, "stored other records than the loader reads");
  FreeObject();

  // The writer's own traps must never be there; the shape's may (a face
  // can be pinched by the rounding).
  for (const kalimport::Warning& w : kalimport::CheckObjectText(text)) {
    // Fragments of the lint's own wording: if a message there is reworded, its fragment here has
    // to follow, or that trap goes unnoticed.
    for (const char* trap : {"white space", "promises", "follow", "should begin", "refuses",
                             "used by no polygon", "first three", "no area", "twice"}) {
      if (w.text.find(trap) != std::string::npos) checking_kit::fail(w.text.c_str());
    }
  }
  return 0;
}
