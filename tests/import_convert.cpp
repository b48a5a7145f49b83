// The importer's conversion on real files of every common format and on
// small scenes made here: what the loader reads back, which way the faces
// face, the size, the colours, the splitting of faces and the limits.
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "import/check.h"
#include "import/import.h"
#include "import/mesh.h"
#include "import/store.h"
#include "model/loader.h"
#include "model/object.h"
#include "support/kal_process.h"

namespace kalimport {
// For sets of corner cycles.
bool operator<(const Vertex& a, const Vertex& b) {
  return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}
}  // namespace kalimport

using kalimport::Model;
using kalimport::Options;
using kalimport::Result;

namespace {

const std::string kModels = "/usr/share/assimp/models/";

Result Import(const std::string& path, const Options& options = {}) {
  return kalimport::ImportFile(path, options);
}

// A scene file written here from its text.
std::string Fixture(const std::string& name, const std::string& text) {
  static const std::string dir = kaltest::MakeTempDir("import");
  const std::string path = dir + "/" + name;
  kaltest::WriteFile(path, text);
  return path;
}

// The viewer's records as the loader builds them from the model's file.
struct Records {
  std::vector<std::array<Fixedpoint, 6>> vertices;
  std::vector<std::vector<long>> polygons;  // corner offsets, then the colour
  bool operator==(const Records&) const = default;
};

Records TakeObject() {
  Records r;
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    r.vertices.push_back({v.ox, v.oy, v.oz, v.wx, v.wy, v.wz});
  }
  for (int i = 0; i < Object.NumOfPolygons; ++i) {
    const PolygonTYPE& p = Object.Polygon[i];
    std::vector<long> corners;
    for (int c = 0; c < p.NumOfVertices; ++c) corners.push_back(p.Vertex[c] - Object.Vertex);
    corners.push_back(p.ShadingColor);
    r.polygons.push_back(corners);
  }
  FreeObject();
  return r;
}

Records FromModel(const Model& model) {
  Records r;
  for (const kalimport::Vertex& v : model.vertices) {
    const Fixedpoint x = v.x * kFixedOne;
    const Fixedpoint y = v.y * kFixedOne;
    const Fixedpoint z = v.z * kFixedOne;
    r.vertices.push_back({x, y, z, x, y, z});
  }
  for (const kalimport::Polygon& p : model.polygons) {
    std::vector<long> corners(p.corners.begin(), p.corners.end());
    corners.push_back(p.colour);
    r.polygons.push_back(corners);
  }
  return r;
}

// What the loader makes of the model's object file.
Records LoadedBack(const Model& model, const std::string& name) {
  const std::string path = Fixture(name + ".K04", kalimport::ObjectText(model, {"test " + name}));
  EXPECT_EQ(LoadObject(path.c_str()), 0) << name;
  return TakeObject();
}

kalimport::SourceMesh AsMesh(const Model& model) {
  kalimport::SourceMesh mesh;
  for (const kalimport::Vertex& v : model.vertices) {
    mesh.positions.push_back({double(v.x), double(v.y), double(v.z)});
  }
  for (const kalimport::Polygon& p : model.polygons) {
    kalimport::Face f;
    for (int c : p.corners) f.corners.push_back(static_cast<std::uint32_t>(c));
    mesh.faces.push_back(f);
  }
  return mesh;
}

struct Facing {
  int closed_parts = 0;
  long inward_faces = 0;  // on the closed surfaces
  long edges = 0;
  long open_edges = 0;   // on one face only
  long disagreeing = 0;  // shared by two faces that run it the same way
  double volume = 0.0;   // six times the enclosed volume, positive outward
};

