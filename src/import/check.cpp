/*
 * Reads the bytes once through Reader, which hands out numbers as the loader would, and lets
 * Checker turn them into vertices, polygons and warnings. Structure has to come first, because it
 * fills the lists that the later checks use; where it fails, those checks are skipped and the
 * warnings so far are the result. Extra carries on from the place in the text where Structure
 * stopped, while the checks after it work on the stored lists alone. Warnings gather check by
 * check and are put in line order at the end.
 */
#include "import/check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "import/mesh.h"
#include "model/object.h"

namespace kalimport {

namespace {

constexpr int kCtrlZ = 0x1A;
// Bytes are handed on as 0..255, so -1 cannot be mistaken for one.
constexpr int kEnd = -1;
// Keeps a long run of digits from overflowing: 1000000 * 10 + 9 still fits an int. The cap lies
// far outside the 16-bit range, so a capped number is refused like the full one.
constexpr int kDigitsCap = 1000000;
// A corner this far from its polygon's plane (plus a part of the polygon's
// size) is more than rounding to whole units explains.
constexpr double kFlatUnits = 1.0;
// With its farthest corner 500 units from the first, a polygon may be 1.0 + 0.5 = 1.5 units off
// before it is reported.
constexpr double kFlatPart = 1e-3;

bool IsWhite(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }

struct Number {
  int value = 0;
  int line = 1;
  int last_line = 1;  // of its last digit
  // The file had ended before the number began: it reads as 0.
  bool missing = false;
  // Not a digit or minus where the number began, read as 0.
  int stray = 0;
  // White space or a comment between its digits, which the reader joins.
  bool joined = false;
  // What was read, for quoting in the warning; a gap between digits becomes one space, however
  // long it was.
  std::string pieces;
};

// The loader's reading, character by character, with what it passes over.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  // The character that ends a number is consumed with it: the comma in "3,4", but also the minus
  // in "3-4", which reads as 3 and then 4.
  Number Next() {
    Number n;
    bool skipped = false;
    int ch = Significant(skipped);
    n.line = line_;
    // Significant gives kEnd when it meets the end and 0 when the end was already behind it or a
    // comment ran into it. A zero byte in the text counts as missing too.
    if (ch == kEnd || ch == 0) {
      n.missing = true;
      return n;
    }
    int sign = 1;
    if (ch == '-') {
      sign = -1;
      n.pieces += '-';
      ch = Significant(skipped);
      if (IsDigit(ch) && skipped) n.joined = true;
    } else if (!IsDigit(ch)) {
      // The stray character is used up, so "x5" gives two numbers, 0 and then 5.
      n.stray = ch;
      return n;
    }
    int value = 0;
    bool any_digit = false;
    while (IsDigit(ch)) {
      // Before the first digit, skipped speaks of the gap in front of the number or after its
      // minus, not of one between digits.
      if (any_digit && skipped) {
        n.joined = true;
        n.pieces += ' ';
      }
      any_digit = true;
      n.pieces += static_cast<char>(ch);
      // Noted before the next Significant call, which may run over line ends and move line_ on.
      n.last_line = line_;
      value = std::min(value * 10 + (ch - '0'), kDigitsCap);
      ch = Significant(skipped);
    }
    if (!any_digit) n.stray = '-';
    n.value = value * sign;
    return n;
  }

 private:
  // Once the end or a Ctrl-Z is met, ended_ makes it final for all later calls. Carriage returns
  // vanish here, so they neither count as white space nor split a number.
  int Raw() {
    if (ended_) return kEnd;
    while (pos_ < bytes_.size()) {
      const int ch = static_cast<unsigned char>(bytes_[pos_++]);
      if (ch == '\r') continue;
      if (ch == kCtrlZ) break;
      if (ch == '\n') ++line_;
      return ch;
    }
    ended_ = true;
    return kEnd;
  }

