// Any mesh scene the asset library reads, turned into the viewer's object:
// whole-unit vertices, flat convex polygons with their corners clockwise as
// seen from outside, one colour ramp each, within the object file's limits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct aiScene;

namespace kalimport {

// A signed axis of the model's own coordinates.
enum class Axis : std::uint8_t { kPosX, kNegX, kPosY, kNegY, kPosZ, kNegZ };

// The object file's limits: counts and coordinates are signed 16-bit numbers.
constexpr int kMaxCount = 32767;
constexpr int kMaxCoordinate = 32767;
// The colour numbers: 1 grey, 2 red, 3 yellow, 4 blue, 5 purple, 6 green,
// 7 brown.
constexpr int kColourCount = 7;

struct Options {
  // The model's up and its front (the side that faces the viewer at all
  // angles 0). Most formats are y up with the front toward +z.
  Axis up = Axis::kPosY;
  Axis front = Axis::kPosZ;
  // The radius of the object's bounding sphere in object units; 0 fits the
  // screen at the default viewing distance.
  int size = 0;
  // 1..7 gives every polygon that colour; 0 takes it from the materials.
  int colour = 0;
  // The most polygons the object may have; more are simplified away.
  int max_polygons = kMaxCount;
};

struct Vertex {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t z = 0;
  bool operator==(const Vertex&) const = default;
};

struct Polygon {
  std::vector<int> corners;
  int colour = 1;
  bool operator==(const Polygon&) const = default;
};

// The object file's contents: what the loader would build its records from.
struct Model {
  std::vector<Vertex> vertices;
  std::vector<Polygon> polygons;
};

// What was done, for the report.
struct Report {
  int meshes = 0;
  long faces_in = 0;
  long points_and_lines = 0;  // faces of one or two corners, dropped
  long invalid_faces = 0;     // corners not finite or not in the mesh
  long vertices_in = 0;       // as the scene has them
  long vertices_merged = 0;   // duplicates joined into one
  long faces_split = 0;       // not flat or not convex
  long triangles_from_splits = 0;
  long collapsed = 0;    // nothing left of them after rounding
  long repeated = 0;     // the same corners as another, or back to back
  long joined = 0;       // polygons joined into a neighbour on the same plane
  int closed_parts = 0;  // closed surfaces found
  int parts_turned = 0;  // closed surfaces that faced inward
  bool simplified = false;
  long simplified_from = 0;  // triangles before simplifying
  long simplified_to = 0;
  double scale = 1.0;                            // object units per model unit
  double radius = 0.0;                           // the bounding sphere in object units
  std::array<long, kColourCount + 1> colours{};  // polygons per colour number
};

struct Result {
  // Empty when the import succeeded; otherwise why it was refused, one line
  // without the file's name.
  std::string error;
  Model model;
  Report report;
  bool ok() const { return error.empty(); }
};

// Reads the file with the asset library and converts its scene.
Result ImportFile(const std::string& path, const Options& options);
// Converts a scene that is already in memory.
Result ImportScene(const aiScene& scene, const Options& options);

// True when the name ends in an extension the asset library reads, other
// than the object file's own .K04.
bool IsMeshFileName(const std::string& path);

// The front a model with this up most likely has: +z for y up (most
// formats), -y for z up (as modelling programs with z up have it).
Axis DefaultFront(Axis up);

// Parses "x", "-y", "+z" and the like.
bool ParseAxis(const std::string& text, Axis& axis);
const char* AxisName(Axis axis);

// Control bytes written as \xHH: a file name quoted in a message, or a
// comment in the object file (where a line feed, carriage return or Ctrl-Z
// would end it early or end the file), stays one line.
std::string OneLine(const std::string& text);

// The report, one line for each thing done, every line starting with prefix;
// no line end after the last.
std::string FormatReport(const Report& report, const std::string& prefix);

// The object file's text: header comment lines (each given line becomes a
// comment), the counts and the polygons laid out one to a line.
std::string ObjectText(const Model& model, const std::vector<std::string>& header);

}  // namespace kalimport
