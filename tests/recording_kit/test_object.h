// Small objects for the core's tests, built straight into Object the way the
// loader leaves it, and the start-up that the viewer's main does before the
// first frame. Header-only, because it calls the core, which the test
// programs link ahead of this kit.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/view.h"
#include "model/object.h"
#include "platform/pc/modex.h"
#include "recording_kit/recording_kit.h"
#include "render/overlay.h"
#include "render/viewing.h"

struct TestPolygon {
  std::vector<int> corners;
  int colour = 0;
};

// The object file's example: one square in colour 2, seen from the front at
// all angles 0.
inline const char* const kSquareFile =
    "* one square\n"
    "4,\n"
    "-10,0,10,  10,0,10,  10,0,-10,  -10,0,-10,\n"
    "1,\n"
    "4, 0,1,2,3, 2,\n";

// A cube of side 20 around the origin. Each face's corners run clockwise seen
// from outside, so (V1 - V0) x (V2 - V0) points out.
inline const std::vector<std::array<int, 3>> kCubeVertices = {
    {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
    {-10, -10, 10},  {10, -10, 10},  {10, 10, 10},  {-10, 10, 10}};
inline const std::vector<TestPolygon> kCubePolygons = {
    {{7, 6, 2, 3}, 1},  // y = +10, toward the viewer at angles 0
    {{0, 1, 5, 4}, 2},  // y = -10
    {{4, 5, 6, 7}, 3},  // z = +10
    {{3, 2, 1, 0}, 4},  // z = -10
    {{1, 2, 6, 5}, 5},  // x = +10
    {{0, 4, 7, 3}, 6},  // x = -10
};

namespace test_object_detail {

inline void BuildPolygons(const std::vector<TestPolygon>& polygons) {
  Object.NumOfPolygons = static_cast<std::int16_t>(polygons.size());
  Object.Polygon = new PolygonTYPE[polygons.size()];
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    PolygonTYPE& p = Object.Polygon[i];
    p.NumOfVertices = static_cast<std::int16_t>(polygons[i].corners.size());
    p.Vertex = new VertexTYPE*[polygons[i].corners.size()];
    for (std::size_t k = 0; k < polygons[i].corners.size(); ++k) {
      p.Vertex[k] = &Object.Vertex[polygons[i].corners[k]];
    }
    p.ShadingColor = static_cast<std::int16_t>(polygons[i].colour);
  }
}

}  // namespace test_object_detail

// Vertices in whole units, as the object file gives them.
inline void BuildObject(const std::vector<std::array<int, 3>>& vertices,
                        const std::vector<TestPolygon>& polygons) {
  FreeObject();
  Object.NumOfVertices = static_cast<std::int16_t>(vertices.size());
  Object.Vertex = new VertexTYPE[vertices.size()];
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    VertexTYPE& v = Object.Vertex[i];
    v.ox = v.wx = static_cast<Fixedpoint>(static_cast<std::uint32_t>(vertices[i][0]) << 16);
    v.oy = v.wy = static_cast<Fixedpoint>(static_cast<std::uint32_t>(vertices[i][1]) << 16);
    v.oz = v.wz = static_cast<Fixedpoint>(static_cast<std::uint32_t>(vertices[i][2]) << 16);
  }
  test_object_detail::BuildPolygons(polygons);
}

// Vertices placed directly at screen (sx, sy) and depth sz, for the steps
// after the projection.
inline void BuildScreenObject(const std::vector<std::array<int, 3>>& screen,
                              const std::vector<TestPolygon>& polygons) {
  FreeObject();
  Object.NumOfVertices = static_cast<std::int16_t>(screen.size());
  Object.Vertex = new VertexTYPE[screen.size()];
  for (std::size_t i = 0; i < screen.size(); ++i) {
    Object.Vertex[i].sx = static_cast<std::int16_t>(screen[i][0]);
    Object.Vertex[i].sy = static_cast<std::int16_t>(screen[i][1]);
    Object.Vertex[i].sz = static_cast<std::int16_t>(screen[i][2]);
  }
  test_object_detail::BuildPolygons(polygons);
}

// The viewer's start-up of the core on the object now in Object, with the view
// as at power-on (an earlier test may have turned it); the kit in
// double-buffer mode, nothing recorded yet.
inline void StartViewing() {
  xangle = yangle = zangle = 0;
  distance = kDefaultDistance;
  NumOfFrames = 0;
  if (PrepareViewing() != 0) std::abort();
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  ClearRecording();
}

// A fresh directory for this test program's files, there from the first test
// to the last (the core tests' main, tests/main/core_main.cpp, makes it and
// removes it).
std::string TempDir();

// Writes bytes to a file in TempDir() and returns its path.
inline std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(TempDir()) / name;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path.string();
}