  // The next character that is not white space or comment, as the loader's
  // nextchar; skipped tells whether anything was passed over.
  int Significant(bool& skipped) {
    skipped = false;
    while (!ended_) {
      int ch = Raw();
      while (IsWhite(ch)) {
        skipped = true;
        ch = Raw();
      }
      if (ch != '*') return ch;
      skipped = true;
      // A comment takes its newline with it, and the outer loop then looks again, so several
      // comment lines in a row pass as one gap.
      do {
        ch = Raw();
      } while (ch != '\n' && ch != kEnd);
    }
    return 0;
  }

  const std::string& bytes_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  int line_ = 1;
};

std::string Str(long v) { return std::to_string(v); }

class Checker {
 public:
  explicit Checker(const std::string& bytes) : reader_(bytes) {}

  std::vector<Warning> Run() {
    if (Structure()) {
      Extra();
      Polygons();
      ClosedSurfaces();
      Unused();
    }
    // Stable, so that warnings about the same line stay in the order the checks raised them.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    // Moves the list out, so a Checker is good for one Run.
    return std::move(warnings_);
  }

 private:
  void Warn(int line, std::string text) { warnings_.push_back({line, std::move(text)}); }

  // One number, with the warnings about how it is written; false where the
  // loader would refuse it.
  bool Read(Number& n) {
    n = reader_.Next();
    if (n.joined) {
      // Past the cap the value is no number the file holds: say how long it is.
      const long digits = std::count_if(n.pieces.begin(), n.pieces.end(), IsDigit);
      const std::string reads = n.value == kDigitsCap || n.value == -kDigitsCap
                                    ? "one number of " + Str(digits) + " digits"
                                    : Str(n.value);
      const std::string where =
          n.last_line != n.line ? " (lines " + Str(n.line) + "-" + Str(n.last_line) + ")" : "";
      Warn(n.line, "white space inside a number" + where + ": \"" + n.pieces + "\" reads as " +
                       reads + "; separate numbers with commas");
    }
    if (n.stray != 0 && !n.missing) {
      std::string what = n.stray == '-' ? std::string("a minus sign without digits")
                         : n.stray >= 0x21 && n.stray < 0x7f
                             ? "'" + std::string(1, static_cast<char>(n.stray)) + "'"
                             : "character " + Str(n.stray);
      Warn(n.line, what + " where a number should begin reads as 0");
    }
    // Structure narrows coordinates to 16 bits without a test of its own and relies on this one.
    if (n.value < -32768 || n.value > 32767) {
      Warn(n.line, "the viewer refuses this file: a number outside -32768..32767");
      return false;
    }
    return true;
  }