// Which way the model's faces look as it will be shown. Rounding to whole
// units at the default size can pinch thin parts and drop slivers, so a
// closed model may come out with a few open or shared edges; what must hold
// is that its faces agree with their neighbours and that it encloses its
// volume from outside.
Facing FacingOf(const Model& model) {
  Facing f;
  const kalimport::SourceMesh mesh = AsMesh(model);
  for (const kalimport::ClosedPart& part : kalimport::FindClosedParts(mesh)) {
    ++f.closed_parts;
    f.inward_faces += std::count(part.reverse.begin(), part.reverse.end(), 1);
  }
  std::map<std::pair<int, int>, std::vector<bool>> uses;
  for (const kalimport::Polygon& p : model.polygons) {
    const std::size_t n = p.corners.size();
    for (std::size_t i = 0; i < n; ++i) {
      const int a = p.corners[i];
      const int b = p.corners[(i + 1) % n];
      uses[{std::min(a, b), std::max(a, b)}].push_back(a < b);
    }
    const kalimport::Vec3 o = mesh.positions[static_cast<std::size_t>(p.corners[0])];
    for (std::size_t i = 1; i + 1 < n; ++i) {
      f.volume += kalimport::Dot(
          o, kalimport::Cross(mesh.positions[static_cast<std::size_t>(p.corners[i])],
                              mesh.positions[static_cast<std::size_t>(p.corners[i + 1])]));
    }
  }
  for (const auto& [edge, directions] : uses) {
    ++f.edges;
    if (directions.size() == 1) ++f.open_edges;
    if (directions.size() == 2 && directions[0] == directions[1]) ++f.disagreeing;
  }
  return f;
}

double Radius(const Model& model) {
  double r = 0.0;
  for (const kalimport::Vertex& v : model.vertices) {
    r = std::max(r, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
  }
  return r;
}

// The screen radius, in pixels from the centre, of a sphere of radius r
// around the origin seen from the default distance of 256.
double ScreenRadius(double r) { return 256.0 * r / std::sqrt(256.0 * 256.0 - r * r); }

// (V1 - V0) x (V2 - V0) of a polygon: where its front faces.
std::array<long, 3> FrontOf(const Model& model, const kalimport::Polygon& p) {
  const auto& a = model.vertices[static_cast<std::size_t>(p.corners[0])];
  const auto& b = model.vertices[static_cast<std::size_t>(p.corners[1])];
  const auto& c = model.vertices[static_cast<std::size_t>(p.corners[2])];
  const long ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const long vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

TEST(RealModels, ImportReadBackOutwardAndOnTheScreen) {
  struct Case {
    const char* file;
    bool closed;  // closed surfaces
  };
  const Case cases[] = {
      {"OBJ/spider.obj", true},
      {"STL/Spider_ascii.stl", true},
      {"STL/Spider_binary.stl", true},
      {"PLY/Wuson.ply", true},
      {"PLY/cube_binary.ply", true},
      {"OFF/Wuson.off", true},
      {"OFF/Cube.off", true},
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", true},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", false},
      {"3DS/fels.3ds", true},
      {"Collada/duck.dae", true},
      {"STL/sphereWithHole.stl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result result = Import(kModels + c.file);
    ASSERT_TRUE(result.ok()) << result.error;
    const Model& model = result.model;
    ASSERT_FALSE(model.polygons.empty());
    EXPECT_LE(model.polygons.size(), 32767u);
    EXPECT_LE(model.vertices.size(), 32767u);

    EXPECT_EQ(LoadedBack(model, "real"), FromModel(model));
    ASSERT_TRUE(kalimport::StoreObject(model));
    EXPECT_EQ(TakeObject(), FromModel(model)) << "in memory, the same records as from the file";

    const Facing facing = FacingOf(model);
    EXPECT_EQ(facing.inward_faces, 0) << "faces seen from inside a closed surface";
    if (c.closed) {
      EXPECT_GT(facing.volume, 0.0) << "turned inside out";
      EXPECT_LE(facing.disagreeing * 100, facing.edges)
          << "faces that disagree with their neighbours";
      EXPECT_LE(facing.open_edges * 10, facing.edges) << "holes";
    }

    // Turned any way, the object stays inside the screen's 120 pixels from
    // the centre to the top and bottom edges, and fills a good part of it.
    const double radius = Radius(model);
    EXPECT_LT(ScreenRadius(radius), 115.0);
    EXPECT_GT(radius, 90.0);

    // The importer's own output passes its own lint.
    const std::vector<kalimport::Warning> warnings =
        kalimport::CheckObjectText(kalimport::ObjectText(model, {}));
    EXPECT_TRUE(warnings.empty()) << warnings.size() << " warnings, first: line "
                                  << warnings.front().line << ": " << warnings.front().text;
  }
}

TEST(RealModels, AnInsideOutSurfaceIsTurnedRoundAndSaysSo) {
  // Wuson.off lists its faces clockwise seen from outside; the same model in
  // PLY does not. Both come out the same way round.
  const Result off = Import(kModels + "OFF/Wuson.off");
  const Result ply = Import(kModels + "PLY/Wuson.ply");
  ASSERT_TRUE(off.ok() && ply.ok());
  EXPECT_EQ(off.report.closed_parts, 1);
  EXPECT_EQ(off.report.parts_turned, 1);
  EXPECT_EQ(ply.report.parts_turned, 0);
  EXPECT_EQ(FacingOf(off.model).inward_faces, 0);
  EXPECT_EQ(off.model.polygons.size(), ply.model.polygons.size());
}

// The hand-made cube: side 2, y up, counter-clockwise from outside, one
// material per face.
const std::string kCubeObj = std::string(KAL_SOURCE_DIR) + "/tests/data/import/cube.obj";

TEST(HandMadeCube, FacesColoursAndCornerOrder) {
  const Result result = Import(kCubeObj);
  ASSERT_TRUE(result.ok()) << result.error;
  const Model& m = result.model;
  ASSERT_EQ(m.vertices.size(), 8u);
  ASSERT_EQ(m.polygons.size(), 6u);
  // Which way each face looks in object axes (x right, y toward the viewer,
  // z up), by its material.
  struct Expect {
    int colour;
    std::array<long, 3> direction;
  };
  const Expect expected[] = {
      {2, {0, 1, 0}},   // red front: toward the viewer
      {3, {0, -1, 0}},  // yellow back
      {4, {1, 0, 0}},   // blue right
      {5, {-1, 0, 0}},  // purple left
      {6, {0, 0, 1}},   // green top: up
      {7, {0, 0, -1}},  // brown bottom
  };
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.polygons[i].colour, expected[i].colour);
    const std::array<long, 3> front = FrontOf(m, m.polygons[i]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(front[k] > 0 ? 1 : front[k] < 0 ? -1 : 0, expected[i].direction[k]);
    }
  }
  for (const kalimport::Vertex& v : m.vertices) {
    EXPECT_EQ(std::abs(v.x), 58);  // 100 / sqrt(3), rounded
    EXPECT_EQ(std::abs(v.y), 58);
    EXPECT_EQ(std::abs(v.z), 58);
  }
  EXPECT_EQ(result.report.vertices_merged, 16);
  EXPECT_EQ(result.report.colours[1], 0);
}

