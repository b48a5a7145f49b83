// The importer's words: file names it takes, axis names, the report and the
// object file's text.
#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/reader.h"

namespace kalimport {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 0x7f have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

namespace {

void Append(std::string& out, long value) {
  // Room for the longest 64-bit value: 19 digits, a minus sign and the terminating null make 21.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%ld", value);
  out.append(digits, static_cast<std::size_t>(n));
}

// Only exactly 1 takes the singular, so zero reads "0 faces".
std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Indexed by colour number, so the order must follow the numbering. FormatReport starts at 1 and
// does not print entry 0.
const char* const kColourNames[kColourCount + 1] = {"none", "grey",   "red",   "yellow",
                                                    "blue", "purple", "green", "brown"};

}  // namespace

bool IsMeshFileName(const std::string& path) {
  // Besides sparing the library a question, this guarantees a dot with text after it, which the
  // substr below relies on. "models/Chair.OBJ" is then asked about as ".obj".
  if (!MayBeMeshFileName(path)) return false;
  const std::string extension = Lower(path.substr(path.find_last_of('.') + 1));
  return Assimp::Importer().IsExtensionSupported("." + extension);
}

// The front must be perpendicular to up, because the axis change takes their cross product as the
// right-hand direction and parallel axes would give zero. With z up the front is -y, and z cross
// -y gives x to the right.
Axis DefaultFront(Axis up) {
  switch (up) {
    case Axis::kPosZ: return Axis::kNegY;
    case Axis::kNegZ: return Axis::kPosY;
    default: return Axis::kPosZ;
  }
}

// Accepts either case and an optional plus sign. On failure axis keeps the value the caller gave
// it.
bool ParseAxis(const std::string& text, Axis& axis) {
  const std::string t = Lower(text);
  static const struct {
    const char* name;
    Axis axis;
  } kNames[] = {{"x", Axis::kPosX}, {"+x", Axis::kPosX}, {"-x", Axis::kNegX},
                {"y", Axis::kPosY}, {"+y", Axis::kPosY}, {"-y", Axis::kNegY},
                {"z", Axis::kPosZ}, {"+z", Axis::kPosZ}, {"-z", Axis::kNegZ}};
  for (const auto& n : kNames) {
    if (t == n.name) {
      axis = n.axis;
      return true;
    }
  }
  return false;
}

// Positive axes are written without a sign, and ParseAxis reads each of the six names back to the
// same axis.
const char* AxisName(Axis axis) {
  switch (axis) {
    case Axis::kPosX: return "x";
    case Axis::kNegX: return "-x";
    case Axis::kPosY: return "y";
    case Axis::kNegY: return "-y";
    case Axis::kPosZ: return "z";
    case Axis::kNegZ: return "-z";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

// Collects the lines first and joins them at the end, so the prefix lands on each line and no
// newline follows the last. Lines about dropped, closed, simplified, joined or repeated items
// appear only when there is something to tell.
std::string FormatReport(const Report& r, const std::string& prefix) {
  std::vector<std::string> lines;
  lines.push_back(Count(r.meshes, "mesh", "meshes") + ", " + Count(r.faces_in, "face", "faces") +
                  ", " + Count(r.vertices_in, "vertex", "vertices") + " (" +
                  Count(r.vertices_merged, "duplicate", "duplicates") + " merged)");
  if (r.points_and_lines > 0 || r.invalid_faces > 0) {
    lines.push_back("dropped " + Count(r.points_and_lines, "point or line", "points and lines") +
                    " and " + Count(r.invalid_faces, "invalid face", "invalid faces"));
  }
  if (r.closed_parts > 0) {
    lines.push_back(Count(r.closed_parts, "closed surface", "closed surfaces") + ", " +
                    std::to_string(r.parts_turned) + " turned to face outward");
  }
  if (r.simplified) {
    lines.push_back("simplified from " + Count(r.simplified_from, "triangle", "triangles") +
                    " to " + std::to_string(r.simplified_to) + " to fit");
  }
  char scale[96];
  std::snprintf(scale, sizeof scale, "scaled by %.6g to a radius of %g units", r.scale, r.radius);
  lines.push_back(scale);
  long polygons = 0;
  // The total takes in slot 0 as well, which the colour list further down leaves out.
  for (long c : r.colours) polygons += c;
  lines.push_back(Count(polygons, "polygon", "polygons") +
                  " out: " + Count(r.faces_split, "face", "faces") + " split into " +
                  Count(r.triangles_from_splits, "triangle", "triangles") + ", " +
                  std::to_string(r.collapsed) + " collapsed in rounding and dropped");
  if (r.joined > 0) {
    lines.push_back("joined " + Count(r.joined, "polygon", "polygons") +
                    " into a neighbour on the same plane");
  }
  if (r.repeated > 0) {
    lines.push_back("dropped " + Count(r.repeated, "face", "faces") +
                    " repeating another or back to back with one");
  }
  std::string colours;
  for (int c = 1; c <= kColourCount; ++c) {
    // Colours without polygons are skipped, so counts of 4 red and 2 blue give "red 4, blue 2".
    if (r.colours[static_cast<std::size_t>(c)] == 0) continue;
    if (!colours.empty()) colours += ", ";
    colours += kColourNames[c];
    colours += ' ';
    Append(colours, r.colours[static_cast<std::size_t>(c)]);
  }
  lines.push_back("colours: " + (colours.empty() ? std::string("none") : colours));
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += prefix + line;
  }
  return out;
}

// Writes comment lines starting with "* ", then the vertex count and one line per vertex, then the
// polygon count and one line per polygon. Each count comes before its records, and each number is
// followed by a comma.
std::string ObjectText(const Model& model, const std::vector<std::string>& header) {
  std::string out;
  // A rough size guess that only saves regrowth; longer text still fits because the string grows.
  out.reserve(model.vertices.size() * 20 + model.polygons.size() * 24 + 256);
  // OneLine escapes control characters, so a newline inside a header text cannot end the comment
  // and leave its remainder standing as data.
  for (const std::string& line : header) out += "* " + OneLine(line) + "\n";
  out += "* " + Count(static_cast<long>(model.vertices.size()), "vertex", "vertices") +
         " (x right, y toward the viewer, z up), then " +
         Count(static_cast<long>(model.polygons.size()), "polygon", "polygons") +
         " (corners, vertex numbers, colour)\n";
  Append(out, static_cast<long>(model.vertices.size()));
  out += ",\n";
  for (const Vertex& v : model.vertices) {
    Append(out, v.x);
    out += ',';
    Append(out, v.y);
    out += ',';
    Append(out, v.z);
    out += ",\n";
  }
  Append(out, static_cast<long>(model.polygons.size()));
  out += ",\n";
  for (const Polygon& p : model.polygons) {
    // A triangle on vertices 0, 1 and 2 with colour 2 becomes "3, 0,1,2, 2,". Vertex numbers count
    // from 0, as in StoreObject, and are written without a range check.
    Append(out, static_cast<long>(p.corners.size()));
    out += ", ";
    for (std::size_t i = 0; i < p.corners.size(); ++i) {
      if (i > 0) out += ',';
      Append(out, p.corners[i]);
    }
    out += ", ";
    Append(out, p.colour);
    out += ",\n";
  }
  return out;
}

}  // namespace kalimport