  // Follows the file's layout: vertex count, x y z of each vertex, polygon count, then for each
  // polygon its corner count, vertex numbers and colour. It gives up at the first refusal or
  // missing number, since nothing after that point can be assigned to a place.
  bool Structure() {
    Number n;
    if (!Read(n)) return false;
    if (n.missing) {
      Warn(n.line, "the file holds no numbers: an empty object");
      return false;
    }
    const int vertex_line = n.line;
    if (n.value < 0) {
      Warn(n.line, "the viewer refuses this file: a negative vertex count");
      return false;
    }
    const int vertex_count = n.value;
    for (int v = 0; v < vertex_count; ++v) {
      Vertex vertex;
      std::int16_t* xyz[3] = {&vertex.x, &vertex.y, &vertex.z};
      for (std::int16_t* c : xyz) {
        if (!Read(n)) return false;
        // A vertex is reported at the line of its x, even if y and z stand on later lines.
        if (c == xyz[0]) vertex_lines_.push_back(n.line);
        if (n.missing) {
          Warn(vertex_line, "the vertex count " + Str(vertex_count) + " promises " +
                                Str(vertex_count) + " vertices, but the file ends after " + Str(v) +
                                " of them");
          return false;
        }
        *c = static_cast<std::int16_t>(n.value);
      }
      vertices_.push_back(vertex);
    }
    if (!Read(n)) return false;
    const int polygon_line = n.line;
    if (n.missing) {
      Warn(n.line, "the file ends before the polygon count: no polygons");
      return false;
    }
    if (n.value < 0) {
      Warn(n.line, "the viewer refuses this file: a negative polygon count");
      return false;
    }
    const int polygon_count = n.value;
    for (int p = 0; p < polygon_count; ++p) {
      if (!Read(n)) return false;
      if (n.missing) {
        Warn(polygon_line, "the polygon count " + Str(polygon_count) + " promises " +
                               Str(polygon_count) + " polygons, but the file ends after " + Str(p) +
                               " of them");
        return false;
      }
      const int line = n.line;
      const int corners = n.value;
      if (corners < 3 || corners > kMaxPolygonCorners) {
        Warn(line, "the viewer refuses this file: polygon " + Str(p) + " has " + Str(corners) +
                       " corners (3.." + Str(kMaxPolygonCorners) + ")");
        return false;
      }
      Polygon polygon;
      // Runs once more than there are corners, for the colour: a triangle takes vertex numbers at
      // c = 0, 1 and 2 and its colour at c = 3.
      for (int c = 0; c <= corners; ++c) {
        if (!Read(n)) return false;
        if (n.missing) {
          Warn(line, "polygon " + Str(p) + " promises " + Str(corners) +
                         " corners and a colour, but the file ends after " + Str(c) + " numbers");
          return false;
        }
        if (c == corners) {
          // A colour outside the ramps does not stop the reading; Polygons warns about it later.
          polygon.colour = n.value;
        } else if (n.value < 0 || n.value >= vertex_count) {
          Warn(n.line, "the viewer refuses this file: vertex number " + Str(n.value) +
                           " of polygon " + Str(p) + " is not one of the " + Str(vertex_count) +
                           " vertices");
          return false;
        } else {
          polygon.corners.push_back(n.value);
        }
      }
      polygons_.push_back(std::move(polygon));
      polygon_lines_.push_back(line);
    }
    return true;
  }

  // Calls the reader directly instead of Read, so surplus numbers bring one warning together and
  // none about how they are written. Counting stops at a million.
  void Extra() {
    Number n = reader_.Next();
    if (n.missing) return;
    const int line = n.line;
    long count = 0;
    for (; !n.missing && count < 1000000; n = reader_.Next()) ++count;
    Warn(line, Str(count) + (count == 1 ? " number follows" : " numbers follow") +
                   " the last polygon and will not be read: is a count too small?");
  }

  Vec3 Position(int v) const {
    const Vertex& p = vertices_[static_cast<std::size_t>(v)];
    return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
  }