// Corners as a set of cyclic sequences, whatever corner each starts at.
std::set<std::vector<kalimport::Vertex>> Cycles(const Model& m) {
  std::set<std::vector<kalimport::Vertex>> out;
  for (const kalimport::Polygon& p : m.polygons) {
    std::vector<kalimport::Vertex> c;
    for (int k : p.corners) c.push_back(m.vertices[static_cast<std::size_t>(k)]);
    const auto least = std::min_element(c.begin(), c.end(), [](const auto& a, const auto& b) {
      return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    std::rotate(c.begin(), least, c.end());
    out.insert(c);
  }
  return out;
}

TEST(HandMadeCube, WrittenInsideOutItComesOutTheSame) {
  std::string text = kaltest::ReadFile(kCubeObj);
  // Every face's corners the other way round.
  std::string inside_out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.rfind("f ", 0) == 0) {
      std::vector<std::string> corners;
      std::size_t p = 2;
      while (p < line.size()) {
        const std::size_t q = std::min(line.find(' ', p), line.size());
        corners.push_back(line.substr(p, q - p));
        p = q + 1;
      }
      std::reverse(corners.begin(), corners.end());
      line = "f";
      for (const std::string& c : corners) line += " " + c;
    }
    inside_out += line + "\n";
    start = end + 1;
  }
  const std::string dir = kaltest::MakeTempDir("inside-out");
  kaltest::WriteFile(dir + "/cube.obj", inside_out);
  kaltest::WriteFile(dir + "/cube.mtl", kaltest::ReadFile(std::string(KAL_SOURCE_DIR) +
                                                          "/tests/data/import/cube.mtl"));
  const Result turned = Import(dir + "/cube.obj");
  const Result straight = Import(kCubeObj);
  ASSERT_TRUE(turned.ok() && straight.ok());
  EXPECT_EQ(turned.report.parts_turned, 1);
  EXPECT_EQ(Cycles(turned.model), Cycles(straight.model));
}

// One open quad in the xy plane, counter-clockwise seen from +z: the front
// of a model whose front is +z.
const char* const kQuadObj =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
    "f 1 2 3 4\n";

TEST(Axes, TheModelsUpAndFrontBecomeTheObjectsUpAndFront) {
  const std::string quad = Fixture("quad.obj", kQuadObj);
  struct Case {
    const char* up;
    const char* front;
    std::array<long, 3> facing;  // in object axes
  };
  const Case cases[] = {
      {"y", "z", {0, 1, 0}},    // facing the viewer
      {"y", "-z", {0, -1, 0}},  // the model's back toward the viewer: it faces away
      {"z", "-y", {0, 0, 1}},   // the quad lies flat, facing up
      {"-z", "y", {0, 0, -1}},
      {"x", "z", {0, 1, 0}},  // turned on its side, still facing the viewer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.up) + " " + c.front);
    Options o;
    ASSERT_TRUE(kalimport::ParseAxis(c.up, o.up));
    ASSERT_TRUE(kalimport::ParseAxis(c.front, o.front));
    const Result r = Import(quad, o);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.model.polygons.size(), 1u);
    const std::array<long, 3> front = FrontOf(r.model, r.model.polygons[0]);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(front[k] > 0 ? 1 : front[k] < 0 ? -1 : 0, c.facing[k]) << k;
    }
  }
  // A model with its up along x: its +y runs to the left.
  Options side;
  side.up = kalimport::Axis::kPosX;
  const std::string arrow = Fixture("arrow.obj", "v 0 0 0\nv 0 2 0\nv 0.5 0 0\nf 1 3 2\n");
  const Result r = Import(arrow, side);
  ASSERT_TRUE(r.ok()) << r.error;
  int left_most = 0;
  for (const kalimport::Vertex& v : r.model.vertices) left_most = std::min<int>(left_most, v.x);
  EXPECT_LT(left_most, -50);
}

// A node transform that mirrors the mesh turns its corners' order on the
// screen round as well: the front stays the side the mesh's own normal
// points to. An open quad facing +z, under a scale of -1 on x, still faces
// the viewer.
TEST(Axes, AMirroringNodeKeepsTheFrontInFront) {
  aiScene scene;
  scene.mRootNode = new aiNode("root");
  scene.mRootNode->mTransformation = aiMatrix4x4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  scene.mNumMeshes = 1;
  scene.mMeshes = new aiMesh*[1];
  aiMesh* mesh = scene.mMeshes[0] = new aiMesh;
  mesh->mNumVertices = 4;
  mesh->mVertices = new aiVector3D[4]{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  mesh->mNumFaces = 1;
  mesh->mFaces = new aiFace[1];
  mesh->mFaces[0].mNumIndices = 4;
  mesh->mFaces[0].mIndices = new unsigned[4]{0, 1, 2, 3};
  scene.mRootNode->mNumMeshes = 1;
  scene.mRootNode->mMeshes = new unsigned[1]{0};

  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    scene.mRootNode->mTransformation.a1 = mirrored ? -1.0f : 1.0f;
    const Result r = kalimport::ImportScene(scene, {});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(FrontOf(r.model, r.model.polygons[0])[1], 0) << "faces the viewer";
  }
}