  void Polygons() {
    for (std::size_t i = 0; i < polygons_.size(); ++i) {
      const Polygon& polygon = polygons_[i];
      const int line = polygon_lines_[i];
      const std::string name = "polygon " + Str(static_cast<long>(i));
      if (polygon.colour < 1 || polygon.colour > kColourCount) {
        Warn(line, name + " has colour " + Str(polygon.colour) + ", not one of the ramps 1..7");
      }
      std::vector<Vec3> points;
      for (int c : polygon.corners) points.push_back(Position(c));
      // Sorting a copy brings equal numbers side by side; the polygon's own order must survive for
      // the shape checks below.
      std::vector<int> sorted = polygon.corners;
      std::sort(sorted.begin(), sorted.end());
      if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        Warn(line, name + " uses one vertex twice");
        continue;
      }
      // Coordinates are whole 16-bit numbers, whose differences and products a double holds
      // exactly, so comparing with 0.0 needs no tolerance.
      if (Length(Cross(points[1] - points[0], points[2] - points[0])) == 0.0) {
        Warn(line, name +
                       ": its first three corners are on one line, and the viewer takes the "
                       "polygon's facing and shade from them");
      }
      const Vec3 normal = NewellNormal(points);
      const double area = Length(normal);
      // Has to come before the division by area below.
      if (area == 0.0) {
        Warn(line, name + " has no area");
        continue;
      }
      const Vec3 unit = normal * (1.0 / area);
      // Measured from the first corner, not as the widest span between two corners.
      double size = 0.0;
      for (const Vec3& p : points) size = std::max(size, Length(p - points[0]));
      double off = 0.0;
      const double d0 = Dot(points[0], unit);
      // The plane is laid through the first corner, so the others' distances are relative to that
      // one.
      for (const Vec3& p : points) off = std::max(off, std::fabs(Dot(p, unit) - d0));
      if (off > kFlatUnits + kFlatPart * size) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", off);
        Warn(line, name + " is not flat: a corner is " + text + " units off its plane");
        continue;
      }
      // Corners on a straight line between their neighbours do no harm.
      std::vector<Vec3> turning;
      // Adding the size before taking 1 keeps the unsigned index from wrapping: for four corners,
      // c = 0 has corner 3 before it.
      for (std::size_t c = 0; c < points.size(); ++c) {
        const Vec3 a = points[(c + points.size() - 1) % points.size()];
        const Vec3 b = points[c];
        const Vec3 d = points[(c + 1) % points.size()];
        if (Length(Cross(b - a, d - b)) != 0.0) turning.push_back(b);
      }
      if (!StrictlyConvex(turning)) Warn(line, name + " is not convex");
    }
  }

  // Polygons enter the mesh in order and none is left out, so a face number is also a polygon
  // number and finds its line in polygon_lines_.
  void ClosedSurfaces() {
    SourceMesh mesh;
    for (std::size_t v = 0; v < vertices_.size(); ++v)
      mesh.positions.push_back(Position(static_cast<int>(v)));
    for (const Polygon& p : polygons_) {
      Face face;
      for (int c : p.corners) face.corners.push_back(static_cast<std::uint32_t>(c));
      mesh.faces.push_back(std::move(face));
    }
    for (const ClosedPart& part : FindClosedParts(mesh)) {
      const long reversed = std::count(part.reverse.begin(), part.reverse.end(), 1);
      if (reversed == 0) continue;
      // A surface that is reversed throughout gets a single warning, at its first listed polygon,
      // instead of one for each.
      if (reversed == static_cast<long>(part.faces.size())) {
        Warn(polygon_lines_[part.faces[0]],
             "the closed surface of polygons " + Str(part.faces.front()) + ".." +
                 Str(part.faces.back()) + " (" + Str(reversed) +
                 " polygons) faces inward: list each polygon's corners the other way round");
        continue;
      }
      for (std::size_t i = 0; i < part.faces.size(); ++i) {
        if (part.reverse[i] == 0) continue;
        Warn(polygon_lines_[part.faces[i]],
             "polygon " + Str(part.faces[i]) +
                 " faces inward on a closed surface: list its corners the other way round");
      }
    }
  }

  void Unused() {
    std::vector<char> used(vertices_.size(), 0);
    for (const Polygon& p : polygons_) {
      for (int c : p.corners) used[static_cast<std::size_t>(c)] = 1;
    }
    // Steps over a used vertex or takes a whole run of unused ones: if 3, 4 and 5 are unused, end
    // stops at 5, one warning names 3..5 and v goes on at 6.
    for (std::size_t v = 0; v < used.size();) {
      if (used[v] != 0) {
        ++v;
        continue;
      }
      std::size_t end = v;
      while (end + 1 < used.size() && used[end + 1] == 0) ++end;
      Warn(vertex_lines_[v], end == v
                                 ? "vertex " + Str(static_cast<long>(v)) + " is used by no polygon"
                                 : "vertices " + Str(static_cast<long>(v)) + ".." +
                                       Str(static_cast<long>(end)) + " are used by no polygon");
      v = end + 1;
    }
  }

  // Kept as a member so that its position carries over from Structure to Extra.
  Reader reader_;
  std::vector<Warning> warnings_;
  std::vector<Vertex> vertices_;
  // Runs parallel to vertices_ once Structure succeeds; a vertex cut short leaves a line here
  // without a vertex.
  std::vector<int> vertex_lines_;
  std::vector<Polygon> polygons_;
  std::vector<int> polygon_lines_;
};

}  // namespace

std::vector<Warning> CheckObjectText(const std::string& bytes) { return Checker(bytes).Run(); }

}  // namespace kalimport