TEST(Faces, FlatConvexKeptOthersSplitPointsAndLinesDropped) {
  struct Case {
    const char* what;
    const char* obj;
    std::size_t polygons;
    long split;
    long points_and_lines;
  };
  const Case cases[] = {
      {"a flat convex hexagon is one polygon",
       "v 2 0 0\nv 1 1.7 0\nv -1 1.7 0\nv -2 0 0\nv -1 -1.7 0\nv 1 -1.7 0\nf 1 2 3 4 5 6\n", 1, 0,
       0},
      {"an L is split, and its triangles joined into two convex pieces",
       "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n", 2, 1, 0},
      {"two triangles of a square, as STL has it, are one polygon",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n", 1, 0, 0},
      {"a twisted quad is split", "v -1 -1 0\nv 1 -1 0.8\nv 1 1 0\nv -1 1 0.8\nf 1 2 3 4\n", 2, 1,
       0},
      {"a corner on a straight edge is kept",
       "v -1 -1 0\nv 0 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4 5\n", 1, 0, 0},
      {"points and lines go, the triangle stays",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\nl 1 2\nf 1 2 3\n", 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Import(Fixture("faces.obj", c.obj));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.model.polygons.size(), c.polygons);
    EXPECT_EQ(r.report.faces_split, c.split);
    EXPECT_EQ(r.report.points_and_lines, c.points_and_lines);
    for (const kalimport::Polygon& p : r.model.polygons) {
      EXPECT_GT(FrontOf(r.model, p)[1], 0) << "every piece faces the viewer";
    }
    EXPECT_TRUE(kalimport::CheckObjectText(kalimport::ObjectText(r.model, {})).empty());
  }
  const Result square = Import(Fixture("square.obj", cases[2].obj));
  EXPECT_EQ(square.report.joined, 1);
  EXPECT_EQ(square.model.polygons[0].corners.size(), 4u);
  // The corner on the straight edge stays, for the face beside that edge
  // to meet, but the polygon does not start there: the viewer takes the
  // facing from the first three corners.
  const Result r = Import(Fixture("edge.obj", cases[4].obj));
  ASSERT_EQ(r.model.polygons[0].corners.size(), 5u);
  const std::array<long, 3> front = FrontOf(r.model, r.model.polygons[0]);
  EXPECT_GT(front[1], 0);
}

// Found by the fuzzer: faces whose outline runs back on itself, and many
// faces flattened onto the same edge.
TEST(Faces, SpikesFoldsAndSliversOnOneEdge) {
  std::string slivers = "v 0 0 0\nv 2 0 0\nv 1 1 0\nv 1 0 0\nf 1 2 3\n";
  for (int i = 0; i < 40; ++i) slivers += "f 1 4 2\n";
  struct Case {
    const char* what;
    std::string obj;
    std::size_t corners;  // of the one polygon left
  };
  const Case cases[] = {
      {"a spike out of a triangle", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv -1 -1 0\nf 1 2 3 1 4\n", 3},
      {"a fold back along an edge", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3 2\nf 1 2 3\n", 3},
      {"forty slivers on one edge", slivers, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Import(Fixture("fold.obj", c.obj));
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.model.polygons.size(), 1u);
    std::vector<int> corners = r.model.polygons[0].corners;
    EXPECT_EQ(corners.size(), c.corners);
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(std::adjacent_find(corners.begin(), corners.end()), corners.end())
        << "a vertex twice";
  }
}

TEST(Faces, RoundingCollapsesSmallFacesAndCountsThem) {
  Options tiny;
  tiny.size = 3;
  const Result r = Import(kModels + "OBJ/spider.obj", tiny);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_GT(r.report.collapsed, 1000);
  // All triangles: each is kept, collapsed, a repeat of another or joined
  // into a neighbour.
  EXPECT_EQ(r.report.faces_split, 0);
  EXPECT_EQ(static_cast<long>(r.model.polygons.size()) + r.report.collapsed + r.report.repeated +
                r.report.joined,
            r.report.faces_in);
  EXPECT_LE(Radius(r.model), 4.0);
}

TEST(Colours, NearestRampByHueAndSaturation) {
  struct Case {
    double r, g, b;
    int colour;
  };
  const Case cases[] = {
      {1, 0, 0, 2},         {0.8, 0.1, 0.2, 2}, {1, 1, 0, 3},       {1, 0.85, 0.1, 3},
      {0, 0, 1, 4},         {0, 0.8, 0.8, 4},   {0.5, 0, 0.5, 5},   {1, 0, 1, 5},
      {0, 1, 0, 6},         {0.2, 0.5, 0.2, 6}, {0.6, 0.3, 0.1, 7}, {1, 0.5, 0, 7},
      {0.5, 0.5, 0.5, 1},   {1, 1, 1, 1},       {0, 0, 0, 1},       {0.05, 0, 0, 1},
      {0.8, 0.75, 0.75, 1}, {NAN, 0.5, 0.5, 4}, {2, -1, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kalimport::NearestColour(c.r, c.g, c.b), c.colour) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(Colours, VertexColoursAndTheForcedColour) {
  // Red, green and blue corners, one triangle each, and a grey one.
  const std::string obj = Fixture("colours.obj",
                                  "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\n"
                                  "v 2 0 0 0 1 0\nv 3 0 0 0 1 0\nv 2 1 0 0 1 0\n"
                                  "v 4 0 0 0 0 1\nv 5 0 0 0 0 1\nv 4 1 0 0 0 1\n"
                                  "v 6 0 0 .5 .5 .5\nv 7 0 0 .5 .5 .5\nv 6 1 0 .5 .5 .5\n"
                                  "f 1 2 3\nf 4 5 6\nf 7 8 9\nf 10 11 12\n");
  const Result r = Import(obj);
  ASSERT_TRUE(r.ok()) << r.error;
  std::vector<int> colours;
  for (const auto& p : r.model.polygons) colours.push_back(p.colour);
  EXPECT_EQ(colours, (std::vector<int>{2, 6, 4, 1}));
  Options forced;
  forced.colour = 5;
  const Result f = Import(obj, forced);
  ASSERT_TRUE(f.ok());
  for (const auto& p : f.model.polygons) EXPECT_EQ(p.colour, 5);
  EXPECT_EQ(f.report.colours[5], 4);
}

// A closed sphere of about 100 000 triangles in binary STL.
std::string BigSphere() {
  const int slices = 250;
  const int stacks = 201;
  auto at = [&](int stack, int slice) {
    // The poles and the seam exactly, so that their corners are shared.
    if (stack == 0) return std::array<float, 3>{0, 0, 1};
    if (stack == stacks) return std::array<float, 3>{0, 0, -1};
    const double theta = M_PI * stack / stacks;
    const double phi = 2 * M_PI * (slice % slices) / slices;
    return std::array<float, 3>{float(std::sin(theta) * std::cos(phi)),
                                float(std::sin(theta) * std::sin(phi)), float(std::cos(theta))};
  };
  std::vector<std::array<std::array<float, 3>, 3>> triangles;
  for (int i = 0; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      const auto a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Counter-clockwise seen from outside.
      if (i != 0) triangles.push_back({a, b, d});
      if (i != stacks - 1) triangles.push_back({b, c, d});
    }
  }
  std::string bytes(80, ' ');
  const auto count = static_cast<std::uint32_t>(triangles.size());
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& t : triangles) {
    const float normal[3] = {0, 0, 0};
    bytes.append(reinterpret_cast<const char*>(normal), 12);
    for (const auto& p : t) bytes.append(reinterpret_cast<const char*>(p.data()), 12);
    bytes.append(2, '\0');
  }
  return Fixture("sphere.stl", bytes);
}

TEST(Limits, AModelOverTheLimitsIsSimplifiedAndStaysClosed) {
  const std::string sphere = BigSphere();
  struct Case {
    int max_polygons;
  };
  for (const Case c : {Case{32767}, Case{2000}}) {
    SCOPED_TRACE(c.max_polygons);
    Options o;
    o.size = 30000;  // large enough that rounding collapses nothing
    o.max_polygons = c.max_polygons;
    const Result r = Import(sphere, o);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(r.report.faces_in, 99000);
    EXPECT_TRUE(r.report.simplified);
    EXPECT_LE(static_cast<int>(r.model.polygons.size()), c.max_polygons);
    EXPECT_GT(static_cast<int>(r.model.polygons.size()), c.max_polygons / 2);
    // Closed but for the odd sliver that the rounding turned over.
    const Facing facing = FacingOf(r.model);
    EXPECT_EQ(facing.disagreeing, 0);
    EXPECT_LE(facing.open_edges, 6);
    EXPECT_GT(facing.volume, 0.0);
    EXPECT_NEAR(Radius(r.model), 30000, 100);
    EXPECT_NE(kalimport::FormatReport(r.report, "").find("simplified from"), std::string::npos);
  }
}

TEST(Limits, RefusalsAreOneLine) {
  struct Case {
    std::string path;
    Options options;
    const char* says;
  };
  Options three;
  three.max_polygons = 3;
  const Case cases[] = {
      {kCubeObj, three, "more than the 3 polygons"},
      {kModels + "OBJ/point_cloud.obj", {}, "only points or lines"},
      {kModels + "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", {}, "not finite"},
      {Fixture("dot.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"), {}, "no size"},
      {Fixture("empty.obj", ""), {}, "cannot read it"},
      // The reader never returned from these headers.
      {Fixture("cut.ply", "ply\nformat ascii 1.0\nelement vertex 1\n"), {}, "end_header"},
      {Fixture("cut2.ply", "ply\r\nformat binary_little_endian 1.0\r\n"), {}, "end_header"},
      {"/nonexistent/model.obj", {}, "cannot read it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result r = Import(c.path, c.options);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// A reader that believes a file's header can hand over a mesh that claims
// more vertices than memory holds (the asset library's own test file
// invalid/OutOfMemory.off does that): the conversion then refuses in one
// line instead of ending the program. Here the mesh claims 2^28 vertices, in
// a process allowed 1 GB; exits 0 when it was refused so.
#if !defined(__SANITIZE_ADDRESS__)
[[noreturn]] void ConvertAMeshLargerThanMemory() {
  const rlimit limit{1UL << 30, 1UL << 30};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  aiScene scene;
  scene.mRootNode = new aiNode("root");
  scene.mNumMeshes = 1;
  scene.mMeshes = new aiMesh*[1];
  aiMesh* mesh = scene.mMeshes[0] = new aiMesh;
  mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->mNumVertices = 1U << 28;  // no more than these 3 are ever read
  mesh->mNumFaces = 1;
  mesh->mFaces = new aiFace[1];
  mesh->mFaces[0].mNumIndices = 3;
  mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
  scene.mRootNode->mNumMeshes = 1;
  scene.mRootNode->mMeshes = new unsigned[1]{0};
  const Result r = kalimport::ImportScene(scene, {});
  std::fprintf(stderr, "%s\n", r.error.c_str());
  std::_Exit(r.error == "not enough memory to convert it" ? 0 : 4);
}
#endif

TEST(Limits, AMeshLargerThanMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the program on a failed allocation";
#else
  EXPECT_EXIT(ConvertAMeshLargerThanMemory(), ::testing::ExitedWithCode(0), "not enough memory");
#endif
}

TEST(Names, MeshFilesByTheirExtension) {
  for (const char* name :
       {"a.obj", "dir/b.STL", "c.ply", "d.off", "e.gltf", "f.glb", "g.3ds", "h.dae", "x.y/i.Obj"}) {
    EXPECT_TRUE(kalimport::IsMeshFileName(name)) << name;
  }
  for (const char* name :
       {"cube.K04", "cube.k04", "cube", "obj", ".obj", "dir.obj/cube", "cube.", "notes.txt"}) {
    EXPECT_FALSE(kalimport::IsMeshFileName(name)) << name;
  }
}

TEST(ObjectText, CommentsStayCommentsAndNumbersAreSeparated) {
  Model m;
  m.vertices = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -32768}};
  m.polygons = {{{0, 1, 2}, 3}};
  const std::string text = kalimport::ObjectText(m, {"from a\nb\rc\x1a.obj"});
  EXPECT_EQ(text.find('\x1a'), std::string::npos);
  EXPECT_NE(text.find("* from a\\x0ab\\x0dc\\x1a.obj\n"), std::string::npos);
  EXPECT_NE(text.find("3,\n-1,0,0,\n0,1,0,\n0,0,-32768,\n1,\n3, 0,1,2, 3,\n"), std::string::npos);
  EXPECT_EQ(LoadedBack(m, "text"), FromModel(m));
}

}  // namespace
